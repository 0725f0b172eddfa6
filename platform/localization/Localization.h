#pragma once
// Texts of a user-interface module in the user's language, chosen by the module itself once per
// process and independent of the host application's own texts.
//
// A module keeps one table per language in its resource folder, "<code>.lproj/Localizable.json":
// a JSON object from key to text. The key of every text is its English wording, in which each
// interpolated value stands as "%@"; a key missing from the table shows as the key itself, with
// the values filled in all the same.

#include <optional>

#include <QString>
#include <QStringList>

namespace quill::localization {

// The language rule. `localizations` are the host's own translations, `preferred` its best
// matches for the user, `languages` the user's preferred languages (all in order), `isAppBundle`
// whether the host is an application bundle. A host with translations of its own (anything but
// "Base"), or an application bundle, decides by its first preferred match alone; any other host
// takes the first of the user's languages that is supported. The result is one of `supported`,
// whose first entry is the fallback.
QString pick(const QStringList& localizations, const QStringList& preferred,
             const QStringList& languages, bool isAppBundle, const QStringList& supported);

// "es" for "es-MX" or "es_MX.UTF-8"; the identifier itself when it has no language part.
QString languageCode(const QString& identifier);

// The rule for this program, which carries no translations of its own and is no application
// bundle: the user's preferred languages decide (LANGUAGE, LC_ALL, LC_MESSAGES, LANG).
QString systemLanguage(const QStringList& supported);

// The folder that holds the language's table inside `moduleFolder`, or `moduleFolder` itself
// when there is no such folder (or `language` is not a plain language code).
QString tableFolder(const QString& moduleFolder, const QString& language);

// The key's text in the table of `folder`; none when the table or the key is missing.
std::optional<QString> lookUp(const QString& key, const QString& folder);

// Each "%@" of `text` replaced by the next of `values`, in one pass, so a value holding "%@"
// stays as it is. Placeholders beyond the values stay as they are.
QString fill(const QString& text, const QStringList& values);

// lookUp in the language's folder, falling back to the key, then fill.
QString text(const QString& moduleFolder, const QString& language, const QString& key,
             const QStringList& values = {});

}  // namespace quill::localization
