#pragma once
// Where Quillmere's files are (shader sources, images, thumbnails, the feed copy, the place list).
//
// One rule for every program of ours, the application, the render command, the tests and the
// benchmarks alike, with nothing to set: the files live in "share/quillmere/resources" under a
// prefix, and that folder is looked for in the folder of the running executable and then in each
// folder above it, nearest first. An install puts it beside <prefix>/bin; the build tree has it at
// <build>/share/quillmere/resources (a link to the source tree's resources/, made when the build
// is configured), above every program the build makes.
//
// Free of Qt.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quill {

// The folder's place under a prefix.
inline constexpr std::string_view resourceSubfolder = "share/quillmere/resources";

struct ResourceSearch {
    std::optional<std::filesystem::path> found;   // the nearest folder that exists
    std::vector<std::filesystem::path> searched;  // every candidate looked at, nearest first
};

// The lookup itself, from the folder of an executable (an empty folder finds nothing).
ResourceSearch searchResources(const std::filesystem::path& executableFolder);

// "Quillmere's files are missing: looked in <folder>, <folder>, ...".
std::string missingResourcesText(const ResourceSearch& search);

// The search for this process, made once. When nothing was found, the first use reports it with
// `missingResourcesText` on stderr and in the event log.
const ResourceSearch& processResources();

// The resource folder for this process. When it was not found, the nearest candidate, so that
// readers name a real place in what they report as missing.
std::filesystem::path resourceDirectory();

// A file or folder inside the resource folder, e.g. resourcePath("shaders/Shared.glsl").
std::filesystem::path resourcePath(std::string_view relative);

// The folder of the running executable (empty when it cannot be found).
std::filesystem::path executableDirectory();

}  // namespace quill
