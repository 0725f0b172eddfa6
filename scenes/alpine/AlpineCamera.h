#pragma once
// AlpineCamera: the Alpine Lake camera, floating a few metres above the water near the lake's
// south end and wandering slowly. Each display looks a further 0.85 rad to one side and runs
// 53 seconds ahead of the one before; the pointer's parallax leans the eye sideways and up.

#include "core/Camera.h"
#include "core/Math.h"

namespace quill {

struct AlpineCamera {
    // The compass heading the scene's forward axis (-z) looks toward, degrees.
    static constexpr float facing = 320;

    float3 eye{0, 3, 0};
    float2 parallaxReach{2.2f, 0.8f};

    // The pose at `time` seconds for display `display` (0 is the main display) with a parallax
    // whose lanes are clamped to -1...1. Phases and sines are taken in double.
    CameraPose pose(double time, int display, float2 parallax) const;

    friend constexpr bool operator==(const AlpineCamera&, const AlpineCamera&) = default;
};

}  // namespace quill
