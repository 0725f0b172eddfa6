#pragma once
// CastleCamera: the Fairytale Castle scene's camera. It stands over the lake looking at the
// castle and wanders slowly on incommensurate periods (211, 83, 127, 47 and 167 s on the eye, 191
// and 149 s on the target), so that its path never visibly repeats. Each further display gets its
// own viewpoint beside the first (displays 1, 2, 3, 4, ... stand -110, +110, -220, +220, ... to
// the side and 35 units along z per step) and runs 61 s ahead of the previous one. The pointer's
// parallax moves only the eye.
//
// The eye never comes within 2.5 of the water or the ground: the outer displays' viewpoints
// stand over the side hills, and there the eye is lifted clear of the terrain.

#include "core/Camera.h"
#include "core/Math.h"
#include "scenes/castle/CastleTerrain.h"

namespace quill {

struct CastleCamera {
    // How far the eye keeps above the water (y = 0) and the ground.
    static constexpr float clearance = 2.5f;

    float3 eye{6.0f, 7.0f, -95.0f};
    float3 target{-2.0f, 37.0f, -430.0f};
    float2 parallaxReach{6.0f, 2.0f};  // sideways and up, at full parallax
    CastleTerrain ground;              // what the eye keeps clear of

    // The pose at `time` seconds on display `display` with the pointer parallax (clamped to
    // -1...1 per lane).
    CameraPose pose(double time, int display, float2 parallax) const;

    // The same pose before the eye is lifted clear of the ground: only the water keeps it up.
    CameraPose wander(double time, int display, float2 parallax) const;
};

}  // namespace quill
