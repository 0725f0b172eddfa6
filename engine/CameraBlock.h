#pragma once
// The camera of a pass as the shaders of the 3D families (Alpine Lake, Fairytale Castle, the
// groves, Deep Reef) read it: view-projection, eye and clock, the ray basis and the viewport, and
// the one function that fills it from a pose. resources/shaders/Camera.glsl is its twin, with the
// helpers every family uses on it (eye, clock, the view ray through a pixel, a pixel's size).
//
// Each family's uniform record keeps the block's rows in places of its own (its shaders were laid
// out around them), so a record names those places once in a `CameraSlots` and the block is put
// there whole. Header only and core only: the families' GPU-free records fill it in their world
// libraries, which link nothing of the engine.

#include <cmath>
#include <cstddef>

#include "core/Camera.h"
#include "core/Math.h"

namespace quill {

// What a family's projection is made of.
struct CameraLens {
    float fovY = 1;  // vertical field of view, radians
    float nearZ = 0.1f;
    float farZ = 1000;
};

// How a pass that draws the world mirrored in the plane y = 0 shows it.
enum class CameraMirror {
    none,
    // The shaders reflect the geometry themselves: the matrix is the camera's own, and the eye is
    // the camera's reflection (its height negated), so that the reflected world is shaded from
    // where it is seen.
    reflectedEye,
    // The matrix reflects the world: the shaders see the world where it is, and so the eye stays.
    reflectedWorld,
};

// One pass of a camera.
struct CameraPass {
    CameraPose pose;
    int width = 1, height = 1;  // the target in pixels
    double clock = 0;           // scene seconds, unbounded
    double clockWrap = 3600;    // the shaders see the clock modulo this (in single precision)
    CameraMirror mirror = CameraMirror::none;
};

struct CameraBlock {
    float4x4 viewProjection;  // projection x view
    float4 eyeClock;          // eye, clock modulo the pass's wrap
    float4 viewport;          // width, height, 1 / width, 1 / height in pixels
    float4 right;             // camera right, aspect x tan(fovY / 2)
    float4 up;                // cross(right, forward), tan(fovY / 2)
    float4 forward;           // camera forward, 0 (a lane the families use for their own values)

    static CameraBlock make(const CameraLens& lens, const CameraPass& pass) {
        const float w = static_cast<float>(pass.width), h = static_cast<float>(pass.height);
        const float aspect = w / std::fmax(h, 1.0f);
        const float tanHalf = std::tan(lens.fovY / 2);
        const CameraPose& pose = pass.pose;
        const float3 forward = pose.forward(), right = pose.right();
        const bool eyeMirrored = pass.mirror == CameraMirror::reflectedEye;
        const float3 eye = eyeMirrored ? float3(pose.eye.x, -pose.eye.y, pose.eye.z) : pose.eye;

        CameraBlock c;
        c.viewProjection = Matrices::perspective(lens.fovY, aspect, lens.nearZ, lens.farZ) *
                           Matrices::lookAt(pose.eye, pose.target, pose.up);
        if (pass.mirror == CameraMirror::reflectedWorld)
            c.viewProjection = c.viewProjection * float4x4(float4(1, 0, 0, 0), float4(0, -1, 0, 0),
                                                           float4(0, 0, 1, 0), float4(0, 0, 0, 1));
        c.eyeClock = float4(eye, static_cast<float>(std::fmod(pass.clock, pass.clockWrap)));
        c.viewport = float4(w, h, 1 / w, 1 / h);
        c.right = float4(right, aspect * tanHalf);
        c.up = float4(cross(right, forward), tanHalf);
        c.forward = float4(forward, 0);
        return c;
    }

    friend constexpr bool operator==(const CameraBlock&, const CameraBlock&) = default;
};

// Nine rows of four floats, laid out alike in std140 and std430.
static_assert(sizeof(CameraBlock) == 144 && alignof(CameraBlock) == 16);
static_assert(offsetof(CameraBlock, eyeClock) == 64 && offsetof(CameraBlock, viewport) == 80 &&
              offsetof(CameraBlock, right) == 96 && offsetof(CameraBlock, up) == 112 &&
              offsetof(CameraBlock, forward) == 128);

// Where a uniform record keeps the block's rows.
template <class Record>
struct CameraSlots {
    float4x4 Record::*viewProjection;
    float4 Record::*eyeClock;
    float4 Record::*viewport;
    float4 Record::*right;
    float4 Record::*up;
    float4 Record::*forward;

    void place(const CameraBlock& c, Record& r) const {
        r.*viewProjection = c.viewProjection;
        r.*eyeClock = c.eyeClock;
        r.*viewport = c.viewport;
        r.*right = c.right;
        r.*up = c.up;
        r.*forward = c.forward;
    }
};

}  // namespace quill
