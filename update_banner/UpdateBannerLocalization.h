#pragma once
// The update bar's own texts in English and Spanish, chosen once per process by the same rule as
// the more-apps list's, from the tables in the "update_banner" resource folder. Every text of the
// bar, its notes popover and its announcement goes through `text`.

#include <QString>
#include <QStringList>

namespace quill {

struct UpdateBannerLocalization {
    static const QStringList& supported();  // "en", "es"; "en" is the fallback
    static const QString& language();       // chosen on first use, kept for the process
    // The folder whose table serves the chosen language.
    static const QString& bundle();

    // The key's text in the chosen language, its "%@" placeholders filled with `values` in order.
    static QString text(const QString& key, const QStringList& values = {});
    // The same in a given language (tests, and callers that know the language).
    static QString text(const QString& key, const QString& language, const QStringList& values);

    // The keys; each is also its English text.
    struct Key {
        static inline const QString title = QStringLiteral("%@ %@ is available");
        static inline const QString versionNote = QStringLiteral("You have version %@.");
        static inline const QString shortVersion = QStringLiteral("Version %@");
        static inline const QString barLabel = QStringLiteral("Update available");
        static inline const QString whatsNew = QStringLiteral("What\u2019s New");
        static inline const QString skip = QStringLiteral("Skip This Version");
        static inline const QString later = QStringLiteral("Later");
        static inline const QString install = QStringLiteral("Install");
        static inline const QString restartToUpdate = QStringLiteral("Restart to Update");
        static inline const QString whatsNewHint =
            QStringLiteral("Shows what changed in version %@.");
        static inline const QString skipHint =
            QStringLiteral("Won\u2019t offer version %@ again. Later versions still show here.");
        static inline const QString laterHint = QStringLiteral("Hides this until the next check.");
        // Installing opens the new version's page; nothing is downloaded or restarted.
        static inline const QString installHint =
            QStringLiteral("Opens the page of the new version of %@ in your browser.");
        static inline const QString notesHeading = QStringLiteral("What\u2019s New in %@ %@");
        static inline const QString openReleaseNotes = QStringLiteral("Open Release Notes");
        static inline const QString close = QStringLiteral("Close");
        static inline const QString announcement =
            QStringLiteral("%@ %@ is available. The update bar is at the top of the window.");
    };
    static QStringList keys();
};

}  // namespace quill
