/*
 * Checks the bokeh light layouts. The café always has the same 126 lights, with no reflections and
 * phases in [0, 6.28). The street's list runs lamps, shops, neon dots, kept windows, then one
 * traffic light, each group with its own reflection strength. An unknown view name falls back to
 * the street, and a seed always gives the same lights. `keptWindows` replays the seeded generator
 * to predict how many window tries a street keeps, so the size checks follow any seed.
 */
#include "scenes/rainywindow/BokehLayout.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>

#include "core/SeededRandom.h"

namespace quill {
namespace {

using Kind = BokehLight::Kind;

std::map<Kind, int> kinds(const std::vector<BokehLight>& lights) {
    // Tallies lights per kind; the whole map is compared, so a missing or extra kind fails as
    // surely as a wrong count.
    std::map<Kind, int> counts;
    for (const BokehLight& l : lights) ++counts[l.kind];
    return counts;
}

// The lit windows the street keeps for a seed, counted from the generator directly: the lamps
// take 14 draws (their phases), the shop fronts 3 each, the nine neon signs 7 each; then every
// window try takes five draws and a kept one two more.
int keptWindows(std::uint64_t seed) {
    SeededRandom rng(seed);
    // Skips the 14 + 48 + 63 = 125 draws the fixed street lights use before the first window try.
    for (int i = 0; i < 14 + 16 * 3 + 9 * 7; ++i) rng.next();
    int kept = 0;
    for (int i = 0; i < 70; ++i) {
        for (int d = 0; d < 4; ++d) rng.next();
        // The fifth draw of a try decides it: under 0.55 the window is kept, so about 38 of the 70
        // tries on average.
        if (rng.nextFloat(0, 1) < 0.55f) {
            ++kept;
            rng.next();
            rng.next();
        }
    }
    return kept;
}

TEST(BokehLayout, TheCafeHas126LightsAndNoReflections) {
    // The counts, kinds and phase range are checked for three seeds, so they must not depend on
    // the seed.
    for (const std::uint64_t seed : {31u, 1u, 9000u}) {
        const std::vector<BokehLight> cafe = BokehLayout::lights("cafe", seed);
        ASSERT_EQ(cafe.size(), 126u);
        EXPECT_EQ(kinds(cafe),
                  (std::map<Kind, int>{
                      {Kind::window, 88}, {Kind::shop, 8}, {Kind::bulb, 18}, {Kind::candle, 12}}));
        for (const BokehLight& l : cafe) {
            EXPECT_EQ(l.reflection, 0.0f);
            EXPECT_GE(l.phase, 0.0f);
            EXPECT_LT(l.phase, 6.28f);
        }
        // Fixed lights: the hanging lamps follow the string of 14 bulbs.
        EXPECT_EQ(cafe[14].position, float2(-1.1f, 0.33f));
        EXPECT_EQ(cafe[17].position, float2(1.2f, 0.33f));
        EXPECT_EQ(cafe[17].color, float3(1.5f, 0.75f, 0.27f));
    }
}

TEST(BokehLayout, TheStreetKeepsAboutHalfItsWindowTries) {
    struct Case {
        std::uint64_t seed;
        int windows;
    };
    // Pins the helper itself to a known seed, so a slip in its draw accounting fails here instead
    // of agreeing with a wrong layout.
    ASSERT_EQ(keptWindows(31), 35);
    for (const Case c : {Case{31, 35}, Case{1, keptWindows(1)}, Case{2026, keptWindows(2026)}}) {
        const std::vector<BokehLight> street = BokehLayout::lights("street", c.seed);
        // 14 lamps + 16 shops + 27 neon dots (nine signs of three) + kept windows + 1 traffic
        // light; for seed 31 that is 93.
        ASSERT_EQ(street.size(), static_cast<std::size_t>(14 + 16 + 27 + c.windows + 1)) << c.seed;
        EXPECT_EQ(kinds(street), (std::map<Kind, int>{{Kind::lamp, 14},
                                                      {Kind::shop, 16},
                                                      {Kind::neon, 27},
                                                      {Kind::window, c.windows},
                                                      {Kind::traffic, 1}}));
        for (std::size_t i = 0; i < street.size(); ++i) {
            // Reflection by index band: lamps 0 to 13, shops 14 to 29, neon 30 to 56, windows
            // none, and the last light (the traffic light) 0.8.
            const float reflection = i < 14                  ? 0.9f
                                     : i < 30                ? 0.6f
                                     : i < 57                ? 0.7f
                                     : i + 1 < street.size() ? 0.0f
                                                             : 0.8f;
            EXPECT_EQ(street[i].reflection, reflection) << i;
        }
        // The nearest lamp on the left, the nearest on the right and the traffic light.
        EXPECT_FLOAT_EQ(street[0].position.x, 0.25f - 1.35f);
        EXPECT_FLOAT_EQ(street[0].position.y, 0.47f - 0.3f);
        EXPECT_FLOAT_EQ(street[7].position.x, 0.25f + 1.35f);
        EXPECT_EQ(street[0].color, float3(1.0f, 0.55f, 0.18f) * 2.2f);
        EXPECT_EQ(street.back().position, float2(0.67f, 0.35f));
        // Each neon sign's three dots share one colour and march outward.
        for (std::size_t s = 30; s < 57; s += 3) {
            EXPECT_EQ(street[s].color, street[s + 2].color);
            EXPECT_LT(std::fabs(street[s].position.x - 0.25f),
                      std::fabs(street[s + 2].position.x - 0.25f));
        }
    }
}

TEST(BokehLayout, AnyOtherViewIsTheStreetAndASeedAlwaysGivesTheSameLights) {
    EXPECT_EQ(BokehLayout::lights("street", 31), BokehLayout::lights("", 31));
    // "Cafe" with a capital gives the street, so the name match is case-sensitive.
    EXPECT_EQ(BokehLayout::lights("Cafe", 31), BokehLayout::lights("street", 31));
    EXPECT_EQ(BokehLayout::lights("cafe", 31), BokehLayout::lights("cafe", 31));
    // Different seeds change the café's lights, so some of its values come from the generator.
    EXPECT_NE(BokehLayout::lights("cafe", 31), BokehLayout::lights("cafe", 32));
}

TEST(BokehLight, KindsFromRawValues) {
    // Raw values 0 to 6 convert back to the same kind; 7, 100 and -1 give an empty optional.
    for (std::int32_t raw = 0; raw <= 6; ++raw)
        EXPECT_EQ(static_cast<std::int32_t>(*BokehLight::kindFromRaw(raw)), raw);
    for (const std::int32_t raw : {7, 100, -1})
        EXPECT_FALSE(BokehLight::kindFromRaw(raw).has_value()) << raw;
}

}  // namespace
}  // namespace quill
