#include "platform/defaults/SettingsDefaults.h"

#include <QByteArray>
#include <QSettings>
#include <QString>
#include <QStringList>
#include <QVariant>

namespace quill {

namespace {

QString qKey(std::string_view key) {
    return QString::fromUtf8(key.data(), static_cast<qsizetype>(key.size()));
}

DefaultsValue fromVariant(const QVariant& v) {
    switch (v.typeId()) {
        case QMetaType::Bool:
            return v.toBool();
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::Long:
        case QMetaType::LongLong:
        case QMetaType::Short:
        case QMetaType::UShort:
            return static_cast<std::int64_t>(v.toLongLong());
        case QMetaType::Double:
        case QMetaType::Float:
            return v.toDouble();
        case QMetaType::QByteArray: {
            const QByteArray bytes = v.toByteArray();
            return DefaultsData(bytes.begin(), bytes.end());
        }
        case QMetaType::QStringList:  // an unquoted text with commas, from a hand-edited file
            return v.toStringList().join(QLatin1Char(',')).toStdString();
        default:
            return v.toString().toStdString();
    }
}

QVariant toVariant(const DefaultsValue& v) {
    if (const auto* b = std::get_if<bool>(&v)) return QVariant(*b);
    if (const auto* i = std::get_if<std::int64_t>(&v)) return QVariant(static_cast<qlonglong>(*i));
    if (const auto* d = std::get_if<double>(&v)) return QVariant(*d);
    if (const auto* s = std::get_if<std::string>(&v)) return QVariant(QString::fromStdString(*s));
    const auto& data = std::get<DefaultsData>(v);
    return QVariant(QByteArray(reinterpret_cast<const char*>(data.data()),
                               static_cast<qsizetype>(data.size())));
}

}  // namespace

SettingsDefaults::SettingsDefaults()
    : settings_(std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope,
                                            QStringLiteral("Quillmere"),
                                            QStringLiteral("Quillmere"))) {}

SettingsDefaults::SettingsDefaults(const std::string& iniFile)
    : settings_(std::make_unique<QSettings>(QString::fromStdString(iniFile), QSettings::IniFormat)) {}

SettingsDefaults::~SettingsDefaults() = default;

std::optional<DefaultsValue> SettingsDefaults::value(std::string_view key) const {
    const QVariant v = settings_->value(qKey(key));
    if (!v.isValid()) return std::nullopt;
    return fromVariant(v);
}

void SettingsDefaults::setValue(std::string_view key, DefaultsValue v) {
    settings_->setValue(qKey(key), toVariant(v));
}

void SettingsDefaults::remove(std::string_view key) { settings_->remove(qKey(key)); }

void SettingsDefaults::sync() { settings_->sync(); }

std::string SettingsDefaults::fileName() const { return settings_->fileName().toStdString(); }

}  // namespace quill
