#pragma once
// How a scene host is set up: its clock, a fixed hour for the sky, the fallback scene, the way
// back to the main thread and the developer switches. Apart from the host, so that whoever only
// fills them in (the application's services) need not see the host itself.

#include <functional>
#include <optional>

#include "core/SceneInfo.h"
#include "engine/SceneSwitches.h"
#include "platform/display/MediaClock.h"

namespace quill {

struct SceneHostOptions {
    MediaClock clock = systemMediaClock();
    // The user-defaults number "previewHour": a fixed local hour for the sky when above 0.
    std::optional<double> previewHour;
    // The scene that replaces one that fails to load; none: the catalogue's first scene.
    std::optional<SceneInfo> fallback;
    // Hands a job to the main thread (from any thread). When given, `load` makes scenes on the
    // host's loading thread and puts them in place through it; otherwise before `load` returns.
    std::function<void(std::function<void()>)> toMainThread;
    // The developer switches every scene made here reads.
    SceneSwitches switches;
};

}  // namespace quill
