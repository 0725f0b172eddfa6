/*
 * Simulates a koi pond. Seasons come from the day of the year, shifted for the southern
 * hemisphere, unless an option names one outright. KoiPond places its koi with one seeded
 * generator. step advances time, steers each koi, drops expired ripples and adds ripples from
 * shallow koi and from rain. All random draws come from rng_ in a fixed order, so a given seed and
 * sequence of calls reproduce the same pond. updateFish steers with wander, wall avoidance,
 * spacing and food, then drags a chain of spine points behind the head.
 */
#include "scenes/shader/KoiPond.h"

#include <algorithm>
#include <cmath>

namespace quill {

KoiSeason KoiSeasons::from(int dayOfYear, double latitude) {
    KoiSeason season = KoiSeason::winter;
    // Days 60 to 151 are spring, 152 to 243 summer and 244 to 334 autumn. Every other day stays
    // winter.
    if (dayOfYear >= 60 && dayOfYear <= 151) season = KoiSeason::spring;
    else if (dayOfYear >= 152 && dayOfYear <= 243) season = KoiSeason::summer;
    else if (dayOfYear >= 244 && dayOfYear <= 334) season = KoiSeason::autumn;
    // South of the equator, the season moves two places round the four values.
    if (latitude < 0) season = static_cast<KoiSeason>((static_cast<int>(season) + 2) % 4);
    return season;
}

KoiSeason KoiSeasons::resolve(std::string_view option, int dayOfYear, double latitude) {
    if (option == "spring") return KoiSeason::spring;
    if (option == "summer") return KoiSeason::summer;
    if (option == "autumn") return KoiSeason::autumn;
    if (option == "winter") return KoiSeason::winter;
    return from(dayOfYear, latitude);
}

KoiPond::KoiPond(float halfWidth, std::uint64_t seed) : halfWidth_(halfWidth), rng_(seed) {
    // There is one pattern for each koi, in creation order.
    static constexpr int patterns[count] = {0, 1, 2, 3, 0, 4, 1, 5, 2};
    fish_.reserve(count);
    ripples_.reserve(maxRipples);
    for (int i = 0; i < count; ++i) {
        const float x = rng_.nextFloat(-0.7f * halfWidth, 0.7f * halfWidth);
        const float y = rng_.nextFloat(-0.7f, 0.7f);
        Koi koi;
        koi.heading = rng_.nextFloat(0.0f, 6.283185f);
        koi.length = rng_.nextFloat(0.34f, 0.50f);
        // The first koi is made 15% longer.
        if (i == 0) koi.length *= 1.15f;
        koi.speed = rng_.nextFloat(0.05f, 0.09f);
        koi.depth = rng_.nextFloat(0.05f, 0.6f);
        koi.wander = rng_.nextFloat(-1.0f, 1.0f);
        koi.seed = rng_.nextFloat(0.0f, 1.0f);
        koi.pattern = patterns[i];
        const float2 back(std::cos(koi.heading), std::sin(koi.heading));
        for (int k = 0; k < Koi::spinePoints; ++k)
            koi.spine[k] = float2(x, y) - static_cast<float>(k) * (koi.length / 7.0f) * back;
        fish_.push_back(koi);
    }
}

void KoiPond::step(float dt, std::optional<float2> food, float rain, float calm) {
    // Zero, negative and NaN time steps are ignored, and long steps are capped at 0.1 s.
    if (!(dt > 0)) return;
    dt = std::fmin(dt, 0.1f);
    time_ += dt;
    for (std::size_t i = 0; i < fish_.size(); ++i) updateFish(i, dt, food, calm);

    // Ripples older than rippleLife are dropped before new ones are added.
    std::erase_if(ripples_, [this](const Ripple& r) { return time_ - r.born > rippleLife; });

    for (const Koi& koi : fish_) {
        // A koi shallower than 0.15 makes a ripple with a chance of dt times 0.04 each step.
        if (koi.depth < 0.15f && rng_.nextFloat(0.0f, 1.0f) < dt * 0.04f)
            addRipple(koi.head(), 0.7f);
    }

    if (rain > 0) {
        // Rain 1 makes 9 drops a second. Rain 0.5 with a step of 0.1 adds 0.45, so a drop falls
        // every second or third step and the fraction carries over.
        rainCarry_ += rain * dt * 9.0f;
        while (rainCarry_ >= 1.0f) {
            const float x = rng_.nextFloat(-halfWidth_, halfWidth_);
            const float y = rng_.nextFloat(-1.0f, 1.0f);
            const float strength = rng_.nextFloat(0.3f, 0.7f);
            addRipple({x, y}, strength);
            rainCarry_ -= 1.0f;
        }
    }
}

void KoiPond::updateFish(std::size_t index, float dt, std::optional<float2> food, float calm) {
    Koi& koi = fish_[index];
    const float c = std::cos(koi.heading), s = std::sin(koi.heading);
    // Positive when v lies to the fish's left.
    const auto side = [c, s](float2 v) { return c * v.y - s * v.x; };
    const float2 head = koi.head();

    koi.wander = std::clamp(koi.wander + dt * 1.2f * rng_.nextFloat(-1.0f, 1.0f), -1.0f, 1.0f);
    float turn = 0.55f * koi.wander;
    // Calm 1 halves the cruising speed.
    const float cruise = (1.0f - 0.5f * calm) * (0.055f + 0.04f * koi.seed);

    const float2 ahead = head + 0.35f * float2(c, s);
    // When a point 0.35 ahead leaves the inner box, the koi turns toward the centre.
    if (!(std::fabs(ahead.x) < 0.92f * halfWidth_ - 0.05f && std::fabs(ahead.y) < 0.85f))
        turn += 3.5f * side(normalize(float2(-head.x, 0.0001f - head.y)));

    for (std::size_t j = 0; j < fish_.size(); ++j) {
        if (j == index) continue;
        const float2 d = head - fish_[j].head();
        const float distance = length(d);
        // A closer neighbour pushes harder. At distance 0.1 it adds 1.44 times the side of the
        // neighbour, steering away.
        if (distance > 0.0001f && distance < 0.22f)
            turn += (0.22f - distance) * 12.0f * side(d / distance);
    }

    float targetSpeed = cruise;
    if (food) {
        // Food steers the koi toward it until it is within 0.05, raises it toward depth 0.02 and
        // speeds it up to 0.13.
        if (length(*food - head) > 0.05f) turn += 2.2f * side(normalize(*food - head));
        // Turning is capped at 1 radian per second after all the pushes are added.
        turn = std::clamp(turn, -1.0f, 1.0f);
        koi.depth += std::fmin(0.8f * dt, 1.0f) * (0.02f - koi.depth);
        targetSpeed = 0.13f;
    } else {
        turn = std::clamp(turn, -1.0f, 1.0f);
        const float rhythm = std::sin(20.0f * koi.seed + 0.05f * static_cast<float>(time_));
        // The depth drifts slowly toward a rhythm unique to each koi, lowered by calm, with a cap
        // of 0.95.
        const float targetDepth = std::fmin(0.35f + 0.25f * rhythm + 0.3f * calm, 0.95f);
        koi.depth += std::fmin(0.1f * dt, 1.0f) * (targetDepth - koi.depth);
    }

    koi.heading += dt * turn;
    koi.speed += std::fmin(0.8f * dt, 1.0f) * (targetSpeed - koi.speed);

    float2 next = head + dt * koi.speed * float2(std::cos(koi.heading), std::sin(koi.heading));
    // The head stays within 0.97 of the pond's half extents.
    next.x = std::clamp(next.x, -0.97f * halfWidth_, 0.97f * halfWidth_);
    next.y = std::clamp(next.y, -0.97f, 0.97f);

    const float gap = koi.length / 7.0f;
    koi.spine[0] = next;
    // Each spine point is placed exactly gap from the one before, along its previous direction, so
    // the body follows the head. A point that coincides with its predecessor falls back behind the
    // heading.
    for (int k = 1; k < Koi::spinePoints; ++k) {
        const float2 d = koi.spine[k] - koi.spine[k - 1];
        const float n = length(d);
        const float2 along =
            n > 0.000001f ? d / n : -float2(std::cos(koi.heading), std::sin(koi.heading));
        koi.spine[k] = koi.spine[k - 1] + gap * along;
    }

    koi.wag += dt * (40.0f * koi.speed + 2.0f);
    // The wrap removes 100 whole turns of 2 pi, so the wag's sine is unchanged.
    if (koi.wag > 628.3185f) koi.wag -= 628.3185f;
}

void KoiPond::addRipple(float2 position, float strength) {
    // When the list is full, the oldest ripple is removed first.
    if (ripples_.size() >= static_cast<std::size_t>(maxRipples)) ripples_.erase(ripples_.begin());
    ripples_.push_back({position, time_, strength});
}

bool KoiPond::inside(float2 point, float margin) const {
    return std::fabs(point.x) < 0.92f * halfWidth_ - margin && std::fabs(point.y) < 0.9f - margin;
}

float3 KoiPondLayout::padSeeds(int index) {
    // The generator is seeded from the index, so a pad gets the same three values on every call.
    SeededRandom rng(static_cast<std::uint64_t>(index) * 7919u + 13u);
    const float c0 = rng.nextFloat(0.0f, 1.0f);
    const float c1 = rng.nextFloat(0.0f, 1.0f);
    const float c2 = rng.nextFloat(0.0f, 1.0f);
    return {c0, c1, c2};
}

}  // namespace quill
