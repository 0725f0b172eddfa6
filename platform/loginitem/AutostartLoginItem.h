#pragma once
// The login item as an XDG autostart entry: "<config>/autostart/com.kelda3920.Quillmere.desktop",
// where <config> is $XDG_CONFIG_HOME when it is an absolute path, else ~/.config.
//
// Register writes the entry whole (a temporary file in the same folder, flushed, then renamed over
// the old one), with the executable's absolute path quoted for the Exec key. Unregister removes
// it. The status is `enabled` only while an entry exists that starts this executable and that the
// user has not switched off (Hidden=true or X-GNOME-Autostart-enabled=false); an entry left by a
// copy of the program elsewhere counts as not registered and is replaced by the next register.

#include <optional>
#include <string>
#include <string_view>

#include "platform/loginitem/LoginItem.h"

namespace quill {

class AutostartLoginItem final : public LoginItemService {
public:
    // `executable`: the program to start; empty: this process's executable (/proc/self/exe).
    // `autostartFolder`: empty: the user's XDG autostart folder.
    explicit AutostartLoginItem(std::string executable = {}, std::string autostartFolder = {});

    Expected<void, std::string> registerItem() override;
    Expected<void, std::string> unregisterItem() override;
    LoginItemStatus status() const override;

    const std::string& entryPath() const { return entryPath_; }
    const std::string& executable() const { return executable_; }

private:
    std::string executable_;
    std::string folder_;
    std::string entryPath_;
};

inline constexpr const char* autostartFileName = "com.kelda3920.Quillmere.desktop";

// The entry's text for `executable`; none when the path cannot be written into an entry (not
// absolute, not UTF-8, or holding control characters other than tab and line feed).
std::optional<std::string> autostartEntry(std::string_view executable);

// The Exec value that starts `program` with no arguments: quoted and escaped as desktop entries
// require (reserved characters in double quotes, `"`, `` ` ``, `$` and `\` escaped, `%` doubled,
// then the string escapes of the value itself).
std::string execValue(std::string_view program);

// The program (first argument) of an Exec value, undoing `execValue`; none when malformed.
std::optional<std::string> execProgram(std::string_view value);

}  // namespace quill
