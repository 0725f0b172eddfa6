/*
 * Implements the GPU-free rules the shader base calls each frame. It flattens the kept state and a
 * view's copied fields into the 192-byte uniform record, trims the scene's extra data for buffer
 * 2, sizes each view's layer and decides when that layer is redrawn. ShaderLayerClock is the only
 * stateful piece: next both answers and records the redraw time, so its result must be acted on.
 */
#include "scenes/shader/ShaderSceneRules.h"

#include <algorithm>
#include <cmath>

namespace quill {

float ShaderView::aspect() const {
    // max(height, 1) keeps a zero-height view from dividing by zero: 1920 x 0 gives 1920.
    return static_cast<float>(width) / static_cast<float>(std::max(height, 1));
}

std::optional<float2> ShaderView::livePointer() const {
    if (reactsToPointer && pointerActive) return pointer;
    return std::nullopt;
}

ShaderSceneState::ShaderSceneState(Date now, const TimeZone& zone)
    : sky(SkyClock::state(12.0f, now, std::nullopt, zone)) {}

std::string ShaderSceneState::option(std::string_view key, std::string_view fallback) const {
    return options[key].value_or(std::string(fallback));
}

AdvancePlan advancePlan(double seconds) {
    // 0.25 s gives int(2.5) = 2 steps of 0.125 s; any jump under 0.1 s, or zero, becomes a single
    // step of the whole length.
    const int count = std::max(1, static_cast<int>(seconds / 0.1));
    return {count, seconds / count};
}

ShaderSceneUniformsGPU makeUniforms(const ShaderSceneState& state, const ShaderView& view,
                                    int width, int height, float facingAzimuth, ShaderPassKind kind,
                                    std::span<const float4> parameters) {
    const SkyState& sky = state.sky;
    const WeatherState& weather = state.weather ? *state.weather : WeatherState::pleasant();
    const float w = static_cast<float>(width), h = static_cast<float>(height);
    const float2 pointer = view.livePointer().value_or(float2(ShaderSceneUniformsGPU::noPointer));

    ShaderSceneUniformsGPU u;
    u.viewSize = {w, h, 1.0f / static_cast<float>(std::max(width, 1)),
                  1.0f / static_cast<float>(std::max(height, 1))};
    // The double clock is wrapped before narrowing to float, so the shader's hour-long value keeps
    // a resolution near a quarter millisecond.
    u.time = {static_cast<float>(std::fmod(state.clock, 3600.0)), state.dt,
              static_cast<float>(std::fmod(state.clock, 86400.0)),
              static_cast<float>(view.displayIndex)};
    u.light = {sky.hour, sky.daylight(), sky.sunElevation, sky.moonIllumination};
    u.sunDirection = float4(sky.sunVector(facingAzimuth), sky.moonPhase);
    // The w lane carries the pass kind as 0, 1 or 2.
    u.moonDirection = float4(sky.moonVector(facingAzimuth), static_cast<float>(kind));
    u.parallaxAndPointer = {view.parallax.x, view.parallax.y, pointer.x, pointer.y};
    const float day = static_cast<float>(sky.dayOfYear);
    // Day 1 gives 0 and day 366 gives 1.
    u.dayAndPlace = {day, (day - 1.0f) / 365.0f, static_cast<float>(sky.latitude),
                     static_cast<float>(sky.longitude)};
    u.weatherValues = {weather.cloudCover, weather.precipitation, weather.fog, weather.windSpeed};
    // At most four vectors are copied; any further ones are dropped.
    std::copy_n(parameters.begin(), std::min<std::size_t>(parameters.size(), 4), u.sceneParameters);
    return u;
}

std::span<const float4> boundExtraData(std::span<const float4> extra) {
    // Static storage keeps the returned span valid after return, so an empty result still binds
    // one zero vector.
    static constexpr float4 zero[1] = {};
    if (extra.empty()) return zero;
    return extra.first(std::min(extra.size(), maxExtraVectors));
}

int2 layerSize(float scale, int width, int height) {
    // Scale 0.5 of 1920 x 1080 gives 960 x 540; scale 0.01 of 600 gives 6, raised to 8.
    return {std::max(8, static_cast<int>(scale * static_cast<float>(width))),
            std::max(8, static_cast<int>(scale * static_cast<float>(height)))};
}

std::optional<ShaderLayerClock::Redraw> ShaderLayerClock::next(double now, double frameDt,
                                                               double interval, bool hasPrevious) {
    if (drawnAt_) {
        const double t = *drawnAt_;
        // With interval 1 s and a drawing at 10.0, now 10.9 waits and 10.95 redraws. A clock that
        // has gone back (t > now) redraws, and a frame repeating the same clock with dt 0 never
        // redraws, even with interval 0.
        if ((t <= now && now - t < 0.95 * interval) || (t == now && frameDt == 0))
            return std::nullopt;
    }
    // After a reset, or when the last drawing is 0.5 s or more old, the pass draws without its
    // previous texture.
    const bool previousBound =
        hasPrevious && drawnAt_ && frameDt > 0 && *drawnAt_ <= now && now - *drawnAt_ < 0.5;
    drawnAt_ = now;
    return Redraw{previousBound};
}

}  // namespace quill
