#pragma once
// The per-frame rules of the grove renderer that need no GPU: the light of the frame's sky, the
// camera of a view, the wind, the uniform record every grove shader reads, the sun-shadow box and
// its redraw rule. The renderer (GroveScene) only gathers a GroveFrameLook from its class's hooks
// and hands the record to the GPU.
//
// The scene clock grows without bound, so everything periodic in it (camera sway, wind, lamp
// flicker, the shaders' clocks) is taken in double before it becomes a float.

#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "core/Camera.h"
#include "core/Math.h"
#include "engine/CameraBlock.h"
#include "scenes/grove/GroveSceneRules.h"
#include "scenes/grove/GroveWorld.h"

namespace quill {

// The light of a frame: the sun by day (and just below the horizon), else the moon.
struct GroveLight {
    float3 direction;  // unit vector toward the light
    float3 color;
    float3 ambientLow;   // sky light from below the horizon
    float3 ambientHigh;  // sky light from above
    bool lit = false;    // the light is bright enough to cast shadow
    float day = 0;       // 0 at night to 1 by day
    float night = 0;     // 1 at night, 0 by day
    float exposure = 1;
};

// The record at vertex and fragment buffer 1 of the reflection and main passes (vertex only in the
// shadow pass): 31 vectors of four floats.
struct GroveUniforms {
    float4x4 viewProjection;  // mirrored for the reflection pass
    float4x4 shadow;          // world to the sun-shadow map
    float4 eyeClock;          // eye, scene clock modulo 3600 s
    float4 right;             // camera right, aspect x tan(fov / 2)
    float4 up;                // cross(right, forward), tan(fov / 2)
    float4 forward;           // camera forward, scene kind (variant)
    float4 target;            // width, height, 1 / width, 1 / height
    float4 lightDirection;    // toward the light, 1 when lit
    float4 lightColor;        // light colour, night
    float4 ambientLow;        // ambient from below, day
    float4 ambientHigh;       // ambient from above, fog density
    float4 sun;               // toward the sun, moon phase
    float4 moon;              // toward the moon, moon illumination
    float4 frame;             // wind strength, mirror flag, falling count, exposure
    float4 lampPositions[4];  // xyz, w as the lamp gives it (its reach)
    float4 lampColors[4];     // rgb, 0
    float4 scene[3];          // the class's scene vectors; scene[1].w the slow clock

    // Where the record keeps the camera.
    static constexpr CameraSlots<GroveUniforms> cameraSlots{
        &GroveUniforms::viewProjection, &GroveUniforms::eyeClock, &GroveUniforms::target,
        &GroveUniforms::right,          &GroveUniforms::up,       &GroveUniforms::forward};

    static constexpr double clockWrap = 3600;  // eyeClock.w
    static constexpr double slowClockScale =
        0.005;  // scene[1].w = clock x this modulo slowClockWrap
    static constexpr double slowClockWrap = 2048;
};

static_assert(sizeof(GroveUniforms) == 496);
static_assert(offsetof(GroveUniforms, shadow) == 4 * 16);
static_assert(offsetof(GroveUniforms, eyeClock) == 8 * 16);
static_assert(offsetof(GroveUniforms, target) == 12 * 16);
static_assert(offsetof(GroveUniforms, lightDirection) == 13 * 16);
static_assert(offsetof(GroveUniforms, frame) == 19 * 16);
static_assert(offsetof(GroveUniforms, lampPositions) == 20 * 16);
static_assert(offsetof(GroveUniforms, lampColors) == 24 * 16);
static_assert(offsetof(GroveUniforms, scene) == 28 * 16);

// What the uniform record reads of one frame beyond the class's values: the state of the last
// update and what the class's hooks make of it.
struct GroveFrameLook {
    GroveFrameState state;
    float windStrength = 0.3f;
    float moonlight = 0.06f;
    int fallingCount = 100;
    std::vector<GroveLamp> lamps;  // the world's lamps, then the class's
    GroveExtraUniforms extra{};
};

namespace GroveFrame {

// Wind factor at the scene clock: m (0.34 + 0.18 sin(0.11 t) + 0.12 sin(0.31 t + 1.7)) with m 0.3
// under reduce motion, else 1.
float windStrength(double clock, bool reduceMotion);

// The light of `sky` (after the class's sky rule) for a scene facing `values.viewAzimuth`.
GroveLight light(const GroveSceneValues& values, const SkyState& sky, float moonlight);

// The camera of a view: the class's rest pose swayed slowly by the clock (a quarter as much under
// reduce motion), moved by the view's parallax, and for displays after the first turned about the
// eye by the class's yaw step, one way for odd displays and the other for even ones.
CameraPose cameraPose(const GroveSceneValues& values, double clock, bool reduceMotion,
                      int displayIndex, float2 parallax);

// The orthographic sun-shadow matrix of the class's shadow box for a light toward `direction`:
// the map's depth is 0 at distance 2 from the light's eye and 1 at 2h + 50.
float4x4 shadowMatrix(const GroveSceneValues& values, float3 direction);

// Lamp slot `index` (0...3): the lamp's position and its colour flickering by 3 % (steady under
// reduce motion); past the list, a lamp far below the world (0, -100, 0, 0.1) that is black.
std::pair<float4, float4> lamp(int index, std::span<const GroveLamp> lamps, double clock,
                               bool reduceMotion);

// The record of a pass of width x height pixels seen from `pose`; `mirror` reflects the world in
// the plane y = 0.
GroveUniforms makeUniforms(const GroveSceneValues& values, const GroveFrameLook& look, int width,
                           int height, bool mirror, const CameraPose& pose);

// The camera's bearing atan2(forward.x, -forward.z), the one the leaf sectors are sorted by.
float bearing(const CameraPose& pose);

// The shadow map is redrawn on the first tick and whenever the light has moved by this much (a
// distance between unit vectors) since it was last drawn.
inline constexpr float shadowMove = 0.0035f;
bool shadowDue(const std::optional<float3>& drawnFor, float3 direction);

}  // namespace GroveFrame

}  // namespace quill
