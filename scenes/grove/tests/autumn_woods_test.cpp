/*
 * Checks the autumn woods builder from its pieces to the finished world: how the leaf density
 * option is read, the brook's ground, the draws a leaf colour takes, where trees stand, and the
 * world's counts, soundness and regression figures. The full world is built once and cached by
 * woods(); the determinism test builds a second one and compares it bit for bit with the cache.
 * The colour and tree tests seed their own SeededRandom, so they pin the exact sequence of draws.
 */
#include "scenes/grove/AutumnWoods.h"

#include <gtest/gtest.h>

#include <string_view>

#include "WorldChecks.h"

namespace quill {
namespace {

using AutumnWoods::TreePlacement;
using AutumnWoods::TreeRing;

// The world is costly: built once for the whole program.
const GroveWorld& woods() {
    static const GroveWorld world = AutumnWoods::world();
    return world;
}

TEST(AutumnStreamLook, LeafDensityOfEachOptionValue) {
    // Only the exact lowercase words change the density; empty, capitalised or unknown values all
    // fall back to 0.6.
    const std::pair<std::string_view, float> cases[] = {
        {"many", 1.0f}, {"few", 0.3f}, {"some", 0.6f}, {"", 0.6f}, {"Many", 0.6f}, {"lots", 0.6f}};
    for (const auto& [value, density] : cases)
        EXPECT_EQ(AutumnStreamLook::leafDensity(value), density) << value;
}

// On the brook line the bank term is 0 whatever the noise: the bed lies at -0.42.
TEST(AutumnWoods, TheBrookBedLiesAtMinus042) {
    EXPECT_EQ(AutumnWoods::ground(AutumnWoods::center(0), 0), -0.42f);
    // Exact float equality: center(0) must be computed as 1.5 sin 0.4 + 0.2, about 0.784.
    EXPECT_EQ(AutumnWoods::center(0), 1.5f * std::sin(0.4f) + 0.2f);
    EXPECT_EQ(AutumnWoods::width(0), 1.15f);
    // Far from the brook the land stands well above the water.
    EXPECT_GT(AutumnWoods::ground(AutumnWoods::center(-5) + 8, -5), 0.3f);
}

TEST(AutumnWoods, LeafColourTakesThreeDrawsFromThePalettes) {
    SeededRandom random(4), replay(4);
    for (int i = 0; i < 200; ++i) {
        const float3 c = AutumnWoods::leafColor(random);
        const auto& palettes =
            std::array{AutumnWoods::amber, AutumnWoods::scarlet, AutumnWoods::crimson,
                       AutumnWoods::scarlet, AutumnWoods::amber};
        const float3 picked = palettes[replay.next() % 5][replay.next() % 3];
        EXPECT_EQ(c, picked * (0.5f + 0.45f * replay.nextFloat(0, 1)));
    }
    // Equal generators afterwards show leafColor takes exactly three draws: the palette, the
    // colour within it, and a brightness between 0.5 and 0.95.
    EXPECT_EQ(random, replay);
}

TEST(AutumnWoods, TreesStandInTheirRingsKeepingTheirDistances) {
    SeededRandom random(1015);
    const std::vector<TreePlacement> trees = AutumnWoods::treePlacements(random);
    ASSERT_GE(trees.size(), 6u);
    EXPECT_LE(trees.size(), 66u);

    const TreePlacement placed[6] = {
        {TreeRing::placed, float2(-4.3f, 2.6f), 2, float3(0.1f, 0, 0.02f), 1.15f, 41},
        {TreeRing::placed, float2(4.6f, 1.2f), 1, float3(-0.1f, 0, 0.02f), 1.2f, 58},
        {TreeRing::placed, float2(-3.6f, -3.4f), 0, float3(0.1f, 0, 0.02f), 1.05f, 75},
        {TreeRing::placed, float2(4.2f, -4.6f), 4, float3(-0.1f, 0, 0.02f), 1, 92},
        {TreeRing::placed, float2(-6.4f, -1.6f), 4, float3(0.1f, 0, 0.02f), 1.1f, 109},
        {TreeRing::placed, float2(7, -2.2f), 2, float3(-0.1f, 0, 0.02f), 1.15f, 126},
    };
    // The six placed trees lead the list in this order; the loop below skips them after counting,
    // so only the rings that follow are held to spacing, sides, seeds and kinds.
    for (std::size_t k = 0; k < 6; ++k) EXPECT_EQ(trees[k], placed[k]) << k;

    std::size_t counts[4] = {};
    for (std::size_t i = 0; i < trees.size(); ++i) {
        const TreePlacement& t = trees[i];
        ++counts[static_cast<int>(t.ring)];
        if (i > 0) {
            EXPECT_GE(t.ring, trees[i - 1].ring) << "rings in order";
        }
        if (t.ring == TreeRing::placed) continue;
        const float spacing = t.ring == TreeRing::middle ? 3.0f : 2.6f;
        for (std::size_t j = 0; j < i; ++j)
            EXPECT_GT(distance(t.place, trees[j].place), spacing) << i << " near " << j;
        if (t.ring == TreeRing::middle) {
            // Placed trees fill indices 0 to 5, so the first middle tree, index 6, must not stand
            // on the negative side.
            EXPECT_EQ(t.place.x < 0, i % 2 == 1) << "sides alternate, tree " << i;
        } else {
            EXPECT_GT(std::fabs(t.place.x - AutumnWoods::center(t.place.y)),
                      AutumnWoods::width(t.place.y) + (t.ring == TreeRing::near ? 1.3f : 0.8f));
        }
        // For example, a near tree at index 6 gets seed 31 × 7 + 900 = 1117.
        EXPECT_EQ(t.seed, 31 * (i + 1) + (t.ring == TreeRing::near     ? 900u
                                          : t.ring == TreeRing::middle ? 3000u
                                                                       : 5000u));
        EXPECT_LT(t.kind, 5);
    }
    EXPECT_EQ(counts[0], 6u);
    // Running totals cap the first two rings at 20 trees and the first three at 38.
    EXPECT_LE(counts[0] + counts[1], 20u);
    EXPECT_LE(counts[0] + counts[1] + counts[2], 38u);
    EXPECT_GT(counts[2], 0u);
    EXPECT_GT(counts[3], 0u);
}

TEST(AutumnWoodsWorld, HasItsCountsAndNoLamps) {
    const GroveWorld& world = woods();
    EXPECT_EQ(world.eye, float3(0.3f, 1.75f, 8.2f));
    EXPECT_EQ(world.steepest, 0.72f);
    EXPECT_EQ(world.litter.size(), 21000u);
    EXPECT_EQ(world.blades.size(), 2600u);
    EXPECT_EQ(world.floats.size(), 150u);
    EXPECT_TRUE(world.lamps.empty());
    EXPECT_EQ(world.ground.vertices.size(), 151u * 151);
    for (const GroveLeaf& leaf : world.litter)
        ASSERT_GT(AutumnWoods::ground(leaf.position.x, leaf.position.z), 0.0f);
    for (const GroveLeaf& leaf : world.floats) {
        EXPECT_LE(std::fabs(leaf.position.x), 0.85f);
        EXPECT_EQ(leaf.normal.xyz(), float3(0, 1, 0));
    }
}

TEST(AutumnWoodsWorld, IsSoundAndTheSameOnEveryCall) {
    grove_test::expectSoundWorld(woods());
    EXPECT_TRUE(grove_test::bitIdentical(woods(), AutumnWoods::world()));
}

// Regression figures: a change to any draw, rule or count of the builder moves them.
TEST(AutumnWoodsWorld, RegressionFigures) {
    // The sectors cover 341735 of the 350688 leaves, leaving 8953 thinned after them; the ground's
    // 135000 indices are 150 × 150 cells of two triangles on the 151 × 151 grid.
    const grove_test::WorldFigures expected{350688, 341735, 21000, 2600,  150,
                                            111451, 562896, 22801, 135000};
    EXPECT_EQ(grove_test::figuresOf(woods()), expected);
}

}  // namespace
}  // namespace quill
