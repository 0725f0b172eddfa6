#include "scenes/shader/KoiPondModel.h"

#include <cmath>

namespace quill {

KoiSeason KoiPondModel::season(const ShaderSceneState& state) {
    return KoiSeasons::resolve(state.option("season", "date"), state.sky.dayOfYear, state.sky.latitude);
}

float KoiPondModel::rainLevel(const ShaderSceneState& state) {
    if (state.option("rain", "weather") != "weather" || !state.weather) return 0.0f;
    const WeatherCondition condition = state.weather->condition;
    if (condition != WeatherCondition::rain && condition != WeatherCondition::thunder) return 0.0f;
    return 0.3f + 0.7f * state.weather->precipitation;
}

void KoiPondModel::prepareFrame(const ShaderSceneState& state) {
    if (food_ && (!display0DrawnAt_ || state.clock - *display0DrawnAt_ >= foodLife)) food_.reset();

    const float rain = rainLevel(state) * (state.reduceMotion ? 0.3f : 1.0f);
    const float calm = season(state) == KoiSeason::winter ? 1.0f : 0.0f;
    pond_.step(state.dt, food_, rain, calm);

    if (!food_ || !(state.dt > 0)) {
        lastFoodRipple_.reset();
    } else if (!lastFoodRipple_ || distance(*lastFoodRipple_, *food_) > 0.12f) {
        pond_.addRipple(*food_, 0.5f);
        lastFoodRipple_ = food_;
    }
}

std::vector<float4> KoiPondModel::parameters(const ShaderSceneState& state, const ShaderView& view) {
    if (view.displayIndex == 0) {
        const std::optional<float2> pointer = view.livePointer();
        food_ = pointer ? std::optional(float2(pointer->x * view.aspect(), pointer->y)) : std::nullopt;
        display0DrawnAt_ = state.clock;
    }
    return {{static_cast<float>(season(state)), rainLevel(state), view.displayIndex % 2 != 0 ? 1.0f : 0.0f,
             static_cast<float>(std::fmod(pond_.time(), 3600.0))}};
}

const std::vector<float4>& KoiPondModel::extraData(const ShaderSceneState& state, const ShaderView& view) {
    const float t = static_cast<float>(std::fmod(state.clock, 3600.0));
    const float aspect = view.aspect();
    const KoiSeason now = season(state);

    data_.clear();
    data_.push_back({static_cast<float>(pond_.fish().size()), static_cast<float>(pond_.ripples().size()), 0, 0});

    for (const Koi& koi : pond_.fish()) {
        data_.push_back({koi.length, static_cast<float>(koi.pattern), koi.wag, koi.depth});
        float2 waved[Koi::spinePoints];
        std::copy(std::begin(koi.spine), std::end(koi.spine), waved);
        for (int k = 2; k < Koi::spinePoints; ++k) {
            const float2 u = normalize(koi.spine[k - 1] - koi.spine[k] + float2(0.00001f, 0.00001f));
            const float reach = static_cast<float>(k) / 7.0f;
            waved[k] = koi.spine[k] + float2(-u.y, u.x) * std::sin(koi.wag - 0.9f * static_cast<float>(k)) *
                                          koi.length * 0.07f * (reach * reach);
        }
        for (int k = 0; k < Koi::spinePoints; k += 2) data_.push_back({waved[k].x, waved[k].y, waved[k + 1].x, waved[k + 1].y});
    }

    for (const Ripple& r : pond_.ripples())
        data_.push_back({r.position.x, r.position.y, static_cast<float>(pond_.time() - r.born), r.strength});

    const int pads = now == KoiSeason::winter ? 7 : 14;
    for (int i = 0; i < pads; ++i) {
        const float3 c = KoiPondLayout::padSeeds(i);
        const float a = std::sin(0.05f * t + 30.0f * c.x);
        const float b = std::cos(0.04f * t + 30.0f * c.y);
        const float w = std::sin(0.03f * t + 10.0f * c.z);
        const float2 base = c.z < 0.45f
                                ? float2(aspect * (1.9f * c.x - 0.95f), 1.9f * c.y - 0.95f)
                                : float2(0.55f * aspect + 1.2f * (c.x - 0.5f), 0.45f + 0.8f * (c.y - 0.5f));
        data_.push_back({base.x + 0.03f * a, base.y + 0.03f * b, 0.07f + 0.09f * c.z, 6.28f * c.x + 0.1f * w});
    }
    data_[0].z = static_cast<float>(pads);

    if (now == KoiSeason::autumn) {
        const float span = 2.2f * aspect;
        for (int i = 100; i <= 106; ++i) {
            const float3 c = KoiPondLayout::padSeeds(i);
            float x = std::fmod(span * c.x + (0.003f * c.z + 0.004f) * t, span) - 1.1f * aspect;
            if (x > 1.1f * aspect) x -= span;
            const float y = 1.7f * c.y - 0.85f + 0.04f * std::sin(0.03f * t + 20.0f * c.z);
            const float angle = 6.28f * c.z + (c.x - 0.5f) * 0.015f * t;
            data_.push_back({x, y, angle, 0.05f + 0.04f * c.z});
            data_.push_back({c.y, c.x, c.z, 0});
        }
        data_[0].w = 7;
    }
    return data_;
}

}  // namespace quill
