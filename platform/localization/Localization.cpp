/*
 * Chooses a module's language and reads its texts. pick and languageCode reduce locale identifiers
 * to supported codes, and tableFolder finds the "<code>.lproj" folder. lookUp reads and parses
 * Localizable.json on every call, and fill substitutes "%@" placeholders. text chains these: a
 * missing folder falls back to the module folder, and a missing table or key falls back to the key
 * itself.
 */
#include "platform/localization/Localization.h"

#include <algorithm>

#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QRegularExpression>

#include "core/Json.h"
#include "platform/resources/OutsideFile.h"

namespace quill::localization {

namespace {

// Only plain language codes name a table folder.
bool isCode(const QString& language) {
    // "fr" or "yue" pass; "pt-BR" or "../x" do not, so no separator or dot reaches the folder
    // path.
    static const QRegularExpression code(QStringLiteral("^[a-z]{2,3}$"));
    return code.match(language).hasMatch();
}

constexpr qint64 maxTableBytes = 1 << 20;

}  // namespace

QString pick(const QStringList& localizations, const QStringList& preferred,
             const QStringList& languages, bool isAppBundle, const QStringList& supported) {
    // The fallback is supported's first entry, or "en" when supported is empty.
    const QString fallback = supported.value(0, QStringLiteral("en"));
    const bool ownLocalizations = std::any_of(localizations.begin(), localizations.end(),
                                              [](const QString& l) { return l != "Base"; });
    if (ownLocalizations || isAppBundle) {
        // Only the first preferred entry counts. With preferred ["de-AT", "fr"] and supported
        // ["en", "fr"], the result is "en".
        const QString first = languageCode(preferred.value(0, fallback));
        return supported.contains(first) ? first : fallback;
    }
    // With languages ["pt-BR", "es-MX"] and supported ["en", "es"], "pt" is skipped and "es" is
    // returned.
    for (const QString& l : languages) {
        const QString code = languageCode(l);
        if (supported.contains(code)) return code;
    }
    return fallback;
}

QString languageCode(const QString& identifier) {
    static const QRegularExpression lead(QStringLiteral("^([A-Za-z]{2,3})(?:[-_.@]|$)"));
    const auto match = lead.match(identifier);
    // For example, "es_MX.UTF-8" gives "es", while "C" or "POSIX" do not match and are returned
    // unchanged.
    return match.hasMatch() ? match.captured(1).toLower() : identifier;
}

QString systemLanguage(const QStringList& supported) {
    // Empty localizations and no bundle always lead to the loop over the user's languages.
    return pick({}, {}, QLocale::system().uiLanguages(), false, supported);
}

QString tableFolder(const QString& moduleFolder, const QString& language) {
    if (isCode(language)) {
        const QString folder = QDir(moduleFolder).filePath(language + ".lproj");
        if (QFileInfo(folder).isDir()) return folder;
    }
    return moduleFolder;
}

std::optional<QString> lookUp(const QString& key, const QString& folder) {
    const auto bytes =
        readOutsideFile(QDir(folder).filePath(QStringLiteral("Localizable.json")).toStdString(),
                        static_cast<std::size_t>(maxTableBytes));
    if (!bytes) return std::nullopt;
    const auto table = parseJson(*bytes);
    // Unparsable JSON, or JSON that is not an object, is treated like a missing table.
    if (!table || !table->is_object()) return std::nullopt;
    const auto it = table->find(key.toStdString());
    // A value that is not a string counts as a missing key.
    if (it == table->end() || !it->is_string()) return std::nullopt;
    return QString::fromStdString(it->get<std::string>());
}

QString fill(const QString& text, const QStringList& values) {
    QString out;
    out.reserve(text.size());
    qsizetype next = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        // Output is built apart from the input, so inserted values are never rescanned. For
        // example, "%@ of %@" with ["3"] gives "3 of %@".
        if (text[i] == u'%' && i + 1 < text.size() && text[i + 1] == u'@' && next < values.size()) {
            out += values[next++];
            ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

QString text(const QString& moduleFolder, const QString& language, const QString& key,
             const QStringList& values) {
    // The key doubles as the English text when no translation is found.
    const QString found = lookUp(key, tableFolder(moduleFolder, language)).value_or(key);
    return fill(found, values);
}

}  // namespace quill::localization
