// What one Alpine Lake pass draws: the terrain grid's blocks and the spruces its frustum may see,
// and in the reflection only what the mirrored camera sees above the water.
#include "scenes/alpine/AlpineCull.h"

#include <gtest/gtest.h>

#include "core/Camera.h"

namespace quill {
namespace {

// The eye 3 m above the water at the origin, looking level toward `target`; with `mirror` the
// uniforms of the reflection pass.
AlpineUniforms pass(float3 target, bool mirror = false) {
    AlpineUniforms u{};
    u.viewProjection = Matrices::perspective(AlpineLake::fovY, 16.0f / 9.0f, AlpineLake::nearPlane,
                                             AlpineLake::farPlane) *
                       Matrices::lookAt({0, 3, 0}, target, {0, 1, 0});
    u.flags.x = mirror ? 1 : 0;
    return u;
}

AlpineTreeGPU treeAt(float3 foot, float height = 20) {
    return {float4(foot, height), float4(0.3f * height, 0, 0, 0)};
}

// A small grid of 6 rings out to 600 m on flat ground at the water's height (no baked maps).
class AlpineCulling : public ::testing::Test {
protected:
    static constexpr int rings = 6;
    AlpineGridMesh grid = AlpineGrid::build(rings, 600, 20);
    AlpineCull cull{grid, rings, AlpineHeights()};
    AlpineDrawList draws;

    // Whether the last pass drew the block of ring cells from `angle` on (a multiple of the block
    // size) between ring m and the next.
    bool drewBlock(int m, int angle) const {
        const auto first = static_cast<std::uint32_t>(3 * AlpineGrid::angles +
                                                      6 * (m * AlpineGrid::angles + angle));
        for (const IndexSpan& s : draws.terrain)
            if (s.first <= first && first + 6 * AlpineCull::blockAngles <= s.end) return true;
        return false;
    }
};

TEST_F(AlpineCulling, TheGridIsCutIntoBlocksOfItsRings) {
    const auto& pieces = cull.terrainPieces();
    const std::size_t blocks =
        (AlpineGrid::angles + AlpineCull::blockAngles - 1) / AlpineCull::blockAngles;
    ASSERT_EQ(pieces.size(), 1 + (rings - 1) * blocks);
    std::uint32_t next = 0;
    for (const BoundedSpan& p : pieces) {
        EXPECT_EQ(p.span.first, next);
        next = p.span.end;
        EXPECT_LE(p.bounds.min.y, -AlpineCull::heightMargin);
        EXPECT_GE(p.bounds.max.y, AlpineCull::heightMargin);
    }
    EXPECT_EQ(next, grid.indices.size());
}

TEST_F(AlpineCulling, EveryGridTriangleTurnsClockwiseSeenFromAbove) {
    // The terrain is a height field over the grid: the main pass leaves out the faces that turn
    // the other way (away from a camera above the ground). Seen from above, y up: clockwise.
    for (const AlpineGridMesh& g : {grid, AlpineGrid::build(150, 26000, 3)})
        for (std::size_t t = 0; t + 2 < g.indices.size(); t += 3) {
            const float2 a = g.vertices[g.indices[t]], b = g.vertices[g.indices[t + 1]],
                         c = g.vertices[g.indices[t + 2]];
            ASSERT_LT(cross(float3(b.x - a.x, 0, b.y - a.y), float3(c.x - a.x, 0, c.y - a.y)).y, 0)
                << "triangle " << t / 3 << " of " << g.indices.size() / 3;
        }
}

TEST_F(AlpineCulling, EachPassDrawsWhatItsOwnFrustumMaySee) {
    const AlpineTreeGPU trees[] = {
        treeAt({0, 0, -100}),    // ahead
        treeAt({0, 0, 100}),     // behind
        treeAt({-85, 0, -100}),  // its crown reaches in from beyond the left edge
        treeAt({0, -30, -100}),  // standing under the water
        treeAt({0, 5, -12}, 2),  // a small one on a ledge ahead: its image lies below the view
    };
    cull.cull(pass({0, 3, -100}), trees, draws);
    ASSERT_EQ(draws.trees.size(), 4u);
    EXPECT_EQ(draws.trees[0].position, trees[0].position);
    EXPECT_EQ(draws.trees[1].position, trees[2].position);
    EXPECT_EQ(draws.trees[3].position, trees[4].position);
    // Angle 380 of the front's 760 is straight ahead, 790 (the rear's 30th) straight behind.
    EXPECT_TRUE(drewBlock(3, 380));
    EXPECT_FALSE(drewBlock(3, 780));

    cull.cull(pass({0, 3, -100}, true), trees, draws);
    ASSERT_EQ(draws.trees.size(), 2u)
        << "neither the drowned tree nor the one whose image is out of view";
    EXPECT_EQ(draws.trees[0].position, trees[0].position);
    EXPECT_EQ(draws.trees[1].position, trees[2].position);

    EXPECT_TRUE(drewBlock(3, 380));

    // Turned around, the view sees the tree behind and the grid behind.
    cull.cull(pass({0, 3, 100}), trees, draws);
    ASSERT_EQ(draws.trees.size(), 1u);
    EXPECT_EQ(draws.trees[0].position, trees[1].position);
    EXPECT_FALSE(drewBlock(3, 380));
    EXPECT_TRUE(drewBlock(3, 780));
}

}  // namespace
}  // namespace quill
