/*
 * Maps the more-apps list's texts to table lookups. Each key is built from its English wording,
 * and some keys have the maker site's host appended. Every localized text goes through
 * localization::text with the module's resource folder. The supported list and the chosen language
 * are function-local statics, so the system language is resolved on the first call to language()
 * and reused after that. The per-purpose helpers only pick a key and pass the application name as
 * the single argument.
 */
#include "ShelfKit/ShelfLocalization.h"

#include "ShelfKit/ShelfHosts.h"
#include "ShelfKit/ShelfResources.h"
#include "platform/localization/Localization.h"

namespace quill {

namespace {

// The host is copied as Latin-1 with its explicit size, so the view need not end in a null
// character.
QString makerSite() {
    return QString::fromLatin1(ShelfHosts::makerSite.data(),
                               static_cast<qsizetype>(ShelfHosts::makerSite.size()));
}

}  // namespace

const QStringList& ShelfLocalization::supported() {
    static const QStringList codes{QStringLiteral("en"), QStringLiteral("es")};
    return codes;
}

const QString& ShelfLocalization::language() {
    // The supported list is passed as the candidates, so only one of its codes can come back. The
    // static is initialised once, even when it is first reached from several threads.
    static const QString chosen = localization::systemLanguage(supported());
    return chosen;
}

QString ShelfLocalization::pick(const QStringList& localizations, const QStringList& preferred,
                                const QStringList& languages, bool isAppBundle) {
    // Adds the module's own supported codes as the last argument, so the shared rule can only
    // choose a language the module has tables for.
    return localization::pick(localizations, preferred, languages, isAppBundle, supported());
}

QString ShelfLocalization::languageCode(const QString& identifier) {
    return localization::languageCode(identifier);
}

QString ShelfLocalization::bundle(const QString& language) {
    return localization::tableFolder(ShelfResources::directory(), language);
}

QString ShelfLocalization::text(const QString& key, const QString& language,
                                const std::optional<QString>& argument) {
    // An absent argument passes an empty list, so a key without "%@" is looked up with no
    // substitution.
    return localization::text(ShelfResources::directory(), language, key,
                              argument ? QStringList{*argument} : QStringList{});
}

QString ShelfLocalization::caption(bool isDirect, const QString& language) {
    return text(isDirect ? Key::captionDirect() : Key::captionAppStore(), language);
}
QString ShelfLocalization::opensInAppStore(const QString& name, const QString& language) {
    return text(Key::opensInAppStore(), language, name);
}
QString ShelfLocalization::opensOnMakerSite(const QString& name, const QString& language) {
    return text(Key::opensOnMakerSite(), language, name);
}
QString ShelfLocalization::opensInBrowser(const QString& name, const QString& language) {
    return text(Key::opensInBrowser(), language, name);
}
QString ShelfLocalization::madeBy(const QString& appName, const QString& language) {
    return text(Key::madeBy(), language, appName);
}

QString ShelfLocalization::Key::title() { return QStringLiteral("More Apps"); }
QString ShelfLocalization::Key::menuTitle() { return QStringLiteral("More Apps\u2026"); }
QString ShelfLocalization::Key::madeBy() {
    return QStringLiteral("%@ is made by Brambleworth, who also make other small apps.");
}
QString ShelfLocalization::Key::captionAppStore() {
    return QStringLiteral("Each one opens on the App Store\u2019s website.");
}
QString ShelfLocalization::Key::captionDirect() {
    // Keys that include makerSite() change with the host. Because lookup is by key, a table entry
    // keyed on a different host text would not match.
    return QStringLiteral("App Store apps open on the App Store\u2019s website; the others on ") +
           makerSite() + ".";
}
QString ShelfLocalization::Key::opensInAppStore() {
    return QStringLiteral("Opens %@ on the App Store\u2019s website");
}
QString ShelfLocalization::Key::opensOnMakerSite() {
    return QStringLiteral("Opens %@ on ") + makerSite();
}
QString ShelfLocalization::Key::opensInBrowser() {
    return QStringLiteral("Opens %@ in your browser");
}
QString ShelfLocalization::Key::seeAll() {
    return QStringLiteral("See all apps on ") + makerSite();
}

QStringList ShelfLocalization::keys() {
    // The order follows the Key declarations, and each call rebuilds the strings, including those
    // that read the host.
    return {Key::title(),
            Key::menuTitle(),
            Key::madeBy(),
            Key::captionAppStore(),
            Key::captionDirect(),
            Key::opensInAppStore(),
            Key::opensOnMakerSite(),
            Key::opensInBrowser(),
            Key::seeAll()};
}

}  // namespace quill
