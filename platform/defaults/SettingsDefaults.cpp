/*
 * Stores defaults in an INI file through QSettings and keeps a readable problem text when the file
 * cannot be read or saved. Each write or removal goes to QSettings and also into unsaved_, and
 * then save syncs. A successful sync empties unsaved_; a failed one leaves it, so reads still
 * return what was set this run. When the file could not be opened, settings_ stays null and
 * unsaved_ alone holds the session's values.
 */
#include "platform/defaults/SettingsDefaults.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include <QByteArray>
#include <QSettings>
#include <QString>
#include <QStringList>
#include <QStandardPaths>
#include <QVariant>

#include "platform/resources/OutsideFile.h"

namespace quill {

namespace {

QString qKey(std::string_view key) {
    return QString::fromUtf8(key.data(), static_cast<qsizetype>(key.size()));
}

DefaultsValue fromVariant(const QVariant& v) {
    switch (v.typeId()) {
        case QMetaType::Bool: return v.toBool();
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::Long:
        case QMetaType::LongLong:
        case QMetaType::Short:
        // Each integer type listed here fits in int64; types not listed, such as unsigned long
        // long, fall to the text branch.
        case QMetaType::UShort: return static_cast<std::int64_t>(v.toLongLong());
        case QMetaType::Double:
        case QMetaType::Float: return v.toDouble();
        case QMetaType::QByteArray: {
            const QByteArray bytes = v.toByteArray();
            return DefaultsData(bytes.begin(), bytes.end());
        }
        case QMetaType::QStringList:  // an unquoted text with commas, from a hand-edited file
            return v.toStringList().join(QLatin1Char(',')).toStdString();
        // Anything else, text included, is kept in its string form.
        default: return v.toString().toStdString();
    }
}

QVariant toVariant(const DefaultsValue& v) {
    if (const auto* b = std::get_if<bool>(&v)) return QVariant(*b);
    if (const auto* i = std::get_if<std::int64_t>(&v)) return QVariant(static_cast<qlonglong>(*i));
    if (const auto* d = std::get_if<double>(&v)) return QVariant(*d);
    if (const auto* s = std::get_if<std::string>(&v)) return QVariant(QString::fromStdString(*s));
    // The remaining alternative is raw data, stored as a byte array.
    const auto& data = std::get<DefaultsData>(v);
    return QVariant(QByteArray(reinterpret_cast<const char*>(data.data()),
                               static_cast<qsizetype>(data.size())));
}

// Why `file` cannot be written, or none: it is replaced whole through a new file beside it, so
// its folder (or the nearest folder on its way that exists) must take new files, and the file
// itself, when it is there, must be writable (a read-only file system, a folder or file without
// write permission).
std::optional<std::string> whyUnwritable(const std::filesystem::path& file) {
    std::error_code ec;
    std::filesystem::path folder = file.parent_path();
    // The walk climbs to the nearest existing folder, so for a file whose folders are not yet
    // made, the check lands on the folder they would be made in.
    while (!folder.empty() && folder != folder.root_path() && !std::filesystem::exists(folder, ec))
        folder = folder.parent_path();
    for (const std::filesystem::path& at : {folder, file}) {
        // ENOENT counts as writable, since a file that does not exist yet is not an obstacle.
        if (::access(at.c_str(), W_OK) != 0 && errno != ENOENT)
            return std::string(std::strerror(errno));
    }
    return std::nullopt;
}

}  // namespace

SettingsDefaults::SettingsDefaults()
    : SettingsDefaults((QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
                        QStringLiteral("/Quillmere/Quillmere.conf"))
                           .toStdString()) {}

SettingsDefaults::SettingsDefaults(const std::string& iniFile) : fileName_(iniFile) {
    // Only a missing file is accepted; any other refusal leaves settings_ null, so the file is
    // neither read nor written.
    if (const std::optional<FileRefusal> refused = checkOutsideFile(fileName_);
        refused && refused->kind != FileRefusal::Kind::missing) {
        problem_ = fileName_ + " couldn't be read: " + refused->reason;
        return;
    }
    settings_ =
        std::make_unique<QSettings>(QString::fromStdString(fileName_), QSettings::IniFormat);
    if (settings_->status() == QSettings::FormatError) {
        settings_.reset();  // it would write over what it could not read
        problem_ = fileName_ + " couldn't be read: it is not a settings file";
        return;
    }
    // A readable but unwritable file still loads, and the problem is reported until a save
    // succeeds.
    if (const std::optional<std::string> why = whyUnwritable(fileName_))
        problem_ = fileName_ + " can't be saved: " + *why;
}

SettingsDefaults::~SettingsDefaults() = default;

std::optional<DefaultsValue> SettingsDefaults::value(std::string_view key) const {
    // A null entry marks a key removed this run and hides any value still in the file.
    if (const auto kept = unsaved_.find(key); kept != unsaved_.end()) return kept->second;
    if (!settings_) return std::nullopt;
    const QVariant v = settings_->value(qKey(key));
    if (!v.isValid()) return std::nullopt;
    return fromVariant(v);
}

void SettingsDefaults::setValue(std::string_view key, DefaultsValue v) {
    if (settings_) settings_->setValue(qKey(key), toVariant(v));
    // The value is kept here even when settings_ exists, so a failed save does not lose it from
    // reads.
    unsaved_[std::string(key)] = std::move(v);
    save();
}

void SettingsDefaults::remove(std::string_view key) {
    if (settings_) settings_->remove(qKey(key));
    unsaved_[std::string(key)] = std::nullopt;
    save();
}

void SettingsDefaults::save() {
    if (!settings_) return;
    settings_->sync();
    if (settings_->status() == QSettings::NoError) {
        unsaved_.clear();
        // A successful save also clears an earlier problem, including one found at construction.
        problem_.reset();
    } else if (!problem_) {
        problem_ = fileName_ + " can't be saved: " +
                   whyUnwritable(fileName_).value_or("it could not be written");
    }
}

void SettingsDefaults::sync() { save(); }

}  // namespace quill
