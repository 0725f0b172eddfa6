/*
 * Turns the pond simulation into what the koi shader reads, and the pointer into food for the
 * fish. Each frame, parameters() on display 0 sets food_ and stamps display0DrawnAt_.
 * prepareFrame() then drops food older than foodLife, steps the pond and rings the surface where
 * the food has moved. extraData() rebuilds data_ from the pond on every call. KoiPondFit converts
 * between view and pond coordinates, turning a quarter on portrait views. Pads and leaves hold no
 * state: each call works them out again from fixed seeds and the whole clock.
 */
#include "scenes/shader/KoiPondModel.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace quill {

namespace {

// The pads are laid out over the pond and then drawn in by this much toward the middle, so that
// the largest pad at the edge of the layout still floats clear of the shore.
constexpr float2 padSpread{0.78f, 0.8f};
// Food is kept within this half-size: inside the box the fish turn back from, so that a pointer
// over the bank draws them to the shore and not onto it.
constexpr float2 foodReach{1.2f, 0.6f};

// sin of a phase that grows with the whole clock, reduced in double before it is narrowed.
float wave(double rate, double clock, double offset) {
    // The phase rate x clock is reduced mod 2π in double before the offset is added and the sine
    // is narrowed. At clock 1e6 s and rate 0.05 the raw phase is 50000 rad, which a float could
    // not hold finely.
    return static_cast<float>(std::sin(std::fmod(rate * clock, 2 * std::numbers::pi) + offset));
}

}  // namespace

KoiPondFit KoiPondFit::of(float aspect) {
    KoiPondFit fit;
    fit.turned = aspect < 1;
    fit.scale = fit.turned ? std::min(aspect / shown.y, 1 / shown.x)
                           : std::min(aspect / shown.x, 1 / shown.y);
    return fit;
}

float2 KoiPondFit::toView(float2 pond) const {
    // When turned, pond (1, 0) goes to view (0, scale), so pond +x runs up the view. toPond below
    // undoes this exactly: (view.y, -view.x) / scale.
    return turned ? float2(-pond.y, pond.x) * scale : pond * scale;
}

float2 KoiPondFit::toPond(float2 view) const {
    return turned ? float2(view.y, -view.x) / scale : view / scale;
}

float KoiPondFit::waterDistance(float2 pond) {
    const float2 q = float2(std::fabs(pond.x), std::fabs(pond.y)) - water + float2(waterCorner);
    const float2 out(std::max(q.x, 0.0f), std::max(q.y, 0.0f));
    return length(out) + std::min(std::max(q.x, q.y), 0.0f) - waterCorner;
}

KoiSeason KoiPondModel::season(const ShaderSceneState& state) {
    return KoiSeasons::resolve(state.option("season", "date"), state.sky.dayOfYear,
                               state.sky.latitude);
}

float KoiPondModel::rainLevel(const ShaderSceneState& state) {
    // Any option value other than "weather" gives no rain even while it rains. A precipitation of
    // 0.5 gives 0.65.
    if (state.option("rain", "weather") != "weather" || !state.weather) return 0.0f;
    const WeatherCondition condition = state.weather->condition;
    if (condition != WeatherCondition::rain && condition != WeatherCondition::thunder) return 0.0f;
    return 0.3f + 0.7f * state.weather->precipitation;
}

void KoiPondModel::prepareFrame(const ShaderSceneState& state) {
    // Food is also dropped if display 0 has never drawn. Drawn at clock 10, food is gone from
    // clock 12.5 on.
    if (food_ && (!display0DrawnAt_ || state.clock - *display0DrawnAt_ >= foodLife)) food_.reset();

    // Reduce motion is applied here, since rainLevel leaves it out.
    const float rain = rainLevel(state) * (state.reduceMotion ? 0.3f : 1.0f);
    const float calm = season(state) == KoiSeason::winter ? 1.0f : 0.0f;
    pond_.step(state.dt, food_, rain, calm);

    // A paused frame (dt not above 0) or no food forgets the last ring, so the next food rings at
    // once. A pointer that moves more than 0.12 pond units leaves a trail of rings; a still
    // pointer rings once.
    if (!food_ || !(state.dt > 0)) {
        lastFoodRipple_.reset();
    } else if (!lastFoodRipple_ || distance(*lastFoodRipple_, *food_) > 0.12f) {
        pond_.addRipple(*food_, 0.5f);
        lastFoodRipple_ = food_;
    }
}

std::vector<float4> KoiPondModel::parameters(const ShaderSceneState& state,
                                             const ShaderView& view) {
    if (view.displayIndex == 0) {
        const std::optional<float2> pointer = view.livePointer();
        if (pointer) {
            // Pointer x is scaled by the aspect into view units before the fit maps it into the
            // pond. The result is clamped to foodReach.
            const float2 at = KoiPondFit::of(view.aspect())
                                  .toPond(float2(pointer->x * view.aspect(), pointer->y));
            food_ = float2(std::clamp(at.x, -foodReach.x, foodReach.x),
                           std::clamp(at.y, -foodReach.y, foodReach.y));
        } else {
            food_ = std::nullopt;
        }
        display0DrawnAt_ = state.clock;
    }
    // Pond time is wrapped at the hour so a float keeps its precision.
    return {{static_cast<float>(season(state)), rainLevel(state),
             view.displayIndex % 2 != 0 ? 1.0f : 0.0f,
             static_cast<float>(std::fmod(pond_.time(), 3600.0))}};
}

const std::vector<float4>& KoiPondModel::extraData(const ShaderSceneState& state,
                                                   const ShaderView&) {
    // The whole clock, never the hour-wrapped one: the pads bob and the leaves drift on at the
    // hour.
    const double clock = state.clock;
    const KoiSeason now = season(state);

    // Clearing keeps the vector's capacity. The header's pad and leaf counts are filled in below;
    // the leaf count stays 0 outside autumn.
    data_.clear();
    data_.push_back({static_cast<float>(pond_.fish().size()),
                     static_cast<float>(pond_.ripples().size()), 0, 0});

    for (const Koi& koi : pond_.fish()) {
        data_.push_back({koi.length, static_cast<float>(koi.pattern), koi.wag, koi.depth});
        // The head and the next point stay put. Each later point moves sideways to its segment by
        // length x 0.07 x (k/7)², its phase lagging 0.9 rad per point: the tail tip swings 0.07 x
        // length, point 2 only 0.006 x length. The tiny offset keeps normalize off a zero vector
        // when two points meet.
        float2 waved[Koi::spinePoints];
        std::copy(std::begin(koi.spine), std::end(koi.spine), waved);
        for (int k = 2; k < Koi::spinePoints; ++k) {
            const float2 u =
                normalize(koi.spine[k - 1] - koi.spine[k] + float2(0.00001f, 0.00001f));
            const float reach = static_cast<float>(k) / 7.0f;
            waved[k] = koi.spine[k] + float2(-u.y, u.x) *
                                          std::sin(koi.wag - 0.9f * static_cast<float>(k)) *
                                          koi.length * 0.07f * (reach * reach);
        }
        // Packs points (0,1), (2,3), (4,5), (6,7) as four vectors.
        for (int k = 0; k < Koi::spinePoints; k += 2)
            data_.push_back({waved[k].x, waved[k].y, waved[k + 1].x, waved[k + 1].y});
    }

    for (const Ripple& r : pond_.ripples())
        data_.push_back(
            {r.position.x, r.position.y, static_cast<float>(pond_.time() - r.born), r.strength});

    // Winter keeps pads 0 to 6 with their same seeds, so its pads sit where the first seven of the
    // other seasons do.
    const int pads = now == KoiSeason::winter ? 7 : 14;
    for (int i = 0; i < pads; ++i) {
        const float3 c = KoiPondLayout::padSeeds(i);
        const float a = wave(0.05, clock, 30.0 * c.x);
        const float b = wave(0.04, clock, 30.0 * c.y + std::numbers::pi / 2);  // a cosine
        const float w = wave(0.03, clock, 10.0 * c.z);
        // Seeds with c.z under 0.45 strew a pad across ±0.95 of the pond. Others join the
        // upper-right cluster about (0.55 x halfWidth, 0.45), and being larger (radius 0.07 + 0.09
        // x c.z) they make its bigger pads. Each pad bobs by up to 0.03.
        const float2 base =
            c.z < 0.45f
                ? float2(halfWidth * (1.9f * c.x - 0.95f), 1.9f * c.y - 0.95f)
                : float2(0.55f * halfWidth + 1.2f * (c.x - 0.5f), 0.45f + 0.8f * (c.y - 0.5f));
        const float2 at = base + float2(0.03f * a, 0.03f * b);
        data_.push_back(
            {at.x * padSpread.x, at.y * padSpread.y, 0.07f + 0.09f * c.z, 6.28f * c.x + 0.1f * w});
    }
    data_[0].z = static_cast<float>(pads);

    if (now == KoiSeason::autumn) {
        const double span = 2.2 * halfWidth;
        // Seeds 100 to 106 give the seven leaves. Each drifts right at 0.003 x c.z + 0.004 units a
        // second over a span of 2.2 x halfWidth (about 3.91). It wraps from 1.1 x halfWidth back
        // to -1.1 x halfWidth, beyond the shown 1.95.
        for (int i = 100; i <= 106; ++i) {
            const float3 c = KoiPondLayout::padSeeds(i);
            double x =
                std::fmod(span * c.x + (0.003 * c.z + 0.004) * clock, span) - 1.1 * halfWidth;
            if (x > 1.1 * halfWidth) x -= span;
            const float y = 1.7f * c.y - 0.85f + 0.04f * wave(0.03, clock, 20.0 * c.z);
            // Each leaf spins at (c.x - 0.5) x 0.015 rad/s, reduced in double like wave().
            const double turn = std::fmod((c.x - 0.5) * 0.015 * clock, 2 * std::numbers::pi);
            data_.push_back({static_cast<float>(x), y, static_cast<float>(6.28 * c.z + turn),
                             0.05f + 0.04f * c.z});
            // The second vector hands the leaf's seeds to the shader in the order (c.y, c.x, c.z).
            data_.push_back({c.y, c.x, c.z, 0});
        }
        data_[0].w = 7;
    }
    return data_;
}

}  // namespace quill
