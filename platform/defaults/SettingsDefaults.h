#pragma once
// User defaults stored with QSettings: by default in the user's configuration folder as
// Quillmere/Quillmere.conf (INI form: ~/.config/Quillmere/Quillmere.conf), or in a given INI file.
// Values come back from the file as texts (except Data); the typed readers convert them.
//
// Nothing written is lost silently. A file that cannot be read (a folder on its way that may not
// be entered, a file that may not be read, something that is not a file in its place) is never
// handed to QSettings, which would wait on a FIFO and later write over what it could not read:
// the store then starts empty and keeps what is written in memory. A file that cannot be written
// is still read, and what is written is kept in memory for the run. problem() says which.
// Every write is saved at once, so that a failure shows when it happens.

#include <map>
#include <memory>
#include <optional>
#include <string>

#include "platform/defaults/UserDefaults.h"

class QSettings;

namespace quill {

class SettingsDefaults final : public UserDefaults {
public:
    SettingsDefaults();                                     // the user's Quillmere.conf
    explicit SettingsDefaults(const std::string& iniFile);  // a given file (tests)
    ~SettingsDefaults() override;

    std::optional<DefaultsValue> value(std::string_view key) const override;
    void setValue(std::string_view key, DefaultsValue value) override;
    void remove(std::string_view key) override;
    std::optional<std::string> problem() const override { return problem_; }

    // Writes pending changes to the file now (QSettings also does it by itself, and on exit).
    void sync();
    std::string fileName() const { return fileName_; }

private:
    void save();

    std::string fileName_;
    std::unique_ptr<QSettings> settings_;  // none while the file cannot be read
    std::map<std::string, std::optional<DefaultsValue>, std::less<>> unsaved_;  // none: removed
    std::optional<std::string> problem_;
};

}  // namespace quill
