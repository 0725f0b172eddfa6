/*
 * Gives the bar its localised texts. The language and its table folder are each worked out once,
 * in function-local statics on first call, and kept for the process. Every lookup in the chosen
 * language goes through that folder.
 */
#include "update_banner/UpdateBannerLocalization.h"

#include "platform/localization/Localization.h"
#include "platform/resources/Resources.h"

namespace quill {

namespace {

QString moduleFolder() { return QString::fromStdString(resourcePath("update_banner").string()); }

}  // namespace

const QStringList& UpdateBannerLocalization::supported() {
    static const QStringList codes{QStringLiteral("en"), QStringLiteral("es")};
    return codes;
}

const QString& UpdateBannerLocalization::language() {
    static const QString chosen = localization::systemLanguage(supported());
    return chosen;
}

const QString& UpdateBannerLocalization::bundle() {
    static const QString folder = localization::tableFolder(moduleFolder(), language());
    return folder;
}

QString UpdateBannerLocalization::text(const QString& key, const QStringList& values) {
    // A key missing from the table falls back to the key itself, which is its English text; its
    // "%@" placeholders are then filled in order.
    return localization::fill(localization::lookUp(key, bundle()).value_or(key), values);
}

QString UpdateBannerLocalization::text(const QString& key, const QString& language,
                                       const QStringList& values) {
    // This overload skips the cached folder and asks localization::text with the module folder and
    // the given language on each call.
    return localization::text(moduleFolder(), language, key, values);
}

// The 17 keys must stay in step with the members of Key.
QStringList UpdateBannerLocalization::keys() {
    return {Key::title,        Key::versionNote,  Key::shortVersion,
            Key::barLabel,     Key::whatsNew,     Key::skip,
            Key::later,        Key::install,      Key::restartToUpdate,
            Key::whatsNewHint, Key::skipHint,     Key::laterHint,
            Key::installHint,  Key::notesHeading, Key::openReleaseNotes,
            Key::close,        Key::announcement};
}

}  // namespace quill
