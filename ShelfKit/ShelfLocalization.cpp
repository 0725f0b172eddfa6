#include "ShelfKit/ShelfLocalization.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QRegularExpression>

#include "ShelfKit/ShelfHosts.h"
#include "ShelfKit/ShelfResources.h"
#include "core/Json.h"

namespace quill {

namespace {

QString makerSite() {
    return QString::fromLatin1(ShelfHosts::makerSite.data(), static_cast<qsizetype>(ShelfHosts::makerSite.size()));
}

// Only plain language codes name a table folder.
bool isCode(const QString& language) {
    static const QRegularExpression code(QStringLiteral("^[a-z]{2,3}$"));
    return code.match(language).hasMatch();
}

// "%@" replaced by the argument in one pass, so an argument holding "%@" stays as it is.
QString fill(const QString& text, const QString& argument) {
    QString out;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == u'%' && i + 1 < text.size() && text[i + 1] == u'@') {
            out += argument;
            ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

std::optional<QString> lookUp(const QString& key, const QString& folder) {
    const auto bytes = ShelfResources::readFile(QDir(folder).filePath("Localizable.json"), 1 << 20);
    if (!bytes) return std::nullopt;
    const auto table = parseJson(std::string_view(bytes->constData(), static_cast<std::size_t>(bytes->size())));
    if (!table || !table->is_object()) return std::nullopt;
    const auto it = table->find(key.toStdString());
    if (it == table->end() || !it->is_string()) return std::nullopt;
    return QString::fromStdString(it->get<std::string>());
}

}  // namespace

const QStringList& ShelfLocalization::supported() {
    static const QStringList codes{QStringLiteral("en"), QStringLiteral("es")};
    return codes;
}

const QString& ShelfLocalization::language() {
    // The program carries no translations of its own and is not an application bundle, so the
    // user's preferred languages decide (LANGUAGE, LC_ALL, LC_MESSAGES, LANG).
    static const QString chosen = pick({}, {}, QLocale::system().uiLanguages(), false);
    return chosen;
}

QString ShelfLocalization::pick(const QStringList& localizations, const QStringList& preferred,
                                const QStringList& languages, bool isAppBundle) {
    const bool ownLocalizations =
        std::any_of(localizations.begin(), localizations.end(), [](const QString& l) { return l != "Base"; });
    if (ownLocalizations || isAppBundle) {
        const QString first = languageCode(preferred.value(0, QStringLiteral("en")));
        return supported().contains(first) ? first : QStringLiteral("en");
    }
    for (const QString& l : languages) {
        const QString code = languageCode(l);
        if (supported().contains(code)) return code;
    }
    return QStringLiteral("en");
}

QString ShelfLocalization::languageCode(const QString& identifier) {
    static const QRegularExpression lead(QStringLiteral("^([A-Za-z]{2,3})(?:[-_.@]|$)"));
    const auto match = lead.match(identifier);
    return match.hasMatch() ? match.captured(1).toLower() : identifier;
}

QString ShelfLocalization::bundle(const QString& language) {
    const QString module = ShelfResources::directory();
    if (isCode(language)) {
        const QString folder = QDir(module).filePath(language + ".lproj");
        if (QFileInfo(folder).isDir()) return folder;
    }
    return module;
}

QString ShelfLocalization::text(const QString& key, const QString& language, const std::optional<QString>& argument) {
    const QString found = lookUp(key, bundle(language)).value_or(key);
    return argument ? fill(found, *argument) : found;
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
QString ShelfLocalization::Key::captionAppStore() { return QStringLiteral("Each one opens in the App Store."); }
QString ShelfLocalization::Key::captionDirect() {
    return QStringLiteral("App Store apps open in the App Store; the others open on ") + makerSite() + ".";
}
QString ShelfLocalization::Key::opensInAppStore() { return QStringLiteral("Opens %@ in the App Store"); }
QString ShelfLocalization::Key::opensOnMakerSite() { return QStringLiteral("Opens %@ on ") + makerSite(); }
QString ShelfLocalization::Key::opensInBrowser() { return QStringLiteral("Opens %@ in your browser"); }
QString ShelfLocalization::Key::seeAll() { return QStringLiteral("See all apps on ") + makerSite(); }

QStringList ShelfLocalization::keys() {
    return {Key::title(),           Key::menuTitle(),       Key::madeBy(),
            Key::captionAppStore(), Key::captionDirect(),   Key::opensInAppStore(),
            Key::opensOnMakerSite(), Key::opensInBrowser(), Key::seeAll()};
}

}  // namespace quill
