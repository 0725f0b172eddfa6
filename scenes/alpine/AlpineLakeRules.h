#pragma once
// What the Alpine Lake renderer decides without a GPU: the records its shaders read (tree
// instances, the uniform block, the bake's region bytes), the ground height on the baked maps,
// and the per-frame state (clock, weather look and light, cloud drift, lightning, and when the
// panorama and the sun's shadow map are due).

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/AlpineLight.h"
#include "core/AlpineWeatherLook.h"
#include "core/Camera.h"
#include "core/Math.h"
#include "core/SeededRandom.h"
#include "core/Settings.h"
#include "core/SkyClock.h"
#include "core/Weather.h"
#include "engine/CameraBlock.h"
#include "scenes/alpine/AlpineForest.h"
#include "scenes/alpine/AlpineTerrain.h"

namespace quill {

// One spruce instance.
struct AlpineTreeGPU {
    float4 position;  // foot x, y, z; tree height in metres
    float4 params;    // crown width in metres, tint 0...1, sway phase 0...6.28, 0

    static AlpineTreeGPU of(const AlpineForest::Tree& tree);
};
static_assert(sizeof(AlpineTreeGPU) == 32);

// The bytes of one height-map bake: origin x, origin z, size, texels.
struct AlpineBakeRegion {
    float originX = 0, originZ = 0, size = 0, texels = 0;
    static AlpineBakeRegion of(const AlpineTerrain::MapRegion& region);
};
static_assert(sizeof(AlpineBakeRegion) == 16);

// A terrain grid vertex is its horizontal position.
static_assert(sizeof(float2) == 8);

// The uniform block of every pass: twenty float4 rows.
struct AlpineUniforms {
    float4x4 viewProjection;
    float4 eyeTime;    // camera position (y negated in the mirror pass), clock modulo 3600
    float4 sunDir;     // toward the sun; sunVisible
    float4 sunColor;   // sun light; day
    float4 moonDir;    // toward the moon; illumination
    float4 moonColor;  // moon light; phase
    float4 ambient;    // ambient light; exposure
    float4 clouds;     // cover, darkness, rain, snow
    float4 weather;    // fog, wind, snow line, wetness
    float4 wind;       // wind direction x, z; flash squared; star visibility
    float4 target;     // width, height, 1 / width, 1 / height
    float4 right;      // camera right; aspect x tan(fovY / 2)
    float4 up;         // camera up; tan(fovY / 2)
    float4 forward;    // camera forward; cloud offset across the wind
    float4 flags;      // mirror, pixel scale, shadow valid, cloud offset along the wind (reduced)
    float4 nearMap;    // origin x, origin z, size, texels
    float4 farMap;

    // Where the record keeps the camera.
    static constexpr CameraSlots<AlpineUniforms> cameraSlots{
        &AlpineUniforms::viewProjection, &AlpineUniforms::eyeTime, &AlpineUniforms::target,
        &AlpineUniforms::right,          &AlpineUniforms::up,      &AlpineUniforms::forward};
};
static_assert(sizeof(AlpineUniforms) == 320);
static_assert(offsetof(AlpineUniforms, eyeTime) == 64 && offsetof(AlpineUniforms, flags) == 272 &&
              offsetof(AlpineUniforms, farMap) == 304);

namespace AlpineLake {

inline constexpr float fovY = 0.7679449f;
inline constexpr float nearPlane = 0.5f;
inline constexpr float farPlane = 40000;
// The cloud pattern repeats every this many metres along the wind; the drift the shaders see is
// reduced by it, so that it keeps its precision however long the scene runs.
inline constexpr double cloudPeriod = 38400;
// The cloud pattern turns with the wind about this point of the cloud layer (2400 m up), seen
// 20 degrees above the horizon straight ahead of the main display (metres from the eye, x and
// z): the clouds in sight keep their place while the wind turns, where a turn about the zenith
// would swing them sideways by kilometres.
inline constexpr float2 cloudAnchor{0, -6594};
// Rain and snow fill a box this many metres wide and deep that repeats around the camera: their
// drift with the wind is sent reduced by it (x and z), so the drops never jump.
inline constexpr double precipitationBox = 44;
// Reflection passes draw at most this many trees (the nearest: the list is sorted).
inline constexpr int mirrorTrees = 3500;

// Instances of the rain or snow draw for a look: none below 0.02, snowflakes (5000 at full
// strength) when snow outweighs rain, rain streaks (7000) otherwise.
int precipitationCount(const AlpineWeatherLook& look);

// Direction toward a body in scene space from its azimuth and elevation, degrees.
float3 skyDirection(float azimuth, float elevation);

// The horizontal direction the wind of a look blows toward in scene space (x, z), unit length.
float2 windDirection(const AlpineWeatherLook& look);

}  // namespace AlpineLake

// The ground the terrain shader draws: the baked near map (row-major texels, bilinear), and
// outside its square the far map. Points beyond the far map take its nearest edge.
class AlpineHeights {
public:
    AlpineHeights() = default;
    AlpineHeights(std::vector<float> near, std::vector<float> far)
        : near_(std::move(near)), far_(std::move(far)) {}

    float operator()(float x, float z) const;

    // Bilinear lookup in one map (indices clamped to its texels).
    static float sample(const std::vector<float>& texels, const AlpineTerrain::MapRegion& region,
                        float x, float z);
    // Whether (x, z) lies on the near map's square (edges included).
    static bool onNearMap(float x, float z);

    const std::vector<float>& near() const { return near_; }
    const std::vector<float>& far() const { return far_; }

private:
    std::vector<float> near_, far_;
};

// What one frame gives the state.
struct AlpineFrameInput {
    double dt = 0;
    SkyState sky;
    std::optional<WeatherState> weather;
    std::string option = "live";  // the "weather" option
    bool reduceMotion = false;
};

// The renderer's state between frames.
class AlpineLakeState {
public:
    AlpineLakeState();
    // The state the scene starts in, with the sky it shows until the first update.
    explicit AlpineLakeState(const SkyState& sky);

    void update(const AlpineFrameInput& frame);
    // Settles the look at once and jumps the clock (the clouds drift 8 m a second meanwhile).
    void advance(const AlpineFrameInput& frame, double seconds);

    // Whether the panorama is due for sun direction `sun`: four times a second, whenever the sun
    // has moved, and at once after an advance or a new option.
    bool panoramaDue(float3 sun) const;
    // Whether the sun's shadow map is due: never while the sun is 3 degrees or more below the
    // horizon, then whenever it has moved since the map was drawn.
    bool shadowDue(float3 sun) const;
    // A pass counts as drawn only once it is encoded: a frame whose pass could not be encoded
    // leaves it due for the next.
    void panoramaDrawn(float3 sun);
    void shadowDrawn(float3 sun);

    AlpineUniforms uniforms(int width, int height, bool mirror, const CameraPose& pose,
                            float pixelScale) const;
    // The rain's or snow's drift with the wind, metres in x and z, each reduced by the box.
    float4 precipitationDrift() const;

    double clock = 0;
    SkyState sky;
    AlpineWeatherLook look;
    AlpineWeatherLook target;
    AlpineLight light;
    double cloudDrift = 0;                          // metres, accumulated in double
    double precipitationX = 0, precipitationZ = 0;  // metres, reduced by the box as they grow
    double lastPanorama = -1;
    std::optional<float3> panoramaSun;
    std::optional<float3> shadowSun;
    bool shadowValid = false;
    float flash = 0;
    double nextFlash = 8;
    SeededRandom rng{4242};
    bool firstUpdate = true;
    std::string lastOption = "live";

private:
    void driftPrecipitation(double seconds);
};

}  // namespace quill
