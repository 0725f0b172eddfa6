/*
 * NebulaPath turns a distance flown into a camera frame on a wavy path, and NebulaModel holds that
 * distance as its only state. prepareFrame adds each frame's step to the distance, and parameters
 * reads it back through pose to build the scene's vectors. Because the distance is taken mod 160
 * and the path repeats every 160, the wrap in prepareFrame never moves the camera.
 */
#include "scenes/shader/NebulaPath.h"

#include <cmath>

#include "core/DisplaySide.h"

namespace quill {

std::pair<double, double> NebulaPath::axis(double z) {
    // With k = pi/80 the first terms have period 2*pi/k = 160, and the 2k and 3k terms repeat
    // every 80 and 160/3, so axis(z + 160) equals axis(z) and matches tile.
    constexpr double k = 0.039269908169872414;  // pi / 80
    return {14.0 * std::sin(k * z) + 5.0 * std::sin(2.0 * k * z + 1.3),
            9.0 * std::cos(k * z + 0.7) + 3.0 * std::sin(3.0 * k * z)};
}

double NebulaPath::speed(std::string_view option) { return option == "cruise" ? 3.2 : 1.4; }

CameraFrame NebulaPath::pose(double distance, int display, float2 parallax) {
    // For a non-negative distance u lies in [0, 160), so z runs from 0 down to just above -160 and
    // then jumps back to 0.
    const double u = std::fmod(distance, tile);
    const auto [x, y] = axis(-u);
    // The point 14 units further along -z gives the look direction. Before normalising, forward0's
    // z is always -14, so it is never parallel to (0, 1, 0) and the cross product below never
    // degenerates.
    const auto [aheadX, aheadY] = axis(-u - 14.0);
    const float3 forward0 =
        normalize(float3(static_cast<float>(aheadX - x), static_cast<float>(aheadY - y), -14.0f));
    const float3 right0 = normalize(cross(forward0, float3(0, 1, 0)));

    const float yaw = 0.9f * displaySide(display) + 0.06f * parallax.x;
    const float3 forward1 = normalize(std::cos(yaw) * forward0 + std::sin(yaw) * right0);
    CameraFrame frame;
    frame.position = {static_cast<float>(x), static_cast<float>(y), static_cast<float>(-u)};
    // Right is taken again from the turned forward, and up from right x forward, so the three axes
    // stay perpendicular after the yaw.
    frame.right = normalize(cross(forward1, float3(0, 1, 0)));
    const float3 up1 = cross(frame.right, forward1);
    const float pitch = 0.04f * parallax.y;
    // Pitch tilts forward toward up1, and up is then recomputed so the frame stays orthonormal.
    frame.forward = normalize(std::cos(pitch) * forward1 + std::sin(pitch) * up1);
    frame.up = cross(frame.right, frame.forward);
    return frame;
}

void NebulaModel::prepareFrame(const ShaderSceneState& state, double frameDt) {
    // For example, "cruise" at dt = 1/60 adds 3.2/60 ≈ 0.053 per frame, or about 0.016 under
    // reduce motion.
    distance += frameDt * NebulaPath::speed(state.option("speed", "drift")) *
                (state.reduceMotion ? 0.3 : 1.0);
    if (distance > distanceWrap) distance -= distanceWrap;
}

float NebulaModel::palette(std::string_view option) {
    if (option == "ember") return 1;
    if (option == "ice") return 2;
    return 0;
}

std::vector<float4> NebulaModel::parameters(const ShaderSceneState& state,
                                            const ShaderView& view) const {
    const auto vectors = NebulaPath::pose(distance, view.displayIndex, view.parallax)
                             .vectors(palette(state.option("palette", "classic")), 0, 0, 0);
    return {vectors.begin(), vectors.end()};
}

}  // namespace quill
