#include "platform/resources/Resources.h"

#include <cstdlib>
#include <system_error>

namespace quill {

std::filesystem::path findResourceDirectory(const char* variable, const std::filesystem::path& executableFolder) {
    if (variable && *variable) return std::filesystem::path(variable);
    const std::filesystem::path beside = executableFolder / "resources";
    const std::filesystem::path installed = executableFolder / ".." / "share" / "quillmere" / "resources";
    std::error_code ec;
    if (std::filesystem::is_directory(beside, ec)) return beside;
    if (std::filesystem::is_directory(installed, ec)) return installed.lexically_normal();
    return beside;
}

std::filesystem::path executableDirectory() {
    std::error_code ec;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::filesystem::path() : self.parent_path();
}

std::filesystem::path resourceDirectory() {
    return findResourceDirectory(std::getenv(kResourcesVariable), executableDirectory());
}

std::filesystem::path resourcePath(std::string_view relative) { return resourceDirectory() / relative; }

}  // namespace quill
