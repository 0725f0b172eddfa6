/*
 * Moves the castle scene's clock and fireworks forward and turns the result into per-frame GPU
 * records. update and advance both refresh the sky and options first, drive the scheduler through
 * step, and end with prepareShells, so after either call shells and flashes describe the clock
 * just reached. uniforms only reads this state and the camera pose at that clock.
 */
#include "scenes/castle/CastleSceneState.h"

#include <algorithm>
#include <cmath>

#include "core/Camera.h"

namespace quill {

void CastleSceneState::readOptions(const SceneOptionValues& options) {
    const auto fireworks = options["fireworks"];
    pace = fireworks == "often" ? FireworkPace::often
           : fireworks == "off" ? FireworkPace::off
                                : FireworkPace::sometimes;
    skyMode = options["sky"].value_or("clock");
}

void CastleSceneState::step(FireworkPace stepPace, bool lowPower) {
    scheduler.update(clock, stepPace, lowPower);
}

void CastleSceneState::update(double dt, const SkyState& frameSky, const SceneOptionValues& options,
                              bool reduceMotion, bool lowPower) {
    sky = frameSky;
    readOptions(options);
    clock += dt;
    // Reduce motion swaps in off for this tick only; pace keeps the option's value.
    step(reduceMotion ? FireworkPace::off : pace, lowPower);
    prepareShells();
}

void CastleSceneState::advance(const SkyState& frameSky, const SceneOptionValues& options,
                               double seconds) {
    sky = frameSky;
    readOptions(options);
    // Each pass adds at most a quarter second: 1.1 seconds gives four steps of 0.25 and then about
    // 0.1. Zero or negative seconds runs no step but still rebuilds the shells.
    for (double left = seconds; left > 0; left -= 0.25) {
        clock += std::min(left, 0.25);
        step(pace, false);
    }
    prepareShells();
}

void CastleSceneState::prepareShells() {
    const std::vector<Shell> active = scheduler.active(clock);
    shells.clear();
    starInstances = 0;
    // Shells past maxShells are dropped and their stars not counted. Each record's first star is
    // the running total, so star counts 30 and 50 give first stars 0 and 30 and 80 instances.
    for (std::size_t i = 0; i < active.size() && i < static_cast<std::size_t>(maxShells); ++i) {
        shells.push_back(ShellGPU::make(active[i], clock, starInstances));
        starInstances += active[i].starCount;
    }
    // Burst lights are picked from every active shell, including those beyond maxShells.
    flashes = FireworkMath::lights(active, clock, burstLightLimit);
}

float CastleSceneState::skyFactor() const {
    if (skyMode == "twilight") return 1;
    if (skyMode == "night") return 0;
    // Before the curve, elevation -19 gives 0, -11 gives 0.5 and -3 gives 1.
    return smoothCurve(saturate((sky.sunElevation + 19) / 16));
}

CastleUniforms CastleSceneState::uniforms(int display, float2 parallax, float pixelScale, int width,
                                          int height, bool mirror, int lanternCount) const {
    const float sf = skyFactor();
    const CameraLens lens{CastleUniforms::fovY, CastleUniforms::nearZ, CastleUniforms::farZ};
    const CameraPass pass{.pose = camera.pose(clock, display, parallax),
                          .width = width,
                          .height = height,
                          .clock = clock,
                          .clockWrap = CastleUniforms::timeWrap,
                          .mirror = mirror ? CameraMirror::reflectedEye : CameraMirror::none};
    CastleUniforms u;
    CastleUniforms::cameraSlots.place(CameraBlock::make(lens, pass), u);
    u.moon = float4(CastleUniforms::moonDirection, sky.moonPhase);
    // Illumination is floored at 0.08, so m runs from 0.402 at new moon to 1 at full.
    const float m = 0.35f + 0.65f * std::max(sky.moonIllumination, 0.08f);
    u.moonlight = float4(float3(0.42f, 0.5f, 0.68f) * 0.55f * m, sf);
    // Star visibility falls from 1 at night to 0.2 at full twilight; the horizon's mist falls from
    // 0.7 to 0.35.
    u.zenith = float4(mix(float3(0.0011f, 0.0021f, 0.007f), float3(0.0075f, 0.021f, 0.072f), sf),
                      1 - 0.8f * sf);
    u.horizon = float4(mix(float3(0.0075f, 0.0105f, 0.022f), float3(0.085f, 0.075f, 0.13f), sf),
                       0.35f * (2 - sf));
    u.glowDirection = float4(CastleUniforms::twilightDirection, 0);
    // The view looks south: the sun rises on the left and sets on the right. A sky the options
    // fix keeps its sun out of sight, whatever the hour.
    const bool fixedSky = skyMode == "twilight" || skyMode == "night";
    u.fog = float4(fixedSky ? float3(0, -1, 0) : sky.sunVector(180), 0.0065f);
    for (std::size_t i = 0; i < 3; ++i) {
        const bool lit = i < flashes.size();
        u.burstPosition[i] = float4(lit ? flashes[i].position : float3(0, -1000, 0), 0);
        u.burstColor[i] = float4(lit ? flashes[i].color : float3(0), 0);
    }
    // Exposure, 2.2 at night down to 1.7 at twilight, is written after the camera rows are placed,
    // since forward is one of them.
    u.forward.w = 2.2f - 0.5f * sf;
    u.misc = float4(mirror ? 1.0f : 0.0f, 0.4f, pixelScale, static_cast<float>(lanternCount));
    return u;
}

}  // namespace quill
