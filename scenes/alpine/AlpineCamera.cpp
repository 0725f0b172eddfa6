/*
 * Gives the camera pose for an alpine display at a given time: a slow drift of position and view
 * built from sums of sines, an extra yaw for each display, and a parallax shift along the camera's
 * right and up.
 */
#include "scenes/alpine/AlpineCamera.h"

#include <cmath>
#include <numbers>

namespace quill {

CameraPose AlpineCamera::pose(double time, int display, float2 parallax) const {
    // Displays 1 and 2 look 0.85 rad to the left and right, 3 and 4 1.7 rad, and so on.
    float yawOffset = 0;
    if (display > 0) {
        // Integer division pairs the displays: display 3 gives k = 2 and, being odd, a yaw offset
        // of −1.7.
        const float k = static_cast<float>((display + 1) / 2);
        yawOffset = display % 2 != 0 ? -(0.85f * k) : 0.85f * k;
    }

    // Each display's waves are shifted 53 apart in time, so neighbouring views do not drift in
    // step.
    const double tau = 2 * std::numbers::pi * (time + 53.0 * display);
    auto wave = [tau](double period, double shift) {
        return static_cast<float>(std::sin(tau / period + shift));
    };

    const float3 wander{3.5f * wave(197, 0) + 1.2f * wave(71, 1), 0.6f * wave(113, 0.6),
                        2 * wave(151, 2.2)};
    const float yaw = 0.035f * wave(233, 0.3) + yawOffset;
    const float pitch = 0.05f + 0.008f * wave(167, 1.9);  // slightly upward

    const float3 forward{std::cos(pitch) * std::sin(yaw), std::sin(pitch),
                         -std::cos(yaw) * std::cos(pitch)};
    const float3 right = normalize(cross(forward, float3(0, 1, 0)));
    const float2 p = clamp(parallax, -1, 1);
    const float3 position =
        eye + wander + right * (parallaxReach.x * p.x) + float3(0, parallaxReach.y * p.y, 0);
    return CameraPose(position, position + 1000 * forward, float3(0, 1, 0));
}

}  // namespace quill
