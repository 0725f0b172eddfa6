#pragma once
// Where the program's resources are (shader sources, images, thumbnails, the feed copy): the
// folder named by $QUILL_RESOURCES when it is set, else "resources" beside the executable, else
// "../share/quillmere/resources" from the executable's folder (an installed program).
// Free of Qt.

#include <filesystem>
#include <string_view>

namespace quill {

inline constexpr const char* kResourcesVariable = "QUILL_RESOURCES";

// The resource folder for this process (it may not exist; readers then report what is missing).
std::filesystem::path resourceDirectory();

// A file or folder inside the resource folder, e.g. resourcePath("shaders/Shared.glsl").
std::filesystem::path resourcePath(std::string_view relative);

// The folder of the running executable (empty when it cannot be found).
std::filesystem::path executableDirectory();

// The lookup itself: `variable` is the value of $QUILL_RESOURCES (null when unset).
std::filesystem::path findResourceDirectory(const char* variable, const std::filesystem::path& executableFolder);

}  // namespace quill
