#pragma once
// Cameras: a pose (eye, target, up), the slowly wandering drift camera, and the view and
// projection matrices built from a pose.
//
// World: right-handed, +y up; a camera looks down its -z axis. Clip depth runs from 0 at the near
// plane to 1 at the far plane. All of it is 32-bit float math except the drift's phase, which is
// kept in double so that it stays smooth after days of running.

#include "core/Math.h"

namespace quill {

struct CameraPose {
    float3 eye;
    float3 target;
    float3 up{0, 1, 0};

    constexpr CameraPose() = default;
    constexpr CameraPose(float3 eye_, float3 target_, float3 up_ = {0, 1, 0})
        : eye(eye_), target(target_), up(up_) {}

    // Unit vector from the eye towards the target.
    float3 forward() const;
    // Unit vector to the right of the view: normalize(cross(forward, up)).
    float3 right() const;

    friend constexpr bool operator==(const CameraPose&, const CameraPose&) = default;
};

// A camera that wanders on its own around a rest view, offsets itself per display (each display
// sees the same world from a different place and 47 seconds ahead of the previous one) and leans
// with the pointer's parallax.
struct CameraDrift {
    float3 center{0, 2.7f, 8.6f};       // the eye's rest position
    float3 lookAt{0, 2.2f, -5};         // the target's rest position
    float2 parallaxReach{0.75f, 0.4f};  // how far a full parallax moves the eye sideways and up
    float floorY = 0.6f;                // the eye stays at least 0.4 above it
    float ceilingY = 12;                // the eye stays at least 0.5 below it

    // sin(phase + 2 t pi / period), computed in double.
    static float wave(double t, double period, double phase);

    // The pose at `time` seconds for display `display` (0 is the main display) with a pointer
    // parallax whose lanes are clamped to -1...1.
    CameraPose pose(double time, int display, float2 parallax) const;
};

namespace Matrices {

// Right-handed perspective projection with depth 0 at `near` and 1 at `far`.
float4x4 perspective(float fovY, float aspect, float near, float far);

// View matrix of an eye looking at `target`, down its -z axis.
float4x4 lookAt(float3 eye, float3 target, float3 up);

// Unit direction of the ray from the pose's eye through a point in normalised device coordinates
// (x and y in -1...1, y up).
float3 ray(const CameraPose& pose, float fovY, float aspect, float2 ndc);

}  // namespace Matrices

}  // namespace quill
