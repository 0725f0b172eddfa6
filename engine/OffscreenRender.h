#pragma once
// One picture of a scene, rendered off-screen: the path of the developer render command, the
// render tests and the thumbnails. The scene is made from its entry, given the options and the
// sky of the requested hour, moved forward by `advance` seconds, and rendered once.

#include <optional>
#include <string>

#include "core/Expected.h"
#include "core/SceneInfo.h"
#include "core/Settings.h"
#include "core/Weather.h"
#include "engine/BgraImage.h"
#include "engine/MetalContext.h"
#include "engine/SceneSwitches.h"

namespace quill {

struct OffscreenRequest {
    int width = 960;
    int height = 540;
    std::optional<double> hour;  // a fixed local hour for the sky (above 0); none: now
    SceneOptionValues options;
    std::optional<WeatherState> weather;
    double advance = 0;  // seconds of simulation before the picture
    SceneSwitches switches;
};

struct OffscreenResult {
    BgraImage image;
    double gpuMilliseconds = 0;
};

// The picture, or the reason there is none (the scene's error text, or a failed render).
Expected<OffscreenResult, std::string> renderSceneOffscreen(std::shared_ptr<MetalContext> metal,
                                                            const SceneInfo& info,
                                                            const OffscreenRequest& request);

}  // namespace quill
