#pragma once
// The arguments of quillmere-render, read into the scene to render and its off-screen request:
//
//   --render <scene id> --out <file.png> [--size WxH] [--hour H] [--option key=value ...]
//   [--advance seconds] [--weather condition]
//
// Every mistake is a usage problem with its text: a missing or unknown argument, a value out of
// range, a scene or option the catalogue does not know, and an option value that is none of the
// option's choices (rendering the default instead would show something that was not asked for).

#include <string>
#include <vector>

#include "core/Expected.h"
#include "core/SceneInfo.h"
#include "engine/OffscreenRender.h"

namespace quill {

struct RenderCommand {
    SceneInfo scene;
    std::string out;
    OffscreenRequest request;  // all but the developer switches, which the program reads
};

// The command, or the usage problem. Scene classes outside the catalogue (the test scenes) are
// found once they are registered.
Expected<RenderCommand, std::string> parseRenderCommand(const std::vector<std::string>& args);

}  // namespace quill
