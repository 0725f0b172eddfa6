// What one Fairytale Castle pass draws of the terrain and the forest: what its frustum may see,
// and in the reflection only what the mirrored camera sees above the lake. And which lanterns a
// surface's shader visits: every one that can reach it, in their order.
#include "scenes/castle/CastleCull.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "core/Camera.h"
#include "scenes/castle/CastleLanternCells.h"

namespace quill {
namespace {

// The eye 3 m above the lake at the origin, looking level toward `target`.
CastleUniforms pass(float3 target, bool mirror = false) {
    CastleUniforms u{};
    u.viewProjection = Matrices::perspective(CastleUniforms::fovY, 16.0f / 9.0f,
                                             CastleUniforms::nearZ, CastleUniforms::farZ) *
                       Matrices::lookAt({0, 3, 0}, target, {0, 1, 0});
    u.misc.x = mirror ? 1 : 0;
    return u;
}

// The same, looking along -z, on a target of width x height pixels.
CastleUniforms sizedPass(float width, float height, bool mirror) {
    CastleUniforms u = pass({0, 3, -100}, mirror);
    u.eyeTime.y = mirror ? -3 : 3;  // the shaders' eye is reflected in the mirror pass
    u.viewport = float4(width, height, 1 / width, 1 / height);
    u.up.w = std::tan(CastleUniforms::fovY / 2);
    return u;
}

CastleTreeGPU treeAt(float3 foot, float kind, float height = 12) {
    return {float4(foot, height), float4(0.4f * height, kind, 0, 0)};
}

// Ground ahead and behind: one row of 64 cells 10 m deep from x = -320 to 320, at z = -100 and
// again at z = 100, on the water's level.
Mesh ground() {
    Mesh mesh;
    for (const float z : {-100.0f, 100.0f}) {
        const auto first = static_cast<std::uint32_t>(mesh.vertices.size());
        for (const float dz : {0.0f, 10.0f})
            for (int c = 0; c <= 64; ++c)
                mesh.vertices.push_back(
                    {float4(10.0f * static_cast<float>(c) - 320, 0, z + dz, 0), {}, {}});
        for (std::uint32_t c = 0; c < 64; ++c) {
            const std::uint32_t a = first + c, w = 65;
            mesh.indices.insert(mesh.indices.end(), {a, a + w, a + 1, a + 1, a + w, a + w + 1});
        }
    }
    return mesh;
}

TEST(CastleCulling, EachPassDrawsWhatItsOwnFrustumMaySee) {
    const Mesh terrain = ground();
    const CastleCull cull(terrain);
    ASSERT_EQ(cull.terrainPieces().size(), 8u) << "two rows of 128 triangles in runs of 32";
    const CastleTreeGPU conifers[] = {
        treeAt({0, 0, -100}, 0),    // ahead
        treeAt({0, 0, 100}, 0),     // behind
        treeAt({0, -20, -100}, 0),  // standing under the water
        treeAt({0, 5, -15}, 0, 2),  // a small one on the bank ahead: its image lies below the view
    };
    const CastleTreeGPU rounds[] = {treeAt({-60, 0, -100}, 1),
                                    treeAt({300, 0, -100}, 1)};  // at the left edge; far right

    CastleDrawList draws;
    cull.cull(pass({0, 3, -100}), conifers, rounds, draws);
    ASSERT_EQ(draws.conifers.size(), 3u);
    EXPECT_EQ(draws.conifers[0].position, conifers[0].position);
    EXPECT_EQ(draws.conifers[1].position, conifers[2].position);
    EXPECT_EQ(draws.conifers[2].position, conifers[3].position);
    ASSERT_EQ(draws.rounds.size(), 1u);
    EXPECT_EQ(draws.rounds[0].position, rounds[0].position);
    // Of the ground ahead only the runs in the middle (the view is about 40 degrees wide), none
    // of the ground behind.
    ASSERT_EQ(draws.terrain.size(), 1u);
    EXPECT_EQ(draws.terrain[0], (IndexSpan{96, 288}));

    cull.cull(pass({0, 3, -100}, true), conifers, rounds, draws);
    ASSERT_EQ(draws.conifers.size(), 1u)
        << "neither the drowned tree nor the one whose image is out of view";
    EXPECT_EQ(draws.conifers[0].position, conifers[0].position);
    EXPECT_EQ(draws.rounds.size(), 1u);
    EXPECT_EQ(draws.terrain, (std::vector<IndexSpan>{{96, 288}}));

    cull.cull(pass({0, 3, 100}), conifers, rounds, draws);
    ASSERT_EQ(draws.conifers.size(), 1u);
    EXPECT_EQ(draws.conifers[0].position, conifers[1].position);
    EXPECT_TRUE(draws.rounds.empty());
    EXPECT_EQ(draws.terrain, (std::vector<IndexSpan>{{480, 672}}));
}

TEST(CastleCulling, TreesOnlyAFewPixelsTallGoToThePlainLists) {
    // Looking level along -z from 3 m over the lake, at a target `height` pixels tall: a pixel
    // at distance d spans d * 2 tan(17 degrees) / height, so a 12 m tree at 100 m stands about
    // 106 pixels tall at 960x540.
    const struct {
        float distance, treeHeight, width, height;
        bool mirror, plain;
        const char* what;
    } cases[] = {
        {100, 12, 960, 540, false, false, "12 m at 100 m: about 106 pixels"},
        {300, 12, 960, 540, false, false, "at 300 m: about 35"},
        {900, 12, 960, 540, false, true, "at 900 m: about 12"},
        {300, 12, 320, 180, false, true, "at 300 m on a 320x180 target: about 12"},
        {600, 12, 1920, 1080, false, false, "at 600 m at 1920x1080: about 35"},
        {600, 12, 480, 270, true, true, "in the half-size reflection at 600 m: about 9"},
        {300, 12, 960, 540, true, false, "reflected at 300 m: as tall as the real one, 35"},
        {1000, 40, 960, 540, false, false, "a tall tree far off: 40 m at 1000 m, about 35"},
        {4000, 12, 1920, 1080, false, true, "far off on a large target: about 5"},
    };
    const CastleCull cull(ground());
    CastleDrawList draws;
    for (const auto& c : cases) {
        const CastleUniforms u = sizedPass(c.width, c.height, c.mirror);
        // Standing on the water's level ahead, so that the mirrored camera sees it too.
        const CastleTreeGPU tree = treeAt({0, 0, -c.distance}, 0, c.treeHeight);
        const CastleTreeGPU round = treeAt({0, 0, -c.distance}, 1, c.treeHeight);
        cull.cull(u, std::span(&tree, 1), std::span(&round, 1), draws);
        EXPECT_EQ(draws.plainConifers.size(), c.plain ? 1u : 0u) << c.what;
        EXPECT_EQ(draws.conifers.size(), c.plain ? 0u : 1u) << c.what;
        EXPECT_EQ(draws.plainRounds.size(), c.plain ? 1u : 0u) << c.what;
        EXPECT_EQ(draws.rounds.size(), c.plain ? 0u : 1u) << c.what;
    }

    // A row of trees stepping away splits into a near and a far run, each in the records' order;
    // a tree out of view goes to neither list.
    const CastleUniforms u = sizedPass(960, 540, false);
    const CastleTreeGPU row[] = {treeAt({0, 0, -50}, 0),  treeAt({2, 0, -1200}, 0),
                                 treeAt({-2, 0, -80}, 0), treeAt({0, 0, 100}, 0),
                                 treeAt({1, 0, -900}, 0), treeAt({3, 0, -60}, 0)};
    cull.cull(u, row, {}, draws);
    const auto feet = [](const std::vector<CastleTreeGPU>& trees) {
        std::vector<float> z;
        for (const CastleTreeGPU& t : trees) z.push_back(t.position.z);
        return z;
    };
    EXPECT_EQ(feet(draws.conifers), (std::vector<float>{-50, -80, -60}));
    EXPECT_EQ(feet(draws.plainConifers), (std::vector<float>{-1200, -900}));
}

TEST(CastleCulling, TheReflectionAndSmallTargetsDrawTheCoarseTerrain) {
    // From 3 m over the lake at the origin the castle stands about 431 m off, where a pixel of a
    // target `height` tall spans 431 * 2 tan(17 degrees) / height: a 2.5 m cell is about 5
    // pixels across at 960x540. The coarse grid here is the row behind alone, so that a pass
    // looking ahead shows which grid it drew: the fine one's runs ahead, or nothing.
    const struct {
        float width, height;
        bool mirror, coarse;
        const char* what;
    } cases[] = {
        {960, 540, false, false, "a fine cell about 5 pixels across"},
        {1920, 1080, false, false, "about 10"},
        {640, 360, false, false, "about 3.4, just over the bound"},
        {480, 270, false, true, "about 2.6"},
        {320, 180, false, true, "about 1.7"},
        {1920, 1080, true, true, "the reflection, at any size"},
        {480, 270, true, true, "a small reflection"},
    };
    const Mesh fine = ground();
    Mesh behind = fine;
    behind.indices.erase(behind.indices.begin(), behind.indices.begin() + 64 * 6);
    const CastleCull cull(fine, behind);
    CastleDrawList draws;
    for (const auto& c : cases) {
        cull.cull(sizedPass(c.width, c.height, c.mirror), {}, {}, draws);
        EXPECT_EQ(draws.coarseTerrain, c.coarse) << c.what;
        const std::vector<IndexSpan> ahead{{96, 288}};
        EXPECT_EQ(draws.terrain, c.coarse ? std::vector<IndexSpan>() : ahead) << c.what;
    }
}

std::vector<std::uint32_t> listed(std::span<const std::uint32_t> words, float x, float z) {
    const auto at = CastleLanternCells::at(words, x, z);
    return {at.begin(), at.end()};
}

TEST(CastleLanternCells, ListEveryLanternInReachOfAPointAndFewOthers) {
    // Two lanterns 100 apart on the x axis and one 30 beyond the second, higher up.
    const CastleLanternGPU lanterns[] = {
        {float4(0, 2, 0, 1)}, {float4(100, 2, 0, 2)}, {float4(130, 9, 0, 3)}};
    const auto words = CastleLanternCells::build(lanterns);
    const float r = CastleLanternCells::reach, cell = CastleLanternCells::cellSize;
    const struct {
        float x, z;
        std::vector<std::uint32_t> expected;
        const char* what;
    } cases[] = {
        {0, 0, {0}, "under the first"},
        {r - 0.01f, 0, {0}, "just in reach along x"},
        {0, -(r - 0.01f), {0}, "just in reach along z"},
        {0.7f * r, 0.7f * r, {0}, "just in reach on the diagonal"},
        {50, 0, {}, "midway, out of reach of both"},
        {115, 0, {1, 2}, "between the last two: both, in order"},
        {130, r - 0.01f, {2}, "in reach of the last alone"},
        {-r - 2 * cell, 0, {}, "off the grid"},
        {1e6f, -1e6f, {}, "far off the grid"},
    };
    for (const auto& c : cases) {
        const auto got = listed(words, c.x, c.z);
        // Neighbouring cells list a lantern a cell and a margin further out at most.
        for (const std::uint32_t i : c.expected)
            EXPECT_NE(std::find(got.begin(), got.end(), i), got.end()) << c.what << ": " << i;
        for (const std::uint32_t i : got) {
            const float dx = lanterns[i].lamp.x - c.x, dz = lanterns[i].lamp.z - c.z;
            const float slack = r + std::sqrt(2.0f) * cell + 2 * CastleLanternCells::margin;
            EXPECT_LE(dx * dx + dz * dz, slack * slack) << c.what << ": " << i;
        }
        EXPECT_TRUE(std::is_sorted(got.begin(), got.end())) << c.what;
    }

    const auto none = CastleLanternCells::build({});
    EXPECT_TRUE(listed(none, 0, 0).empty());
}

TEST(CastleLanternCells, NoPointOfTheCastlesGroundMissesALanternThatReachesIt) {
    const auto lanterns = CastleLanternGPU::lanterns(CastleLayout(1888));
    const auto words = CastleLanternCells::build(lanterns);
    const float r = CastleLanternCells::reach, cell = CastleLanternCells::cellSize;
    std::size_t longest = 0;
    // Every cell edge from a little off the grid to a little beyond it, and the points either
    // side of each by a hair, where a shader may round into the neighbouring cell.
    for (float x = -300; x <= 300; x += cell / 4)
        for (float z = -300; z <= 300; z += cell / 4)
            for (const float e : {0.0f, 1e-3f, -1e-3f}) {
                const auto got = listed(words, x + e, z - e);
                ASSERT_TRUE(std::is_sorted(got.begin(), got.end()));
                for (std::size_t i = 0; i < lanterns.size(); ++i) {
                    const float dx = lanterns[i].lamp.x - (x + e),
                                dz = lanterns[i].lamp.z - (z - e);
                    if (dx * dx + dz * dz <= r * r) {
                        ASSERT_NE(std::find(got.begin(), got.end(), i), got.end())
                            << "lantern " << i << " at (" << x + e << ", " << z - e << ")";
                    }
                }
                longest = std::max(longest, got.size());
            }
    EXPECT_LT(longest, lanterns.size() / 2) << "a cell lists only the lanterns near it";
}

}  // namespace
}  // namespace quill
