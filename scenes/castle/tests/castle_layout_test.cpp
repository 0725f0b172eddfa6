/*
 * Checks the castle layout built from seed 1888 against its placement rules. Lanterns are stored
 * as sixteen road lanterns, then two jetty lanterns, then the shore lanterns, and the tests index
 * them by those counts. Trees are checked for where they may stand and what sizes they may have.
 * Planks are checked as a straight jetty. Determinism is checked by rebuilding from the same seed,
 * and fixed counts plus a fingerprint catch any change in how the layout is generated.
 */
#include "scenes/castle/CastleLayout.h"

#include <gtest/gtest.h>

#include <cmath>

#include "tests/support/GeometryChecks.h"

namespace quill {
namespace {

// These counts give the start of each lantern group: shore lanterns begin at index 18.
constexpr std::size_t roadLanterns = 16, jettyLanterns = 2;

// Folds every lantern, every tree field and every plank into one hash, in vector order. Any moved,
// added or altered item changes the value checked in KeepsItsFigures.
std::uint64_t fingerprint(const CastleLayout& layout) {
    test::Fingerprint f;
    for (float3 l : layout.lanterns) f.add(l);
    for (const CastleLayout::Tree& t : layout.trees) {
        f.add(t.position), f.add(t.height), f.add(t.width);
        f.add(static_cast<std::uint64_t>(t.kind)), f.add(t.tint), f.add(t.phase);
    }
    for (const CastleLayout::Plank& p : layout.dock) f.add(p.center), f.add(p.size);
    return f.value();
}

class CastleLayoutOfTheScene : public testing::Test {
protected:
    // The layout is built once per suite and shared read-only by every test. The tests must not
    // mutate it.
    static void SetUpTestSuite() { layout = new CastleLayout(1888); }
    static void TearDownTestSuite() { delete layout; }
    static inline const CastleLayout* layout = nullptr;
};

// Walks the road by arc length: lantern k stands 9k along it, 2.1 to the left of the centre line
// for even k and to the right for odd k, whatever segment it falls on.
TEST_F(CastleLayoutOfTheScene, RoadLanternsEveryNineUnitsAlternatingSides) {
    const CastleTerrain& terrain = layout->terrain;
    ASSERT_GE(layout->lanterns.size(), roadLanterns + jettyLanterns);
    std::size_t k = 0;
    float start = 0.0f;
    for (std::size_t i = 0; i + 1 < terrain.path.size(); ++i) {
        const float2 a(terrain.path[i].x, terrain.path[i].z),
            b(terrain.path[i + 1].x, terrain.path[i + 1].z);
        const float len = length(b - a);
        const float2 dir = normalize(b - a), left(-dir.y, dir.x);
        // k is never reset, so it carries across segments. Lantern k belongs to this segment while
        // its arc length 9k is below the segment's end. For example, on a first segment of length
        // 20, lanterns 0, 1 and 2 (at 0, 9 and 18) land here, and lantern 3 (at 27) moves on.
        for (; 9.0f * static_cast<float>(k) < start + len; ++k) {
            SCOPED_TRACE(testing::Message() << "lantern " << k << " on segment " << i);
            ASSERT_LT(k, roadLanterns);
            // 9k - start is how far into this segment the lantern falls. For k = 3 with start 20,
            // that is 7 along.
            const float2 centre = a + dir * (9.0f * static_cast<float>(k) - start);
            // left is dir turned a quarter turn in the x/z plane. Even k goes to that side and odd
            // k to the other.
            const float2 expected = centre + left * (k % 2 == 0 ? 2.1f : -2.1f);
            const float3 l = layout->lanterns[k];
            EXPECT_NEAR(l.x, expected.x, 2e-4f);
            EXPECT_NEAR(l.z, expected.y, 2e-4f);
            EXPECT_NEAR(l.y, terrain.height(l.x, l.z) + 1.9f, 1e-4f);
        }
        start += len;
    }
    EXPECT_EQ(k, roadLanterns);
    // The first stands beside the gate.
    const float2 gate(terrain.path[0].x, terrain.path[0].z);
    const float2 dir = normalize(float2(terrain.path[1].x, terrain.path[1].z) - gate);
    // Exact equality holds because lantern 0 sits at arc length 0, so no step along the segment is
    // added.
    EXPECT_EQ(layout->lanterns[0].x, gate.x + 2.1f * -dir.y);
    EXPECT_EQ(layout->lanterns[0].z, gate.y + 2.1f * dir.x);
}

TEST_F(CastleLayoutOfTheScene, JettyHasTenPlanksAndTwoLanternsAtItsEnd) {
    // The jetty leaves the road's last point along the fixed direction (0.25, 1), normalised.
    const float3 start = layout->terrain.path.back();
    const float2 dir = normalize(float2(0.25f, 1.0f));
    ASSERT_EQ(layout->dock.size(), 10u);
    for (std::size_t i = 0; i < layout->dock.size(); ++i) {
        // Plank i is centred 1 + 2.6i along the jetty, so the ten planks run from 1 to 24.4.
        const float k = 1.0f + 2.6f * static_cast<float>(i);
        EXPECT_NEAR(layout->dock[i].center.x, start.x + dir.x * k, 1e-4f) << i;
        EXPECT_EQ(layout->dock[i].center.y, 0.75f) << i;
        EXPECT_NEAR(layout->dock[i].center.z, start.z + dir.y * k, 1e-4f) << i;
        EXPECT_EQ(layout->dock[i].size, float3(2.8f, 0.25f, 2.4f)) << i;
    }
    const float3 left = layout->lanterns[roadLanterns], right = layout->lanterns[roadLanterns + 1];
    // The end lanterns stand 26 along, offset ±1.4 in world x, not across the jetty's direction.
    EXPECT_NEAR(left.x, start.x + 26.0f * dir.x - 1.4f, 1e-4f);
    EXPECT_NEAR(right.x, start.x + 26.0f * dir.x + 1.4f, 1e-4f);
    for (float3 l : {left, right}) {
        // The jetty lanterns use a fixed height rather than following the ground.
        EXPECT_EQ(l.y, 2.6f);
        EXPECT_NEAR(l.z, start.z + 26.0f * dir.y, 1e-4f);
    }
}

// Nine units inland of the shore line the ground is still under water in every column, so each
// shore lantern steps inland to the first dry ground.
TEST_F(CastleLayoutOfTheScene, ShoreLanternsStandOnTheFirstDryGround) {
    const CastleTerrain& terrain = layout->terrain;
    const float jettyX = terrain.path.back().x;
    std::vector<float> columns;
    // Twenty columns at x = -190 + 21k, from -190 to 209. Columns within 14 of the jetty get no
    // shore lantern.
    for (int k = 0; k < 20; ++k) {
        const auto x = static_cast<float>(-190 + 21 * k);
        EXPECT_LE(terrain.height(x, CastleTerrain::shoreZ(x) - 9.0f), 0.4f) << "column " << x;
        if (std::fabs(x - jettyX) > 14.0f) columns.push_back(x);
    }

    const std::size_t first = roadLanterns + jettyLanterns;
    // The shore lanterns follow the jetty ones, one per kept column and in column order.
    ASSERT_EQ(layout->lanterns.size() - first, columns.size());
    for (std::size_t i = 0; i < columns.size(); ++i) {
        const float3 l = layout->lanterns[first + i];
        SCOPED_TRACE(testing::Message() << "shore lantern at x " << l.x);
        EXPECT_EQ(l.x, columns[i]);
        const float ground = terrain.height(l.x, l.z);
        EXPECT_GT(ground, 0.4f);
        EXPECT_LT(ground, 9.0f);
        EXPECT_EQ(l.y, ground + 2.0f);
        // Inland of the line, and a unit seaward is still wet.
        EXPECT_LT(l.z, CastleTerrain::shoreZ(l.x) - 9.0f);
        EXPECT_LE(terrain.height(l.x, l.z + 1.0f), 0.4f);
    }
}

TEST_F(CastleLayoutOfTheScene, TreesObeyThePlacementRules) {
    const CastleTerrain& t = layout->terrain;
    constexpr float2 hill = CastleTerrain::hillCenter;
    for (const CastleLayout::Tree& tree : layout->trees) {
        const float x = tree.position.x, z = tree.position.z;
        SCOPED_TRACE(testing::Message() << "tree at (" << x << ", " << z << ")");
        const float ground = t.height(x, z);
        // Trees are sunk 0.4 into the ground.
        ASSERT_EQ(tree.position.y, ground - 0.4f);
        ASSERT_GT(ground, 1.2f);
        // No tree may stand inside the box of half-widths 56 by 42 around the hill centre.
        ASSERT_FALSE(std::fabs(x - hill.x) < 56.0f && std::fabs(z - hill.y) < 42.0f);
        ASSERT_GE(t.pathDistance(x, z).distance, 4.5f);
        ASSERT_GE(t.normal(x, z, 1.5f).y, 0.72f);
        const bool flank = std::fabs(x) > 200.0f && z > -200.0f;
        const float scale = tree.kind == 1 ? 0.7f : 1.0f;
        // Flank trees (|x| > 200 and z > -200) span 15 to 28; the rest span 6 to 24.3. Kind 1 is
        // scaled by 0.7, so a kind-1 flank tree spans 10.5 to 19.6.
        const float lo = (flank ? 15.0f : 6.0f) * scale,
                    hi = (flank ? 28.0f : 18.0f * 1.35f) * scale;
        ASSERT_TRUE(lo <= tree.height + 1e-4f && tree.height < hi + 1e-4f) << tree.height;
        ASSERT_TRUE(tree.kind == 0 || tree.kind == 1);
        ASSERT_TRUE(0.26f * tree.height <= tree.width + 1e-5f && tree.width <= 0.36f * tree.height);
        ASSERT_TRUE(0.0f <= tree.tint && tree.tint < 1.0f);
        ASSERT_TRUE(0.0f <= tree.phase && tree.phase < 6.28f);
    }
}

TEST_F(CastleLayoutOfTheScene, SameSeedSameLayout) {
    // The same seed reproduces an equal layout. Seed 1889 moves the trees but not the lanterns.
    EXPECT_EQ(CastleLayout(1888), *layout);
    const CastleLayout other(1889);
    EXPECT_NE(other.trees, layout->trees);
    EXPECT_EQ(other.lanterns, layout->lanterns);  // only the forest is seeded
}

// Regression figures of the scene's layout.
TEST_F(CastleLayoutOfTheScene, KeepsItsFigures) {
    int cells = 0;
    // forEachTreeCell is static and enumerates the candidate cells independently of any seed.
    CastleLayout::forEachTreeCell([&cells](float, float, float) { ++cells; });
    EXPECT_EQ(cells, 15835);

    int conifers = 0, rounds = 0;
    for (const CastleLayout::Tree& t : layout->trees) ++(t.kind == 0 ? conifers : rounds);
    EXPECT_EQ(conifers, 3973);
    EXPECT_EQ(rounds, 1618);
    // 37 lanterns is 16 road plus 2 jetty plus 19 shore lanterns, because one of the 20 columns
    // lies near the jetty.
    EXPECT_EQ(layout->lanterns.size(), 37u);

    const std::uint64_t print = fingerprint(*layout);
    EXPECT_EQ(print, 0xe902d078b3328e9cull) << std::hex << print;
}

}  // namespace
}  // namespace quill
