#pragma once
// The records the Fairytale Castle renderer hands its shaders
// (shaders/FairytaleCastle.glsl reads them field for field): tree instances, lanterns,
// firework shells and the uniform block. Header only and GPU-free, so that the packing rules are
// unit-tested without a device.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/Math.h"
#include "core/SeededRandom.h"
#include "engine/CameraBlock.h"
#include "scenes/castle/CastleLayout.h"
#include "scenes/castle/Fireworks.h"

namespace quill {

// One tree instance (vertex buffer 2 of the tree pipeline).
struct CastleTreeGPU {
    float4 position;  // foot x, y, z, height
    float4 params;    // crown width, kind (0 conifer, 1 round tree), tint, sway phase

    // The layout's trees of `kind`, in layout order.
    static std::vector<CastleTreeGPU> instances(const CastleLayout& layout, int kind) {
        std::vector<CastleTreeGPU> out;
        for (const CastleLayout::Tree& t : layout.trees)
            if (t.kind == kind)
                out.push_back({float4(t.position, t.height),
                               float4(t.width, static_cast<float>(kind), t.tint, t.phase)});
        return out;
    }
};

// One lantern (vertex and fragment buffer 4): the lamp's centre and its flicker phase.
struct CastleLanternGPU {
    float4 lamp;  // x, y, z, flicker phase 0...6.28

    static constexpr std::uint64_t phaseSeed = 5;

    // Every lantern of the layout in order, each with one draw of its phase.
    static std::vector<CastleLanternGPU> lanterns(const CastleLayout& layout) {
        SeededRandom rng(phaseSeed);
        std::vector<CastleLanternGPU> out;
        for (const float3& p : layout.lanterns) out.push_back({float4(p, rng.nextFloat(0, 6.28f))});
        return out;
    }
};

// One firework shell of this frame (vertex buffer 2 of the firework pipelines). The shaders
// rebuild every star, trail and flash from it.
struct ShellGPU {
    float4 burst;   // burst point, seconds since the burst (negative while the shell rises)
    float4 origin;  // launch point, rise duration
    float4 colorA;  // first star colour, kind
    float4 colorB;  // second star colour, the hash seed's 32 bits as they are
    float4 motion;  // speed, drag, life, trail
    float4 info;    // star count, index of the first star among this frame's stars, 1, 0

    // The record of `shell` at scene time `clock`. The time since the burst is taken in double
    // and only then rounded, so that it stays exact however long the scene has run.
    static ShellGPU make(const Shell& shell, double clock, int firstStar) {
        ShellGPU g;
        g.burst = float4(shell.burst, static_cast<float>(clock - shell.burstTime()));
        g.origin = float4(shell.origin, shell.riseDuration);
        g.colorA = float4(shell.colorA, static_cast<float>(static_cast<int>(shell.kind)));
        g.colorB = float4(shell.colorB, std::bit_cast<float>(shell.seed));
        g.motion = float4(shell.speed, shell.drag, shell.life, shell.trail);
        g.info = float4(static_cast<float>(shell.starCount), static_cast<float>(firstStar), 1, 0);
        return g;
    }
};

// The uniform block of every castle shader (vertex and fragment bytes 1): 22 rows of four floats.
struct CastleUniforms {
    float4x4 viewProjection;  // rows 0-3: projection x view
    float4 eyeTime;           // 4: eye (y negated in the mirror pass), clock modulo 3600
    float4 moon;              // 5: direction toward the moon, its phase
    float4 moonlight;         // 6: moonlight colour, sky factor
    float4 zenith;            // 7: sky colour overhead, star visibility
    float4 horizon;           // 8: sky colour at the horizon, mist strength
    float4 glowDirection;     // 9: horizontal direction of the twilight glow, 0
    float4 fog;               // 10: toward the sun, fog density
    float4 burstPosition[3];  // 11-13: burst lights, brightest first; (0, -1000, 0) when missing
    float4 burstColor[3];     // 14-16: their colours; black when missing
    float4 viewport;          // 17: width, height, 1 / width, 1 / height
    float4 right;             // 18: camera right, aspect x tan(fovY / 2)
    float4 up;                // 19: cross(right, forward), tan(fovY / 2)
    float4 forward;           // 20: camera forward, exposure
    float4 misc;              // 21: mirror pass (1) or main (0), 0.4, pixel scale, lantern count

    // Where the record keeps the camera.
    static constexpr CameraSlots<CastleUniforms> cameraSlots{
        &CastleUniforms::viewProjection, &CastleUniforms::eyeTime, &CastleUniforms::viewport,
        &CastleUniforms::right,          &CastleUniforms::up,      &CastleUniforms::forward};

    static constexpr float fovY = 0.5934119f;  // 34 degrees
    static constexpr float nearZ = 1;
    static constexpr float farZ = 9000;
    static constexpr double timeWrap = 3600;  // every animation period divides an hour
    static constexpr float3 moonDirection{-0.38896f, 0.29237f, -0.87363f};
    static constexpr float3 twilightDirection{0.52991927f, 0,
                                              -0.84804809f};  // (sin 32, 0, -cos 32)
};

static_assert(sizeof(CastleTreeGPU) == 32 && alignof(CastleTreeGPU) == 16);
static_assert(sizeof(CastleLanternGPU) == 16);
static_assert(sizeof(ShellGPU) == 96 && alignof(ShellGPU) == 16);
static_assert(offsetof(ShellGPU, colorB) == 48 && offsetof(ShellGPU, info) == 80);
static_assert(sizeof(CastleUniforms) == 352 && alignof(CastleUniforms) == 16);
static_assert(offsetof(CastleUniforms, eyeTime) == 4 * 16);
static_assert(offsetof(CastleUniforms, burstPosition) == 11 * 16);
static_assert(offsetof(CastleUniforms, burstColor) == 14 * 16);
static_assert(offsetof(CastleUniforms, viewport) == 17 * 16);
static_assert(offsetof(CastleUniforms, misc) == 21 * 16);

}  // namespace quill
