/*
 * Builds the desert scene's sand, rocks and grass from noise and one seeded stream. crest and
 * duneProfile feed ground, and world samples ground for the sand grid, each rock's base and each
 * blade's root. Every random draw comes from the one stream, in the order world makes them, so
 * adding or moving a draw shifts every rock and blade after it. The meteor interval and moonlight
 * rules stand apart and only turn an option or a sun elevation into a number.
 */
#include "scenes/grove/DesertDunes.h"

#include <cmath>
#include <cstdint>

#include "core/Noise.h"
#include "core/SeededRandom.h"

namespace quill {

// The strings must match exactly; any other value falls through to 11 seconds.
float DesertMeteors::interval(std::string_view value) {
    if (value == "often") return 4;
    if (value == "off") return 0;
    return 11;
}

namespace DesertDunes {

namespace {

constexpr std::uint64_t worldSeed = 77;

}  // namespace

// Two sines of different wavelength make the crest wander. At z = 0 it is 15 sin 0.5 + 9 + 5 sin
// 1.9, about 7.2 + 9 + 4.7 = 20.9.
float crest(float z) {
    return 15 * std::sin(0.021f * z + 0.5f) + 9 + 5 * std::sin(0.053f * z + 1.9f);
}

float duneProfile(float t) {
    const float p = t - std::floor(t);
    float b = std::fmin(p / 0.7f, 1.25f);
    b = b * b * (2.1f - 1.1f * b);
    // Up to this phase the blend below is already saturated. At p = 0.54, a ≈ 2.06 and b ≈ 0.745,
    // so h clamps to 1 and the formula would give b anyway.
    if (p <= 0.53999996f) return b;
    float a = (p - 0.7f) / 0.3f;
    a = std::fmax(1 - a * (1.65f - 0.65f * a), 0.0f);
    // h blends the rise and the lee face as a smooth minimum of width 0.2. The -0.2 h(1 - h) term
    // dips the join below both curves.
    const float h = clamp((a - b) * 0.5f / 0.2f + 0.5f, 0.0f, 1.0f);
    return a + (b - a) * h - 0.2f * h * (1 - h);
}

float ground(float x, float z) {
    const float e1 = Noise::value(float3(0.01f * x, 1, 0.01f * z), 2);
    const float e2 = Noise::value(float3(0.0055f * x, 4, 0.0055f * z), 6);
    const float g = duneProfile(0.0055f * x - 0.0125f * z + 1.5f * e1 +
                                0.6f * std::sin(0.012f * x + 0.004f * z));
    const float k = duneProfile(0.024f * x - 0.013f * z + 1.2f * e1);
    const float r = x - crest(z);

    float ridge = 2.2f * std::sin(0.017f * z + 2) + 10.5f + e1;
    // Beyond z = -150 the ridge sinks by 0.03 per unit, down to 8 lower from z ≈ -417 onwards.
    if (z < -150) ridge -= std::fmin(0.03f * (-150 - z), 8.0f);
    // The ridge falls off at rate 0.072 on the -x side of the crest and 0.03 on the +x side, which
    // makes the -x flank steeper.
    const float shape =
        r < 0 ? std::exp(0.072f * r - 0.0004f * (r * r)) : std::exp(-0.03f * r - 0.0003f * (r * r));
    const float field = (z < -120 ? std::fmin(0.01f * (-120 - z), 4.0f) : 0.0f) + 1.6f * e2 * k +
                        1.6f * e1 + g * (11 * (e2 * e2) + 2.5f);
    const float m = shape * ridge - 0.35f * std::exp(-1.2f * (r * r)) - field;
    // Together with the next line this is a smooth maximum of field and field + m. Where m ≤ -2.5,
    // v = 0 and the height is the field alone. Where m ≥ 2.5, v = 1 and it is field + m. Between
    // them the 2.5 v(1 - v) term rounds the join.
    const float v = clamp(0.5f + 0.5f * m / 2.5f, 0.0f, 1.0f);
    return field + m * v + 2.5f * v * (1 - v);
}

float moonlight(bool best, float sunElevation) {
    if (best) return 0.14f;
    // k runs from 0 at -4 degrees to 1 at -11 degrees, since (-4 + 11) / 7 = 1.
    const float k = (-4 - sunElevation) / 7;
    return k <= 0 ? 0.0f : 0.025f * std::fmin(k, 1.0f);
}

GroveWorld world() {
    GroveWorld world;
    world.eye = float3(0, eyeHeight, 12);
    SeededRandom random(worldSeed);

    world.addGround(groundGrid, ground);

    struct Rock {
        float x, z;
    };
    static constexpr Rock rocks[6] = {{-7.5f, -1},     {-9.2f, 1.4f},  {-6.1f, 1.2f},
                                      {-11.6f, -4.4f}, {13.5f, -2.5f}, {15.1f, -1.2f}};
    for (std::uint32_t i = 0; i < 6; ++i) {
        const auto [x, z] = rocks[i];
        // s sets the lump's size, between 0.16 and 0.55. The centre is lifted by only 0.12 s, so
        // the lump stays partly buried.
        const float s = 0.16f + 0.39f * r01(random);
        const float l = 0.8f + 0.3f * r01(random);
        world.solid.addStoneLump(14, 20, 500 + i, float3(x, ground(x, z) + 0.12f * s, z),
                                 float3(1.15f * s, 0.72f * s, 0.95f * s), 0,
                                 float3(0.3f * l, 0.21f * l, 0.16f * l));
    }

    // Tufts of dry grass, every third to the right of the view, the others to the left.
    world.blades.reserve(46 * 26);
    for (int d = 0; d < 46; ++d) {
        // d = 0, 3, …, 45 puts 16 tufts on the right; the other 30 go to the left.
        const float cx = d % 3 == 0 ? 10 + 10 * r01(random) : -16 + 11.5f * r01(random);
        const float cz = -16 + 20 * r01(random);
        for (int blade = 0; blade < 26; ++blade) {
            const float theta = groveTurn * r01(random);
            const float rho = 0.16f * r01(random);
            const float height = 0.22f + 0.4f * r01(random);
            const float a = 0.15f + 0.5f * r01(random);
            const float b = 0.15f + 0.5f * r01(random);
            const float phase = groveTurn * r01(random);
            const float c = 0.6f + 0.5f * r01(random);
            const float x = cx + rho * std::cos(theta), z = cz + rho * std::sin(theta);
            // The root is sunk 0.02 below the sand so that no gap shows at its base.
            world.blades.emplace_back(
                float3(x, ground(x, z) - 0.02f, z), height,
                normalize(float3(a * std::cos(theta), 1, b * std::sin(theta))), phase,
                float3(0.3f * c, 0.24f * c, 0.13f * c), 1);
        }
    }

    world.sortLeaves(random);
    return world;
}

}  // namespace DesertDunes

}  // namespace quill
