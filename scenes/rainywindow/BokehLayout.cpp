/*
 * Builds the blurred-light lists for the two views of the rainy window, each from its own seeded
 * generator. A LightList pairs that generator with the growing vector, and every add draws the
 * light's phase after the caller's own draws for it, so the fixed order of draws in cafe and
 * street decides the whole layout for a seed.
 */
#include "scenes/rainywindow/BokehLayout.h"

#include <array>
#include <cmath>

#include "core/SeededRandom.h"

namespace quill {

// Kinds run from lamp = 0 to candle = 6 without gaps, so this one range test rejects every value
// that names no kind, negatives included.
std::optional<BokehLight::Kind> BokehLight::kindFromRaw(std::int32_t raw) {
    if (raw < 0 || raw > static_cast<std::int32_t>(Kind::candle)) return std::nullopt;
    return static_cast<Kind>(raw);
}

namespace {

using Kind = BokehLight::Kind;

// Upper end of the phase draw, matching the 0...6.28 range given for BokehLight::phase.
constexpr float fullTurn = 6.28f;

class LightList {
public:
    // The list owns its generator, so the lights depend only on the seed and the order of draws.
    explicit LightList(std::uint64_t seed) : rng(seed) {}

    float draw(float a, float b) { return rng.nextFloat(a, b); }

    // Appends a light; its phase is the next draw.
    void add(float2 position, float size, float3 color, Kind kind, float reflection = 0) {
        const float phase = draw(0, fullTurn);
        lights.push_back({position, size, color, kind, phase, reflection});
    }

    SeededRandom rng;
    std::vector<BokehLight> lights;
};

// The sections add 14 + 4 + 3 × 26 + 12 + 8 + 10 = 126 lights, and no draw can skip one, which is
// what the reserve matches.
std::vector<BokehLight> cafe(std::uint64_t seed) {
    LightList list(seed);
    list.lights.reserve(126);

    // String bulbs sagging along the ceiling.
    for (int i = 0; i < 14; ++i) {
        const float fi = static_cast<float>(i);
        const float x = 0.23f * fi - 1.5f + list.draw(-0.03f, 0.03f);
        // A sine sag of up to 0.05 around 0.12 plus jitter; bulb 0 lies within 0.02 of 0.12.
        const float y = 0.05f * std::sin(0.9f * fi) + 0.12f + list.draw(-0.02f, 0.02f);
        const float f = list.draw(1.3f, 2.0f);
        list.add({x, y}, 0.052f, {f, 0.55f * f, 0.2f * f}, Kind::bulb);
    }
    // Hanging lamps.
    for (const float x : {-1.1f, -0.35f, 0.45f, 1.2f})
        list.add({x, 0.33f}, 0.085f, {1.5f, 0.75f, 0.27f}, Kind::bulb);
    // Three rows of bottles and small lit things on the shelves.
    for (int k = 0; k < 3; ++k) {
        for (int n = 0; n < 26; ++n) {
            const float p = list.draw(0, 1);
            // p picks the colour: green below 0.25, red up to 0.4, amber up to 0.7, and deep
            // orange for the last 30 percent.
            float3 color = p < 0.25f  ? float3(0.3f, 0.75f, 0.45f)
                           : p < 0.4f ? float3(0.9f, 0.2f, 0.15f)
                           : p < 0.7f ? float3(1.0f, 0.65f, 0.3f)
                                      : float3(0.85f, 0.45f, 0.18f);
            const float x = list.draw(-1.55f, 1.55f);
            const float y = 0.42f + 0.085f * static_cast<float>(k) + list.draw(-0.01f, 0.01f);
            color *= list.draw(0.25f, 0.75f);
            list.add({x, y}, 0.03f, color, Kind::window);
        }
    }
    // Candles on the tables.
    for (int n = 0; n < 12; ++n) {
        const float x = list.draw(-1.5f, 1.5f);
        const float y = list.draw(0.74f, 0.86f);
        const float b = list.draw(0.9f, 1.6f);
        list.add({x, y}, 0.05f, {b, 0.6f * b, 0.25f * b}, Kind::candle);
    }
    // The counter's lights.
    for (int n = 0; n < 8; ++n) {
        const float x = list.draw(-0.6f, 0.8f);
        list.add({x, 0.66f}, 0.06f, {0.9f, 0.72f, 0.495f}, Kind::shop);
    }
    // Cool windows at the back.
    for (int n = 0; n < 10; ++n) {
        const float x = list.draw(0.9f, 1.45f);
        const float y = list.draw(0.3f, 0.5f);
        list.add({x, y}, 0.03f, {0.4f, 0.52f, 0.8f}, Kind::window);
    }
    return std::move(list.lights);
}

std::vector<BokehLight> street(std::uint64_t seed) {
    constexpr float3 sodium(1.0f, 0.55f, 0.18f);
    constexpr float3 white(0.85f, 0.9f, 1.0f);
    constexpr float3 warm(1.0f, 0.68f, 0.36f);
    constexpr float vanishX = 0.25f, vanishY = 0.47f;
    LightList list(seed);

    // Street lamps down both sides.
    for (const float side : {-1.0f, 1.0f}) {
        for (int i = 0; i < 7; ++i) {
            // m falls with distance, from 1 at i = 0 to 1 / 5.5 at i = 6, pulling each lamp toward
            // the vanishing point and shrinking it; the nearest left lamp sits at (0.25 − 1.35,
            // 0.47 − 0.3) = (−1.1, 0.17).
            const float m = 1.0f / (0.75f * static_cast<float>(i) + 1.0f);
            // Lamps alternate sodium and white, with brightness 2.2 at m = 1 falling toward 1.1
            // far off.
            const float3 color = (i % 2 == 0 ? sodium : white) * (2.2f * (0.5f + 0.5f * m));
            list.add({vanishX + 1.35f * side * m, vanishY - 0.3f * m}, 0.11f * (0.55f + 0.45f * m),
                     color, Kind::lamp, 0.9f);
        }
    }
    // Shop fronts.
    for (const float side : {-1.0f, 1.0f}) {
        for (int j = 0; j < 8; ++j) {
            const float m = 1.0f / (0.55f * static_cast<float>(j) + 1.0f);
            float3 color = list.draw(0, 1) < 0.7f ? warm : float3(0.75f, 0.85f, 1.0f);
            color *= list.draw(0.7f, 1.3f);
            list.add({vanishX + 1.15f * side * m, vanishY + 0.12f * m}, 0.09f * (0.5f + 0.5f * m),
                     color, Kind::shop, 0.6f);
        }
    }
    // Neon signs of three dots each.
    constexpr std::array<float3, 5> neon = {float3(1.0f, 0.15f, 0.55f), float3(0.1f, 0.85f, 1.0f),
                                            float3(0.35f, 1.0f, 0.45f), float3(0.75f, 0.25f, 1.0f),
                                            float3(1.0f, 0.35f, 0.1f)};
    constexpr std::array<float, 3> dotOffsets = {0.0f, 0.035f, 0.07f};
    for (int k = 0; k < 9; ++k) {
        const float side = k % 2 == 0 ? -1.0f : 1.0f;
        // k / 2 is integer division, so each pair of signs, one per side, shares a depth: m is 1
        // for k = 0 and 1, and 1 / 3.8 for k = 8.
        const float m = 1.0f / (0.7f * static_cast<float>(k / 2) + 1.0f);
        // A raw generator value picks one of the five colours, and all three dots of a sign share
        // it and its size.
        const float3 color = neon[list.rng.next() % neon.size()] * 2.2f;
        const float size = 0.055f * (0.6f + 0.4f * m);
        for (const float offset : dotOffsets) {
            const float x = vanishX + side * m + side * m * offset;
            const float y = vanishY - 0.08f * m + list.draw(-0.01f, 0.01f);
            list.add({x, y}, size, color, Kind::neon, 0.7f);
        }
    }
    // Lit windows in the houses: about half of 70 tries.
    for (int n = 0; n < 70; ++n) {
        // Every try makes its five draws before the keep test, so a rejected try uses five draws
        // and a kept one seven, counting its colour and phase.
        const float sign = list.draw(0, 1) < 0.5f ? -1.0f : 1.0f;
        const float q = list.draw(0.25f, 1.0f);
        const float o = list.draw(0.5f, 1.5f);
        const float h = list.draw(0.08f, 0.5f);
        if (!(list.draw(0, 1) < 0.55f)) continue;
        const float3 color = list.draw(0, 1) < 0.75f ? warm * 0.6f : float3(0.275f, 0.325f, 0.45f);
        // q acts like m: windows lie along rays from the vanishing point, farther out and larger
        // as q grows.
        list.add({vanishX + sign * o * q, vanishY - h * q}, 0.045f * (0.6f + 0.4f * q), color,
                 Kind::window);
    }
    // One traffic light.
    list.add({0.67f, 0.35f}, 0.05f, {2.0f, 0.2f, 0.1f}, Kind::traffic, 0.8f);
    return std::move(list.lights);
}

}  // namespace

namespace BokehLayout {

std::vector<BokehLight> lights(std::string_view view, std::uint64_t seed) {
    // Only the exact text "cafe" picks the café; "Cafe", the empty text or any other gives the
    // street.
    return view == "cafe" ? cafe(seed) : street(seed);
}

}  // namespace BokehLayout

}  // namespace quill
