#pragma once
// The more-apps list's own texts in English and Spanish. The language is chosen once per process
// from the user's preferred languages; each text's key is its English wording, and a key missing
// from the language's table shows the key itself.

#include <optional>

#include <QString>
#include <QStringList>

namespace quill {

struct ShelfLocalization {
    static const QStringList& supported();  // "en", "es"
    static const QString& language();       // chosen once, on first use

    // The language rule. `localizations` are the host application's own translations,
    // `preferred` its best matches for the user, `languages` the user's preferred languages.
    static QString pick(const QStringList& localizations, const QStringList& preferred,
                        const QStringList& languages, bool isAppBundle);
    // "es" for "es-MX" or "es_MX.UTF-8"; the identifier itself when it has no language part.
    static QString languageCode(const QString& identifier);

    // The folder that holds the language's table ("<resources>/shelf/<code>.lproj"), or the
    // module's resource folder when there is no such folder.
    static QString bundle(const QString& language);
    // The key's text in the language, with `argument` put in place of "%@".
    static QString text(const QString& key, const QString& language,
                        const std::optional<QString>& argument = std::nullopt);

    static QString caption(bool isDirect, const QString& language);
    static QString opensInAppStore(const QString& name, const QString& language);
    static QString opensOnMakerSite(const QString& name, const QString& language);
    static QString opensInBrowser(const QString& name, const QString& language);
    static QString madeBy(const QString& appName, const QString& language);

    // Every key the module shows.
    static QStringList keys();
    struct Key {
        static QString title();      // "More Apps"
        static QString menuTitle();  // "More Apps…"
        static QString madeBy();
        static QString captionAppStore();
        static QString captionDirect();
        static QString opensInAppStore();
        static QString opensOnMakerSite();
        static QString opensInBrowser();
        static QString seeAll();
    };
};

}  // namespace quill
