/*
 * Finds the resource folder by walking up from the executable's folder. The first search is kept
 * for the whole process, and a failed search is turned into a readable message.
 */
#include "platform/resources/Resources.h"

#include <system_error>

#include "platform/log/EventLog.h"

namespace quill {

ResourceSearch searchResources(const std::filesystem::path& executableFolder) {
    ResourceSearch search;
    if (executableFolder.empty()) return search;
    // Normalising removes dot and dot-dot parts, so each parent_path step climbs one real level.
    std::filesystem::path folder = executableFolder.lexically_normal();
    for (;;) {
        const std::filesystem::path candidate = folder / resourceSubfolder;
        search.searched.push_back(candidate);
        std::error_code ec;
        if (std::filesystem::is_directory(candidate, ec)) {
            search.found = candidate;
            break;
        }
        const std::filesystem::path parent = folder.parent_path();
        // Stops at the root, where parent_path gives back the same path, or at a relative path
        // that has no parent left.
        if (parent == folder || parent.empty()) break;
        folder = parent;
    }
    return search;
}

std::string missingResourcesText(const ResourceSearch& search) {
    std::string text = "Quillmere's files are missing: looked in ";
    if (search.searched.empty()) return text + "no folder (the program's own folder is unknown)";
    for (std::size_t i = 0; i < search.searched.size(); ++i)
        text += (i ? ", " : "") + search.searched[i].string();
    return text;
}

std::filesystem::path executableDirectory() {
    std::error_code ec;
    // Any error reading the link gives an empty path, and so a search that looks nowhere.
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::filesystem::path() : self.parent_path();
}

const ResourceSearch& processResources() {
    // A local static: the search and the single missing-folder report happen on first use only,
    // once even under concurrent first calls.
    static const ResourceSearch search = [] {
        ResourceSearch made = searchResources(executableDirectory());
        if (!made.found) logProblem(missingResourcesText(made));
        return made;
    }();
    return search;
}

std::filesystem::path resourceDirectory() {
    const ResourceSearch& search = processResources();
    if (search.found) return *search.found;
    // With nothing searched, the bare relative subfolder is returned.
    return search.searched.empty() ? std::filesystem::path(resourceSubfolder)
                                   : search.searched.front();
}

std::filesystem::path resourcePath(std::string_view relative) {
    return resourceDirectory() / relative;
}

}  // namespace quill
