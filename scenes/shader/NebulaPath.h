#pragma once
// The nebula flythrough's path: the camera travels toward -z along a wavy line around the z axis
// that repeats every 160 units (as the nebula's volume does), looking 14 units ahead. Other
// displays look 0.9 radians to either side of the path; parallax turns the view a little.
//
// Parameters of the scene: (camera position, palette number), (forward, 0), (right, 0), (up, 0).
// No extra data.

#include <string_view>
#include <utility>
#include <vector>

#include "core/CameraFrame.h"
#include "core/Math.h"
#include "scenes/shader/ShaderSceneRules.h"

namespace quill {

namespace NebulaPath {

inline constexpr double tile = 160;

// The path's (x, y) at depth z.
std::pair<double, double> axis(double z);
// Units per second: 3.2 for "cruise", 1.4 for anything else ("drift").
double speed(std::string_view option);
// The camera at a distance flown (taken mod 160).
CameraFrame pose(double distance, int display, float2 parallax);

}  // namespace NebulaPath

class NebulaModel {
public:
    static constexpr ShaderSceneClass sceneClass{"Nebula", 180, ShaderLayerSettings{0.5f, 0}};
    // The distance wraps here (1000 tiles), which leaves the position on the path unchanged.
    static constexpr double distanceWrap = 160000;

    // Flies on by the frame's step at the "speed" option's pace (0.3 of it under reduce motion).
    void prepareFrame(const ShaderSceneState& state, double frameDt);

    std::vector<float4> parameters(const ShaderSceneState& state, const ShaderView& view) const;

    // The "palette" option: 1 "ember", 2 "ice", 0 "classic" and anything else.
    static float palette(std::string_view option);

    double distance = 0;  // path units flown
};

}  // namespace quill
