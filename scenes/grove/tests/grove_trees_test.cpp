/*
 * Checks GroveTrees::grow on a small two-level recipe: growth is decided by the seed, leaf
 * attributes stay in range, the trunk alone works when there are no branch levels, one colour
 * tints every leaf, twig tubes are culled by eye height, and malformed recipes grow nothing. Every
 * growth goes into a fresh GroveWorld through grown, which fixes the placement arguments and a
 * scale of 1.2, so only the spec, the seed and the eye vary. Comparisons use exact bit equality,
 * so any change in the order of random draws shows up as a failure.
 */
#include "scenes/grove/GroveTrees.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <set>
#include <tuple>

#include "WorldChecks.h"

namespace quill {
namespace {

using grove_test::sameBits;

// A small two-level tree.
GroveTreeSpec smallTree() {
    // children, ratio, spread, from and rise each hold one entry per level. Shortening any of
    // them, or raising levels to 3, makes isWellFormed fail.
    GroveTreeSpec spec;
    spec.trunkLength = 3;
    spec.trunkRadius = 0.2f;
    spec.levels = 2;
    spec.children = {4, 3};
    spec.ratio = {0.6f, 0.5f};
    spec.spread = {0.9f, 0.7f};
    spec.from = {0.4f, 0.2f};
    spec.rise = {0.1f, -0.2f};
    spec.wander = 0.15f;
    spec.leavesPerPoint = 3;
    spec.clusterRadius = 0.3f;
    spec.leafSize = 0.1f;
    spec.palette = {float3(0.8f, 0.3f, 0.1f), float3(0.9f, 0.7f, 0.2f)};
    spec.bark = float3(0.05f);
    spec.barkLight = float3(0.15f);
    // The level-zero test shows how drawn governs the trunk tube: 3 gives 110 vertices, 2 gives 90
    // and -1 gives none.
    spec.drawn = 3;
    return spec;
}

// The default eye is taken from a default GroveWorld, so a caller that changes only the eye
// isolates its effect on culling.
GroveWorld grown(const GroveTreeSpec& spec, std::uint64_t seed, float3 eye = GroveWorld().eye) {
    GroveWorld world;
    world.eye = eye;
    GroveTrees::grow(spec, float3(1, 0, -2), float3(0.1f, 0, 0), 1.2f, seed, world);
    return world;
}

TEST(GroveTrees, TheSameInputsGrowTheSameTreeWhateverGrewBefore) {
    const GroveWorld a = grown(smallTree(), 77);
    const GroveWorld b = grown(smallTree(), 77);
    ASSERT_FALSE(a.leaves.empty());
    EXPECT_TRUE(sameBits(a.leaves, b.leaves));
    EXPECT_TRUE(test::bitIdentical(a.solid, b.solid));
    // A different seed must change the leaves; otherwise the equality above would prove nothing.
    EXPECT_FALSE(sameBits(a.leaves, grown(smallTree(), 78).leaves));

    // A tree has a stream of its own: grown after another tree it comes out the same.
    GroveWorld both;
    // A first tree grown with seed 5 consumes its own draws. The second tree, grown with the same
    // inputs as a, must still append exactly a's leaves.
    GroveTrees::grow(smallTree(), float3(-3, 0, 0), float3(0), 1, 5, both);
    const std::size_t before = both.leaves.size();
    GroveTrees::grow(smallTree(), float3(1, 0, -2), float3(0.1f, 0, 0), 1.2f, 77, both);
    EXPECT_TRUE(
        sameBits(std::vector<GroveLeaf>(both.leaves.begin() + static_cast<std::ptrdiff_t>(before),
                                        both.leaves.end()),
                 a.leaves));
}

// Leaf cards stay near their crown and carry the ranges the shaders expect.
TEST(GroveTrees, LeafCardsHaveUnitNormalsAndBoundedAttributes) {
    const GroveTreeSpec spec = smallTree();
    const GroveWorld world = grown(spec, 12);
    test::expectWellFormed(world.solid);
    grove_test::expectSoundLeaves(world.leaves);
    // Leaf size scales with the square root of the 1.2 scale: 0.1 * sqrt(1.2) is about 0.1095, so
    // sizes must fall between about 0.077 and 0.137.
    const float scale = 1.2f, root = std::sqrt(scale);
    for (const GroveLeaf& leaf : world.leaves) {
        EXPECT_GE(leaf.size(), spec.leafSize * root * 0.7f);
        EXPECT_LT(leaf.size(), spec.leafSize * root * 1.25f);
        EXPECT_GE(leaf.normal.w, 0.0f);
        // The upper bound is just under 2π.
        EXPECT_LT(leaf.normal.w, 6.283f);
        EXPECT_GE(leaf.color.w, 0.0f);
        EXPECT_LE(leaf.color.w, 1.0f);
        EXPECT_GT(leaf.position.y, 1.0f) << "leaves grow in the crown, not at the foot";
    }
    // The solid mesh holds only tube geometry, so every vertex carries the bark material.
    for (const MeshVertex& v : world.solid.vertices) EXPECT_EQ(v.color.w, GroveMaterial::bark);
}

// With no branch levels the trunk itself carries the leaves: its 9 steps give 9 leaf points.
TEST(GroveTrees, ALevelZeroTreeIsATrunkOfNineLeafPoints) {
    struct Case {
        int drawn;
        std::size_t tubeVertices;  // 10 rings of 11 sides, 9 on a tree drawn below level 3
    };
    for (const Case c : {Case{3, 110}, Case{2, 90}, Case{-1, 0}}) {
        GroveTreeSpec spec = smallTree();
        spec.levels = 0;
        // A zero cluster radius puts every leaf of a point on the point itself, so counting
        // distinct positions counts leaf points.
        spec.clusterRadius = 0;
        spec.drawn = c.drawn;
        const GroveWorld world = grown(spec, 5);
        EXPECT_EQ(world.solid.vertices.size(), c.tubeVertices) << "drawn " << c.drawn;
        // 9 leaf points times leavesPerPoint 3 makes 27 leaves.
        ASSERT_EQ(world.leaves.size(), 9u * 3);
        std::set<std::tuple<float, float, float>> points;
        for (const GroveLeaf& leaf : world.leaves)
            points.insert({leaf.position.x, leaf.position.y, leaf.position.z});
        EXPECT_EQ(points.size(), 9u);
        EXPECT_FALSE(points.contains({1, 0, -2})) << "the trunk's foot is no leaf point";
    }
}

TEST(GroveTrees, AOneColourPaletteColoursEveryLeafAlike) {
    GroveTreeSpec spec = smallTree();
    const float3 only(0.6f, 0.2f, 0.4f);
    spec.palette = {only};
    const GroveWorld world = grown(spec, 9);
    ASSERT_FALSE(world.leaves.empty());
    for (const GroveLeaf& leaf : world.leaves) {
        const float k = leaf.color.x / only.x;  // the card's brightness, 0.82...1.14
        EXPECT_GE(k, 0.82f);
        EXPECT_LT(k, 1.15f);
        // Every channel is scaled by the same k, so only brightness varies while the hue stays
        // fixed.
        EXPECT_NEAR(leaf.color.y, only.y * k, 1e-6f);
        EXPECT_NEAR(leaf.color.z, only.z * k, 1e-6f);
    }
}

// Twigs far above the viewpoint lose their tubes but nothing else: the draws are the same.
TEST(GroveTrees, TwigsSteeplyAboveTheEyeGetNoTube) {
    const GroveWorld level = grown(smallTree(), 21);
    // Lowering the eye by 40 makes the twigs steep enough to lose their tubes.
    const GroveWorld below = grown(smallTree(), 21, float3(1, -40, -2));
    EXPECT_LT(below.solid.vertices.size(), level.solid.vertices.size());
    // More than the trunk's 110 vertices must remain.
    EXPECT_GT(below.solid.vertices.size(), 110u) << "trunk and first-level branches keep theirs";
    // The leaves are bit-identical, so the culling changes neither the leaves nor the order of
    // random draws that places them.
    EXPECT_TRUE(sameBits(below.leaves, level.leaves));
}

TEST(GroveTrees, AMalformedRecipeGrowsNothing) {
    const std::function<void(GroveTreeSpec&)> breakages[] = {
        [](GroveTreeSpec& s) { s.children.pop_back(); },
        [](GroveTreeSpec& s) { s.ratio.clear(); },
        [](GroveTreeSpec& s) { s.spread.pop_back(); },
        [](GroveTreeSpec& s) { s.from.pop_back(); },
        [](GroveTreeSpec& s) { s.rise.clear(); },
        [](GroveTreeSpec& s) { s.palette.clear(); },
        [](GroveTreeSpec& s) { s.levels = -1; },
        [](GroveTreeSpec& s) { s.levels = 3; },
    };
    for (const auto& breakage : breakages) {
        GroveTreeSpec spec = smallTree();
        breakage(spec);
        // Each breakage must be reported, and growth must produce nothing at all, not a partial
        // tree.
        EXPECT_FALSE(spec.isWellFormed());
        const GroveWorld world = grown(spec, 1);
        EXPECT_TRUE(world.leaves.empty() && world.solid.vertices.empty());
    }
    // The unbroken recipe passes, so each failure above comes from its own breakage.
    EXPECT_TRUE(smallTree().isWellFormed());
}

TEST(GroveTrees, TurnTiltsByTheAngleAndTurnsAboutTheDirection) {
    const float3 directions[] = {float3(0, 1, 0), normalize(float3(0.2f, 0.98f, 0)),
                                 normalize(float3(1, 0.3f, -0.4f))};
    for (const float3 d : directions) {
        for (const float tilt : {0.0f, 0.5f, 1.2f}) {
            const float3 a = GroveTrees::turn(d, tilt, 0.3f);
            // The second child uses the same tilt with its turn about d offset by half a circle.
            const float3 b = GroveTrees::turn(d, tilt, 0.3f + 3.1415927f);
            EXPECT_NEAR(length(a), 1.0f, 1e-6f);
            EXPECT_NEAR(dot(a, d), std::cos(tilt), 1e-5f);
            // Half a turn about d puts the child on the opposite side.
            EXPECT_NEAR(dot(a - d * dot(a, d), b - d * dot(b, d)), -std::sin(tilt) * std::sin(tilt),
                        1e-5f);
        }
    }
}

}  // namespace
}  // namespace quill
