// What one Alpine Lake pass draws: the terrain grid's blocks and the spruces its frustum may see,
// and in the reflection only what the mirrored camera sees above the water.
#include "scenes/alpine/AlpineCull.h"

#include <gtest/gtest.h>

#include <cmath>

#include "core/Camera.h"

namespace quill {
namespace {

// The eye 3 m above the water at the origin, looking level toward `target`, on a target `rows`
// pixels high; with `mirror` the uniforms of the reflection pass (the eye mirrored).
AlpineUniforms pass(float3 target, bool mirror = false, float rows = 540) {
    AlpineUniforms u{};
    u.viewProjection = Matrices::perspective(AlpineLake::fovY, 16.0f / 9.0f, AlpineLake::nearPlane,
                                             AlpineLake::farPlane) *
                       Matrices::lookAt({0, 3, 0}, target, {0, 1, 0});
    u.eyeTime = float4(0, mirror ? -3 : 3, 0, 0);
    u.target = float4(rows * 16 / 9, rows, 9 / (rows * 16), 1 / rows);
    u.up.w = std::tan(AlpineLake::fovY / 2);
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
    std::vector<std::uint32_t> coarse = AlpineGrid::coarseIndices(rings);
    AlpineCull cull{grid, coarse, rings, AlpineHeights()};
    AlpineDrawList draws;

    // Whether the last pass drew the block of ring cells from `angle` on (a multiple of the block
    // size) between ring m and the next; of the coarse grid, `angle` counts every other angle.
    bool drewBlock(int m, int angle, bool ofCoarse = false) const {
        const int columns = ofCoarse ? AlpineGrid::angles / 2 : AlpineGrid::angles;
        if (draws.coarseTerrain != ofCoarse) return false;
        const auto first = static_cast<std::uint32_t>(3 * columns + 6 * (m * columns + angle));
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
    // the other way (away from a camera above the ground). Seen from above, y up: clockwise. The
    // coarse grid turns the same way, and its triangles cover the disc of its last ring's corners
    // once over (so none overlap or leave a hole).
    const AlpineGridMesh scene = AlpineGrid::build(150, 26000, 3);
    const struct {
        const AlpineGridMesh& g;
        std::vector<std::uint32_t> indices;
        bool coarse;
    } cases[] = {{grid, grid.indices, false},
                 {scene, scene.indices, false},
                 {grid, coarse, true},
                 {scene, AlpineGrid::coarseIndices(150), true}};
    for (const auto& [g, indices, isCoarse] : cases) {
        double area = 0;
        for (std::size_t t = 0; t + 2 < indices.size(); t += 3) {
            const float2 a = g.vertices[indices[t]], b = g.vertices[indices[t + 1]],
                         c = g.vertices[indices[t + 2]];
            const float turn =
                cross(float3(b.x - a.x, 0, b.y - a.y), float3(c.x - a.x, 0, c.y - a.y)).y;
            ASSERT_LT(turn, 0) << "triangle " << t / 3 << " of " << indices.size() / 3;
            area -= 0.5 * turn;
        }
        if (!isCoarse) continue;
        // The polygon through every other vertex of the last ring.
        const std::size_t A = AlpineGrid::angles, last = 1 + (g.vertices.size() - 1 - A);
        double disc = 0;
        for (std::size_t a = 0; a < A; a += 2) {
            const float2 p = g.vertices[last + a], q = g.vertices[last + (a + 2) % A];
            disc += 0.5 * (static_cast<double>(q.x) * p.y - static_cast<double>(p.x) * q.y);
        }
        EXPECT_NEAR(area, std::fabs(disc), 1e-4 * std::fabs(disc));
        EXPECT_EQ(indices.size(), g.indices.size() / 2);
    }
}

TEST_F(AlpineCulling, TheReflectionAndSmallTargetsDrawTheCoarseGrid) {
    // A front cell of the grid spans 4.8 mrad; a pixel of a 540-row target 1.5 mrad, so the fine
    // grid's cells are 3.2 pixels across at 960 x 540, 1.6 at 480 x 270, 1.1 at 320 x 180.
    const struct {
        const char* what;
        float rows;
        bool mirror, coarse;
    } cases[] = {
        {"960 x 540", 540, false, false},
        {"1920 x 1080", 1080, false, false},
        {"480 x 270", 270, false, false},
        {"320 x 180", 180, false, true},
        {"240 x 135", 135, false, true},
        {"the reflection, even on a large target", 1080, true, true},
    };
    const auto within = [](const std::vector<IndexSpan>& spans, std::size_t size) {
        for (const IndexSpan& s : spans)
            if (s.end > size || s.first >= s.end) return false;
        return !spans.empty();
    };
    for (const auto& c : cases) {
        cull.cull(pass({0, 3, -100}, c.mirror, c.rows), {}, draws);
        EXPECT_EQ(draws.coarseTerrain, c.coarse) << c.what;
        EXPECT_TRUE(within(draws.terrain, c.coarse ? coarse.size() : grid.indices.size()))
            << c.what;
    }

    // The coarse grid's blocks tile its indices, in its order, and its view culls as the fine
    // one's does: turned around, the pass draws fewer blocks than the whole grid.
    std::uint32_t next = 0;
    for (const BoundedSpan& p : cull.coarseTerrainPieces()) {
        EXPECT_EQ(p.span.first, next);
        next = p.span.end;
    }
    EXPECT_EQ(next, coarse.size());
    cull.cull(pass({0, 3, 100}, false, 180), {}, draws);
    std::size_t drawn = 0;
    for (const IndexSpan& s : draws.terrain) drawn += s.count();
    EXPECT_GT(drawn, 0u);
    EXPECT_LT(drawn, coarse.size() / 2);

    // Without coarse indices the passes keep to the fine grid.
    const AlpineCull fineOnly(grid, rings, AlpineHeights());
    fineOnly.cull(pass({0, 3, -100}, true, 180), {}, draws);
    EXPECT_FALSE(draws.coarseTerrain);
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

    // The reflection draws the coarse grid, of every other angle.
    EXPECT_TRUE(drewBlock(3, 180, true));
    EXPECT_FALSE(drewBlock(3, 390, true));

    // Turned around, the view sees the tree behind and the grid behind.
    cull.cull(pass({0, 3, 100}), trees, draws);
    ASSERT_EQ(draws.trees.size(), 1u);
    EXPECT_EQ(draws.trees[0].position, trees[1].position);
    EXPECT_FALSE(drewBlock(3, 380));
    EXPECT_TRUE(drewBlock(3, 780));
}

TEST_F(AlpineCulling, TreesGoToTheWholeOrThePlainSpruceOrNoneByTheirHeightOnTheTarget) {
    // A 20 m tree straight ahead: at 960 x 540 a pixel spans 1.5 mm per metre of distance, so it
    // stands 16 pixels tall at about 835 m; on a 96 x 54 target it is a pixel tall at 1.34 km.
    enum class Drawn { whole, plain, none };
    const struct {
        const char* what;
        float distance, rows;
        bool mirror;
        Drawn drawn;
    } cases[] = {
        {"near, whole", 100, 540, false, Drawn::whole},
        {"just inside 16 pixels", 800, 540, false, Drawn::whole},
        {"just beyond 16 pixels", 870, 540, false, Drawn::plain},
        {"far", 2000, 540, false, Drawn::plain},
        {"over a pixel on a small target", 1200, 54, false, Drawn::plain},
        {"under a pixel on a small target", 1500, 54, false, Drawn::none},
        // The reflection's half-size target: the same tree is half as tall there, measured from
        // the real eye although the pass's eye is mirrored.
        {"the main pass draws it whole", 500, 540, false, Drawn::whole},
        {"its image in the half-size reflection is plain", 500, 270, true, Drawn::plain},
        {"a near image in the reflection stays whole", 100, 270, true, Drawn::whole},
    };
    for (const auto& c : cases) {
        const AlpineTreeGPU tree = treeAt({0, 0, -c.distance});
        const AlpineTreeGPU trees[] = {tree};
        cull.cull(pass({0, 3, -100}, c.mirror, c.rows), trees, draws);
        EXPECT_EQ(draws.trees.size(), c.drawn == Drawn::whole ? 1u : 0u) << c.what;
        EXPECT_EQ(draws.plainTrees.size(), c.drawn == Drawn::plain ? 1u : 0u) << c.what;
    }

    // Each list keeps the records' order; a tree out of view goes to neither.
    const AlpineTreeGPU trees[] = {treeAt({0, 0, -1500}), treeAt({0, 0, -50}),
                                   treeAt({0, 0, -1000}), treeAt({0, 0, 1500}),
                                   treeAt({0, 0, -60})};
    cull.cull(pass({0, 3, -100}), trees, draws);
    const auto feet = [](const std::vector<AlpineTreeGPU>& list) {
        std::vector<float> z;
        for (const AlpineTreeGPU& t : list) z.push_back(t.position.z);
        return z;
    };
    EXPECT_EQ(feet(draws.trees), (std::vector<float>{-50, -60}));
    EXPECT_EQ(feet(draws.plainTrees), (std::vector<float>{-1500, -1000}));
}

}  // namespace
}  // namespace quill
