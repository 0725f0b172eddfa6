/*
 * Works out the castle camera's pose. wander sums slow sine waves on the eye and the target and
 * sets each display to its own side. It then pushes the eye along the view's right and up by the
 * clamped pointer parallax and keeps it above the water. pose then lifts that eye above the
 * terrain under it.
 */
#include "scenes/castle/CastleCamera.h"

#include <cmath>
#include <numbers>

namespace quill {

CameraPose CastleCamera::wander(double time, int display, float2 parallax) const {
    // Displays 1, 2, 3, 4, ... stand at sides -1, +1, -2, +2, ...
    int side = 0;
    // Example: display 1 gives side -1, 2 gives +1, 3 gives -((3+1)/2) = -2, 4 gives (4+1)/2 = 2
    // by integer division, and 0 stays centred.
    if (display != 0) side = display % 2 != 0 ? -((display + 1) / 2) : (display + 1) / 2;
    const auto sideways = static_cast<float>(side);

    const double phase = (time + 61.0 * display) * 2.0 * std::numbers::pi;
    const auto wave = [phase](double period, double shift) {
        return static_cast<float>(std::sin(phase / period + shift));
    };

    const float dx = 12.0f * wave(211, 0) + 4.0f * wave(83, 1.2) + 110.0f * sideways;
    const float dy = 1.4f * wave(127, 0.5) + 0.4f * wave(47, 2.1);
    const float dz = 9.0f * wave(167, 2) + 35.0f * sideways;
    float3 e = eye + float3(dx, dy, dz);
    // The target follows 35 % of the eye's sideways offset, the display's included.
    const float3 t =
        target + float3(7.0f * wave(191, 0.9) + 0.35f * dx, 3.0f * wave(149, 1.7), 0.0f);

    const float3 right = normalize(cross(normalize(t - e), float3(0.0f, 1.0f, 0.0f)));
    const float2 q(clamp(parallax.x, -1.0f, 1.0f), clamp(parallax.y, -1.0f, 1.0f));
    e = e + right * (parallaxReach.x * q.x) + float3(0.0f, parallaxReach.y * q.y, 0.0f);
    e.y = std::fmax(e.y, clearance);
    return CameraPose(e, t, float3(0.0f, 1.0f, 0.0f));
}

CameraPose CastleCamera::pose(double time, int display, float2 parallax) const {
    CameraPose p = wander(time, display, parallax);
    // The terrain is sampled at the eye's final x and z, after the sideways and parallax shifts,
    // so the lift matches where the eye really stands.
    p.eye.y = std::fmax(p.eye.y, ground.height(p.eye.x, p.eye.z) + clearance);
    return p;
}

}  // namespace quill
