#pragma once
// User defaults stored with QSettings: by default in the user's configuration folder as
// Quillmere/Quillmere.conf (INI form: ~/.config/Quillmere/Quillmere.conf), or in a given INI file.
// Values come back from the file as texts (except Data); the typed readers convert them.

#include <memory>
#include <string>

#include "platform/defaults/UserDefaults.h"

class QSettings;

namespace quill {

class SettingsDefaults final : public UserDefaults {
public:
    SettingsDefaults();                                // the user's Quillmere.conf
    explicit SettingsDefaults(const std::string& iniFile);  // a given file (tests)
    ~SettingsDefaults() override;

    std::optional<DefaultsValue> value(std::string_view key) const override;
    void setValue(std::string_view key, DefaultsValue value) override;
    void remove(std::string_view key) override;

    // Writes pending changes to the file now (QSettings also does it by itself, and on exit).
    void sync();
    std::string fileName() const;

private:
    std::unique_ptr<QSettings> settings_;
};

}  // namespace quill
