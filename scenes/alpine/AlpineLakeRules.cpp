/*
 * Maps forest trees and baked-map regions to GPU records, derives the weather helpers
 * (precipitation count, sky and wind directions), and samples heights from the near and far baked
 * maps. AlpineLakeState carries the state from frame to frame. Each update sets the target look,
 * then jumps or blends to it, recomputes the light, and advances the cloud drift, the
 * precipitation drift and the lightning timer. uniforms packs that state for the shaders. The
 * panorama and shadow pairs expect the caller to ask whether a redraw is due and then report what
 * it drew.
 */
#include "scenes/alpine/AlpineLakeRules.h"

#include <algorithm>
#include <cmath>

#include "scenes/alpine/AlpineCamera.h"

namespace quill {

// position.w carries the height and params.x the crown width; AlpineCull::sphere reads these
// lanes.
AlpineTreeGPU AlpineTreeGPU::of(const AlpineForest::Tree& tree) {
    return {float4(tree.position, tree.height), float4(tree.width, tree.tint, tree.phase, 0)};
}

AlpineBakeRegion AlpineBakeRegion::of(const AlpineTerrain::MapRegion& region) {
    return {region.origin.x, region.origin.y, region.size, static_cast<float>(region.texels)};
}

namespace AlpineLake {

int precipitationCount(const AlpineWeatherLook& look) {
    const float m = std::max(look.rain, look.snow);
    if (!(m > 0.02f)) return 0;
    return static_cast<int>(m * (look.rain < look.snow ? 5000.0f : 7000.0f));
}

float3 skyDirection(float azimuth, float elevation) {
    return SkyState::vector(azimuth, elevation, AlpineCamera::facing);
}

float2 windDirection(const AlpineWeatherLook& look) {
    // Adding 180 turns the heading the wind comes from into the one it blows toward, and
    // subtracting facing makes it relative to the scene's -z. For example, windFrom 140 gives phi
    // 0 and the direction (0, -1).
    const float phi = (look.windFrom + 180 - AlpineCamera::facing) * (floatPi / 180);
    return normalize(float2(std::sin(phi) + 0.00001f, 0.00001f - std::cos(phi)));
}

}  // namespace AlpineLake

// ---- Heights -----------------------------------------------------------------------------------

float AlpineHeights::sample(const std::vector<float>& texels,
                            const AlpineTerrain::MapRegion& region, float x, float z) {
    // An empty region or too few texels yields height 0.
    const int n = region.texels;
    if (n <= 0 || texels.size() < static_cast<std::size_t>(n) * static_cast<std::size_t>(n))
        return 0;
    // Texel centres sit at half-integers: with n = 4, size 100 and origin 0, x = 12.5 gives u = 0,
    // exactly texel 0's centre.
    const float u = (x - region.origin.x) / region.size * static_cast<float>(n) - 0.5f;
    const float v = (z - region.origin.y) / region.size * static_cast<float>(n) - 0.5f;
    // Far outside the map the lookup lands on an edge texel (and so does a point that is not a
    // number), so the texel index always fits an int.
    auto bounded = [n](float t) {
        return std::isfinite(t) ? std::clamp(t, -1.0f, static_cast<float>(n)) : -1.0f;
    };
    const float cu = bounded(u), cv = bounded(v);
    const float fu = std::floor(cu), fv = std::floor(cv);
    const int i = static_cast<int>(fu), j = static_cast<int>(fv);
    const float wu = cu - fu, wv = cv - fv;
    auto at = [&](int a, int b) {
        // Neighbours are clamped into the map so that the edge texels repeat; at u = -1, i is -1
        // and wu is 0, which reads texel 0.
        a = std::clamp(a, 0, n - 1);
        b = std::clamp(b, 0, n - 1);
        return texels[static_cast<std::size_t>(n) * static_cast<std::size_t>(b) +
                      static_cast<std::size_t>(a)];
    };
    const float top = at(i, j) + (at(i + 1, j) - at(i, j)) * wu;
    const float bottom = at(i, j + 1) + (at(i + 1, j + 1) - at(i, j + 1)) * wu;
    return top + (bottom - top) * wv;
}

// The bounds are inclusive, so a point on the near map's edge is sampled from the near map.
bool AlpineHeights::onNearMap(float x, float z) {
    const auto& m = AlpineTerrain::nearMap;
    return x >= m.origin.x && x <= m.origin.x + m.size && z >= m.origin.y &&
           z <= m.origin.y + m.size;
}

float AlpineHeights::operator()(float x, float z) const {
    return onNearMap(x, z) ? sample(near_, AlpineTerrain::nearMap, x, z)
                           : sample(far_, AlpineTerrain::farMap, x, z);
}

// ---- Per frame ---------------------------------------------------------------------------------

namespace {

float smooth(float x) { return x * x * (3 - 2 * x); }

// Splits days 0 to 365 into months 1 to 12: day 0 gives 1 and day 365 gives 12 * 365 / 366 = 11,
// so month 12. Negative days clamp to month 1 and days past 365 to 12.
int monthOf(const SkyState& sky) { return std::min(12 * std::max(sky.dayOfYear, 0) / 366, 11) + 1; }

// `x` reduced into [0, period).
double reduced(double x, double period) {
    // fmod keeps the sign of x, so a negative remainder is shifted up: -1 in period 10 gives 9.
    const double r = std::fmod(x, period);
    return r < 0 ? r + period : r;
}

}  // namespace

AlpineLakeState::AlpineLakeState() : AlpineLakeState(SkyState{}) {}

AlpineLakeState::AlpineLakeState(const SkyState& sky_)
    : sky(sky_),
      look(AlpineWeatherLook::from(WeatherState::pleasant(), 10)),
      target(look),
      light(AlpineLight::compute(sky, look)) {}

// sky is stored before the target look is taken, because monthOf reads it.
void AlpineLakeState::update(const AlpineFrameInput& frame) {
    sky = frame.sky;
    clock += frame.dt;
    target = AlpineWeatherLook::forOption(frame.option, frame.weather, monthOf(sky));
    // Resetting lastPanorama to -1 makes panoramaDue true on the next check.
    if (firstUpdate || (frame.dt == 0 && clock < 1) || frame.option != lastOption) {
        // A new option shows at once; live weather blends in over about 45 seconds.
        look = target;
        firstUpdate = false;
        lastOption = frame.option;
        lastPanorama = -1;
    } else {
        // Each frame moves look toward target with dt / 45 as the step, for example 1/2700 at 60
        // frames per second.
        look = look.moved(target, static_cast<float>(frame.dt) / 45);
    }
    light = AlpineLight::compute(sky, look);
    // Drift grows by wind * 40 + 6 per second, for example 26 per second at wind 0.5.
    cloudDrift += (static_cast<double>(look.wind) * 40 + 6) * frame.dt;
    driftPrecipitation(frame.dt);

    if (look.lightning > 0.5f && !frame.reduceMotion && clock >= nextFlash) {
        // The top 24 bits scaled by 2^-24 give u in [0, 1), so the next flash falls 9 to 30
        // seconds later.
        const double u = static_cast<double>(rng.next() >> 40) * 0x1p-24;
        nextFlash = clock + 9 + 21 * u;
        flash = 1;
    }
    // A flash fades out over about a third of a second; uniforms sends its square.
    flash = std::max(flash - 3 * static_cast<float>(frame.dt), 0.0f);
}

// Forcing firstUpdate makes the look jump to its target. The skipped seconds then move the clock,
// the clouds (at a flat 8 per second rather than the wind's rate) and the precipitation.
void AlpineLakeState::advance(const AlpineFrameInput& frame, double seconds) {
    firstUpdate = true;
    update(frame);
    clock += seconds;
    cloudDrift += 8 * seconds;
    driftPrecipitation(seconds);
    lastPanorama = -1;
}

void AlpineLakeState::driftPrecipitation(double seconds) {
    // Snow drifts at 3 m/s in a full wind, rain at 6, as the shader draws them.
    const float2 w = AlpineLake::windDirection(look);
    // Snow is chosen when rain < snow; the offsets stay wrapped into [0, precipitationBox) in
    // double.
    const double speed = static_cast<double>(look.wind) * (look.rain < look.snow ? 3 : 6) * seconds;
    precipitationX =
        reduced(precipitationX + static_cast<double>(w.x) * speed, AlpineLake::precipitationBox);
    precipitationZ =
        reduced(precipitationZ + static_cast<double>(w.y) * speed, AlpineLake::precipitationBox);
}

float4 AlpineLakeState::precipitationDrift() const {
    return {static_cast<float>(precipitationX), static_cast<float>(precipitationZ), 0, 0};
}

bool AlpineLakeState::panoramaDue(float3 sun) const {
    // Due when nothing has been drawn yet, a quarter second has passed, the clock went backwards,
    // or the sun moved more than 0.002.
    return lastPanorama < 0 || clock - lastPanorama >= 0.25 || clock < lastPanorama ||
           !panoramaSun || length(sun - *panoramaSun) > 0.002f;
}

void AlpineLakeState::panoramaDrawn(float3 sun) {
    lastPanorama = clock;
    panoramaSun = sun;
}

bool AlpineLakeState::shadowDue(float3 sun) const {
    // With the sun at or below -3 degrees (or NaN) no shadow is due; otherwise only sun movement
    // triggers one, never elapsed time.
    if (!(sky.sunElevation > -3)) return false;
    return !shadowSun || length(sun - *shadowSun) > 0.004f;
}

void AlpineLakeState::shadowDrawn(float3 sun) {
    // shadowValid stays set once any shadow is drawn and reaches the shaders as flags.z.
    shadowSun = sun;
    shadowValid = true;
}

AlpineUniforms AlpineLakeState::uniforms(int width, int height, bool mirror, const CameraPose& pose,
                                         float pixelScale) const {
    // 0 at -10 degrees of sun elevation and 1 at +8; -1 degree gives 0.5, which smooth leaves at
    // 0.5.
    const float day = smooth(std::clamp((sky.sunElevation + 10) / 18, 0.0f, 1.0f));
    const float2 windDir = AlpineLake::windDirection(look);
    auto region = [](const AlpineTerrain::MapRegion& m) {
        return float4(m.origin.x, m.origin.y, m.size, static_cast<float>(m.texels));
    };

    const CameraLens lens{AlpineLake::fovY, AlpineLake::nearPlane, AlpineLake::farPlane};
    const CameraPass pass{.pose = pose,
                          .width = width,
                          .height = height,
                          .clock = clock,
                          .mirror = mirror ? CameraMirror::reflectedEye : CameraMirror::none};
    AlpineUniforms u;
    AlpineUniforms::cameraSlots.place(CameraBlock::make(lens, pass), u);
    u.sunDir = float4(AlpineLake::skyDirection(sky.sunAzimuth, sky.sunElevation), light.sunVisible);
    u.sunColor = float4(light.sun, day);
    u.moonDir =
        float4(AlpineLake::skyDirection(sky.moonAzimuth, sky.moonElevation), sky.moonIllumination);
    u.moonColor = float4(light.moon, sky.moonPhase);
    u.ambient = float4(light.ambient, light.exposure);
    u.clouds = float4(look.cloudCover, look.cloudDarkness, look.rain, look.snow);
    u.weather = float4(look.fog, look.wind, look.snowLine, look.wetness);
    u.wind = float4(windDir.x, windDir.y, flash * flash, (1 - 0.9f * look.cloudCover) * (1 - day));
    // The cloud pattern's offsets along and across the wind: the drift, and the anchor's place
    // in the wind's frame, so that the pattern turns about the anchor.
    const float2 anchor = AlpineLake::cloudAnchor;
    const double along = cloudDrift + static_cast<double>(dot(anchor, windDir));
    u.forward.w = dot(anchor, float2(-windDir.y, windDir.x));
    // AlpineCull reads flags.x > 0.5 as the mirror. The cloud offset is reduced in double before
    // it is narrowed to float, so a large drift keeps its precision.
    u.flags = float4(mirror ? 1.0f : 0.0f, pixelScale, shadowValid ? 1.0f : 0.0f,
                     static_cast<float>(reduced(along, AlpineLake::cloudPeriod)));
    u.nearMap = region(AlpineTerrain::nearMap);
    u.farMap = region(AlpineTerrain::farMap);
    return u;
}

}  // namespace quill
