#pragma once
// The flight above a sea of clouds toward far peaks in the south: how fast it flies, where each
// display flies beside the main one, and the light: the real sun and moon drawn in toward the
// view (so they are seen), or a fixed golden hour or moonlit night.
//
// Parameters of the scene: (distance, display side, parallax x, parallax y), (7 in low power
// else 9, moved, exposure, 0). No extra data. The layer keeps its previous drawing; `moved` is
// one scene step's advance, and the layer's last drawing may be older than one step (displays
// paced below the tick redraw less often).

#include <string_view>
#include <vector>

#include "core/SkyClock.h"
#include "scenes/shader/ShaderSceneRules.h"

namespace quill {

namespace CloudFlight {

inline constexpr double wrap = 96;

// The sideways offset of a display's flight: max(display, 0) x 17.4.
float side(int display);
// Units per second: 0.06 for "cruise", 0.024 for anything else, times 0.3 under reduce motion.
double speed(std::string_view option, bool reduceMotion);
// The sky of the "light" option: "golden" a low sun (1.8 to 3.8 degrees, a 600 s cycle) at
// azimuth 192 with the moon set; "night" a bright moon at 9.5 degrees and the sun far below;
// anything else ("clock") the real sky with the sun's and moon's azimuths drawn in.
SkyState sky(const SkyState& sky, std::string_view light, double clock);
// An azimuth drawn in toward the south: the half of the sky around 180 degrees is squeezed into
// 180 +- 34.2 and the back half stretched, so that north stays north.
float drawnIn(float azimuth);

}  // namespace CloudFlight

class SeaOfCloudsModel {
public:
    static constexpr ShaderSceneClass sceneClass{"SeaOfClouds", 180, ShaderLayerSettings{0.5f, 0},
                                                 true};

    // The sky hook: CloudFlight::sky with the "light" option (default "clock") at the scene clock.
    static SkyState adjustSky(const ShaderSceneState& state, const SkyState& sky);

    // Flies on by the frame's step: `moved` is the step's advance, `distance` wraps at 96.
    void prepareFrame(const ShaderSceneState& state, double frameDt);

    std::vector<float4> parameters(const ShaderSceneState& state, const ShaderView& view) const;

    double distance = 0;  // 0...96
    double moved = 0;     // the last step's advance
};

}  // namespace quill
