/*
 * Manages an XDG autostart desktop entry for the program. It builds the entry with the
 * executable's path quoted into Exec, saves it through a temporary file and rename, removes it,
 * and reads it back for status. execValue and execProgram are inverses: status parses the Exec
 * value back to its first argument and compares it with the executable this object holds. By
 * default the path comes from /proc/self/exe and the folder from XDG_CONFIG_HOME or HOME.
 */
#include "platform/loginitem/AutostartLoginItem.h"

#include "core/Utf8.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quill {

namespace {

namespace fs = std::filesystem;

std::string errorText(const char* what, int error) {
    // Example: "The login item could not be removed: Permission denied."
    return std::string(what) + ": " + std::strerror(error) + ".";
}

std::string configFolder() {
    // A relative XDG_CONFIG_HOME is ignored; with HOME unset too, the result is "/.config".
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && xdg[0] == '/') return xdg;
    const char* home = std::getenv("HOME");
    return std::string(home ? home : "") + "/.config";
}

std::string selfExecutable() {
    std::error_code ec;
    const fs::path p = fs::read_symlink("/proc/self/exe", ec);
    // An unreadable link yields an empty path, which autostartEntry rejects.
    return ec ? std::string() : p.string();
}

constexpr std::string_view shellReserved = " \t\n\"'\\><~|&;$*?#()`";

// Writes `text` to `path` whole: a temporary file in the same folder, flushed, then renamed.
Expected<void, std::string> writeWhole(const std::string& path, const std::string& text) {
    std::string temp = path + ".XXXXXX";
    // mkstemp replaces the six X with a unique name and creates the file. fsync comes before
    // rename, so the entry's path holds either the old file or the whole new one. On any failure
    // the temporary file is unlinked and only the first error is reported; a zero-byte write is
    // reported as EIO.
    const int fd = ::mkstemp(temp.data());
    if (fd < 0) return Unexpected(errorText("The login item could not be saved", errno));
    ::fchmod(fd, 0644);
    const char* data = text.data();
    std::size_t left = text.size();
    int error = 0;
    while (left > 0) {
        const ssize_t n = ::write(fd, data, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            error = n < 0 ? errno : EIO;
            break;
        }
        data += n;
        left -= static_cast<std::size_t>(n);
    }
    if (error == 0 && ::fsync(fd) != 0) error = errno;
    if (::close(fd) != 0 && error == 0) error = errno;
    if (error == 0 && ::rename(temp.c_str(), path.c_str()) != 0) error = errno;
    if (error != 0) {
        ::unlink(temp.c_str());
        return Unexpected(errorText("The login item could not be saved", error));
    }
    return {};
}

}  // namespace

// Two layers: first shell-style double quoting when needed, then the key's string escapes and
// doubled percent signs. Example: "/a$b" becomes "/a\$b" in quotes, then "/a\\$b" in quotes.
// "/x%y" is not quoted and becomes "/x%%y".
std::string execValue(std::string_view program) {
    std::string arg;
    if (program.empty() || program.find_first_of(shellReserved) != std::string_view::npos) {
        arg += '"';
        for (char c : program) {
            if (c == '"' || c == '`' || c == '$' || c == '\\') arg += '\\';
            arg += c;
        }
        arg += '"';
    } else {
        arg = program;
    }
    std::string value;
    for (char c : arg) {
        switch (c) {
            case '%': value += "%%"; break;
            case '\\': value += "\\\\"; break;
            case '\n': value += "\\n"; break;
            case '\t': value += "\\t"; break;
            case '\r': value += "\\r"; break;
            default: value += c;
        }
    }
    return value;
}

std::optional<std::string> execProgram(std::string_view value) {
    // The value's own string escapes first.
    std::string s;
    // A backslash before any other character, or at the end, is kept as it is.
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (value[i] != '\\' || i + 1 == value.size()) {
            s += value[i];
            continue;
        }
        switch (value[++i]) {
            case 's': s += ' '; break;
            case 'n': s += '\n'; break;
            case 't': s += '\t'; break;
            case 'r': s += '\r'; break;
            case '\\': s += '\\'; break;
            default: s += '\\'; s += value[i];
        }
    }
    // Then the first argument, quoted or not.
    std::size_t i = s.find_first_not_of(' ');
    if (i == std::string::npos) return std::nullopt;
    std::string arg;
    if (s[i] == '"') {
        for (++i;; ++i) {
            if (i >= s.size()) return std::nullopt;  // no closing quote
            if (s[i] == '"') break;
            if (s[i] == '\\') {
                if (i + 1 >= s.size()) return std::nullopt;
                const char next = s[++i];
                if (next != '"' && next != '`' && next != '$' && next != '\\') return std::nullopt;
                arg += next;
            } else {
                arg += s[i];
            }
        }
        if (i + 1 < s.size() && s[i + 1] != ' ') return std::nullopt;
    } else {
        const std::size_t end = s.find(' ', i);
        arg = s.substr(i, end == std::string::npos ? std::string::npos : end - i);
    }
    std::string program;
    for (std::size_t k = 0; k < arg.size(); ++k) {
        program += arg[k];
        // Reverses the percent doubling: "%%" gives "%", and a lone "%" is kept.
        if (arg[k] == '%' && k + 1 < arg.size() && arg[k + 1] == '%') ++k;
    }
    return program;
}

std::optional<std::string> autostartEntry(std::string_view executable) {
    // Tab, line feed and carriage return are allowed because execValue quotes and escapes them,
    // which keeps Exec on one line; other control bytes and DEL are refused.
    if (executable.empty() || executable.front() != '/' || !isUtf8(executable)) return std::nullopt;
    for (char c : executable) {
        const auto u = static_cast<unsigned char>(c);
        if ((u < 0x20 && c != '\t' && c != '\n' && c != '\r') || u == 0x7F) return std::nullopt;
    }
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Name=Quillmere\n"
           "Comment=Live wallpaper\n"
           "Exec=" +
           execValue(executable) +
           "\n"
           "Terminal=false\n"
           "X-GNOME-Autostart-enabled=true\n";
}

AutostartLoginItem::AutostartLoginItem(std::string executable, std::string autostartFolder)
    : executable_(executable.empty() ? selfExecutable() : std::move(executable)),
      folder_(autostartFolder.empty() ? configFolder() + "/autostart" : std::move(autostartFolder)),
      entryPath_(folder_ + "/" + autostartFileName) {}

Expected<void, std::string> AutostartLoginItem::registerItem() {
    const auto entry = autostartEntry(executable_);
    if (!entry)
        return Unexpected(
            std::string("The login item could not be saved: the application's path cannot be "
                        "written into it."));
    std::error_code ec;
    fs::create_directories(folder_, ec);
    if (ec) return Unexpected(errorText("The login item could not be saved", ec.value()));
    return writeWhole(entryPath_, *entry);
}

Expected<void, std::string> AutostartLoginItem::unregisterItem() {
    // A missing file counts as success, so unregistering twice does not fail.
    if (::unlink(entryPath_.c_str()) != 0 && errno != ENOENT)
        return Unexpected(errorText("The login item could not be removed", errno));
    return {};
}

// A small desktop-entry reader. It reads only the [Desktop Entry] group, skips blank and "#"
// lines, strips a final CR and trims spaces around the "=". A later duplicate key overrides an
// earlier one. An unreadable file, a Type other than "Application", Hidden exactly "true", or
// autostart exactly "false" all mean notRegistered. Otherwise the entry is enabled only when
// Exec's program equals executable_ byte for byte.
LoginItemStatus AutostartLoginItem::status() const {
    std::ifstream in(entryPath_);
    if (!in) return LoginItemStatus::notRegistered;
    bool inMain = false;
    std::string type, exec, hidden, autostart;
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line.front() == '#') continue;
        if (line.front() == '[') {
            inMain = line == "[Desktop Entry]";
            continue;
        }
        const std::size_t eq = line.find('=');
        if (!inMain || eq == std::string::npos) continue;
        std::string key = line.substr(0, eq);
        while (!key.empty() && key.back() == ' ') key.pop_back();
        std::string value = line.substr(eq + 1);
        value.erase(0, value.find_first_not_of(' '));
        if (key == "Type") type = value;
        if (key == "Exec") exec = value;
        if (key == "Hidden") hidden = value;
        if (key == "X-GNOME-Autostart-enabled") autostart = value;
    }
    if (type != "Application" || hidden == "true" || autostart == "false")
        return LoginItemStatus::notRegistered;
    const auto program = execProgram(exec);
    return program && *program == executable_ ? LoginItemStatus::enabled
                                              : LoginItemStatus::notRegistered;
}

}  // namespace quill
