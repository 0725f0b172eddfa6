#include "scenes/grove/GroveWorld.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <optional>
#include <vector>

namespace quill {
namespace {

// A leaf `id` (its size, so it can be found after sorting) at `degrees` of bearing, 5 units
// from an eye at the origin and `height` above it.
GroveLeaf leafAt(double degrees, float height, float id) {
    const double b = degrees * std::numbers::pi / 180;
    const float3 p(static_cast<float>(5 * std::sin(b)), height,
                   static_cast<float>(-5 * std::cos(b)));
    return GroveLeaf(p, id, float3(0, 1, 0), 0, float3(1), 0);
}

GroveWorld worldWith(std::vector<GroveLeaf> leaves) {
    GroveWorld world;
    world.eye = float3(0);
    world.leaves = std::move(leaves);
    return world;
}

// The sector a sorted leaf with size `id` landed in, or none when it is not in a sector.
std::optional<int> sectorOf(const GroveWorld& world, float id) {
    for (int s = 0; s < GroveWorld::sectorCount; ++s) {
        const LeafRange r = world.sectors[static_cast<std::size_t>(s)];
        for (std::size_t i = r.lower; i < r.upper; ++i)
            if (world.leaves[i].size() == id) return s;
    }
    return std::nullopt;
}

TEST(GroveLeaf, PacksItsSixPartsIntoThreeVectors) {
    const GroveLeaf leaf(float3(1, 2, 3), 0.5f, float3(0, 1, 0), 2.5f, float3(0.1f, 0.2f, 0.3f),
                         0.7f);
    EXPECT_EQ(leaf.position, float4(1, 2, 3, 0.5f));
    EXPECT_EQ(leaf.normal, float4(0, 1, 0, 2.5f));
    EXPECT_EQ(leaf.color, float4(0.1f, 0.2f, 0.3f, 0.7f));
}

TEST(GroveWorld, StartsEmptyWithTheDefaultViewpoint) {
    const GroveWorld world;
    EXPECT_EQ(world.eye, float3(0, 1.8f, 8));
    EXPECT_EQ(world.steepest, 0.72f);
    EXPECT_TRUE(world.leaves.empty() && world.sectors.empty() && world.litter.empty() &&
                world.blades.empty() && world.floats.empty() && world.lamps.empty() &&
                world.solid.vertices.empty() && world.ground.vertices.empty());
    // Stones made by the mesh builder carry the grove's stone material.
    EXPECT_EQ(GroveWorld::stoneSurface(7, float3(0, 1, 0), float3(1)).w, GroveMaterial::stone);
}

TEST(GroveWorldSort, PutsEachLeafInTheSectorOfItsBearing) {
    struct Case {
        double degrees;
        float height;
        std::optional<int> sector;  // none: the remainder
    };
    // 5 units away, 0.72 * 5 = 3.6 < height - 0.5 is steeply above the eye.
    const Case cases[] = {
        {0, 0, 8},
        {12.4, 0, 8},
        {12.6, 0, 9},
        {-12.6, 0, 6},
        {99.9, 0, 15},
        {-99.9, 0, 0},
        {100, 0, std::nullopt},
        {-100, 0, std::nullopt},
        {180, 0, std::nullopt},
        {0, 4.0f, 8},
        {0, 4.2f, std::nullopt},
        {60, -30, 12},
    };
    std::vector<GroveLeaf> leaves;
    for (std::size_t i = 0; i < std::size(cases); ++i)
        leaves.push_back(leafAt(cases[i].degrees, cases[i].height, static_cast<float>(i + 1)));
    GroveWorld world = worldWith(leaves);
    SeededRandom random(3);
    world.sortLeaves(random);

    ASSERT_EQ(world.sectors.size(), 16u);
    for (std::size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(sectorOf(world, static_cast<float>(i + 1)), cases[i].sector)
            << cases[i].degrees << " degrees, " << cases[i].height << " up";
}

TEST(GroveWorldSort, KeepsEveryFifthRemainderLeafEnlargedAfterTheSectors) {
    std::vector<GroveLeaf> behind;
    for (int i = 0; i < 11; ++i) behind.push_back(leafAt(150 + i, 0, static_cast<float>(i + 1)));
    GroveWorld world = worldWith(behind);
    SeededRandom random(3);
    world.sortLeaves(random);

    ASSERT_EQ(world.sectors.size(), 16u);
    for (const LeafRange& range : world.sectors) EXPECT_EQ(range, (LeafRange{0, 0}));
    ASSERT_EQ(world.leaves.size(), 3u);
    for (std::size_t k = 0; k < 3; ++k) {
        EXPECT_EQ(world.leaves[k].position.xyz(), behind[5 * k].position.xyz());
        EXPECT_EQ(world.leaves[k].size(), behind[5 * k].size() * 2.1f);
    }
    EXPECT_EQ(random, SeededRandom(3)) << "nothing to shuffle, nothing drawn";
}

// Each sector of m > 1 leaves takes m - 1 draws and shuffles with next() mod m on all 64 bits; a
// single leaf takes none.
TEST(GroveWorldSort, ShufflesEachLargerSectorWithOneDrawPerStep) {
    std::vector<GroveLeaf> leaves;
    float id = 1;
    for (int i = 0; i < 3; ++i)
        leaves.push_back(leafAt(-45, static_cast<float>(i) * 0.1f, id++));  // sector 4
    leaves.push_back(leafAt(0, 0, id++));                                   // sector 8
    for (int i = 0; i < 4; ++i)
        leaves.push_back(leafAt(45, static_cast<float>(i) * 0.1f, id++));  // sector 11
    GroveWorld world = worldWith(leaves);
    SeededRandom random(99);
    world.sortLeaves(random);

    SeededRandom expected(99);
    std::vector<float> sector4 = {1, 2, 3};
    for (std::size_t m = 3; m >= 2; --m) std::swap(sector4[m - 1], sector4[expected.next() % m]);
    for (int i = 0; i < 3; ++i) expected.next();  // sector 11's shuffle
    EXPECT_EQ(random, expected) << "2 + 0 + 3 draws";

    ASSERT_EQ(world.sectors[4], (LeafRange{0, 3}));
    for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(world.leaves[i].size(), sector4[i]);
    EXPECT_EQ(world.sectors[8], (LeafRange{3, 4}));
    EXPECT_EQ(world.sectors[11], (LeafRange{4, 8}));
    EXPECT_EQ(world.leaves.size(), 8u);
}

// A leaf without a finite position has no bearing: it joins the remainder and is thinned like
// any other remainder leaf. (The undefined-behaviour sanitizer does not check float-to-integer
// conversions, so the places are asserted.)
TEST(GroveWorldSort, SendsLeavesWithoutAFinitePositionToTheRemainder) {
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    constexpr float inf = std::numeric_limits<float>::infinity();
    std::vector<GroveLeaf> leaves = {
        GroveLeaf(float3(nan, 0, -5), 1, float3(0, 1, 0), 0, float3(1), 0)};
    for (int i = 0; i < 4; ++i) leaves.push_back(leafAt(180, 0, static_cast<float>(2 + i)));
    leaves.push_back(GroveLeaf(float3(inf, 0, -5), 6, float3(0, 1, 0), 0, float3(1), 0));
    leaves.push_back(GroveLeaf(float3(0, 0, -inf), 7, float3(0, 1, 0), 0, float3(1), 0));
    leaves.push_back(leafAt(0, 0, 8));
    GroveWorld world = worldWith(leaves);
    SeededRandom random(3);
    world.sortLeaves(random);

    ASSERT_EQ(world.sectors.size(), 16u);
    EXPECT_EQ(world.sectors[8], (LeafRange{0, 1}));
    EXPECT_EQ(world.sectors.back().upper, 1u) << "only the finite leaf in front has a sector";
    ASSERT_EQ(world.leaves.size(), 3u);
    EXPECT_EQ(world.leaves[1].size(), 1 * 2.1f);  // remainder position 0, the NaN leaf
    EXPECT_EQ(world.leaves[2].size(), 6 * 2.1f);  // remainder position 5, the infinite leaf
}

TEST(GroveWorldVisible, SpansTheSectorsOfTheViewPlusAMargin) {
    struct Case {
        float bearing, half;
        SectorSpan expected;
    };
    const Case cases[] = {
        {0, 0.4f, {5, 10}},
        {0, 0, {7, 8}},
        {0, 1.8f, {0, 15}},   // wider than 100 degrees each way
        {3, 0.2f, {15, 15}},  // looking backwards: clamped
        {-3, 0.2f, {0, 0}},
        {1e30f, 1, {15, 15}},
        {std::numeric_limits<float>::quiet_NaN(), 0.4f, {0, 0}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GroveWorld::visible(c.bearing, c.half), c.expected)
            << c.bearing << ", " << c.half;
}

TEST(GroveWorldGround, LaysTheGridOutWithSlopeNormals) {
    GroveWorld world;
    world.addGround({3, 5, 2, 4, 10, float3(0.1f, 0.2f, 0.3f)},
                    [](float x, float) { return 0.5f * x; });
    const Mesh& g = world.ground;
    ASSERT_EQ(g.vertices.size(), 15u);
    ASSERT_EQ(g.indices.size(), 2u * 4 * 6);
    // Row 0 at the near edge, the last row depth behind it; columns from -halfWidth to +halfWidth.
    EXPECT_EQ(g.vertices[0].position, float4(-10, -5, 2, 0));
    EXPECT_EQ(g.vertices[14].position, float4(10, 5, -2, 0));
    EXPECT_EQ(g.vertices[2].position.x, 0.0f);
    EXPECT_EQ(g.vertices[7].color, float4(0.1f, 0.2f, 0.3f, GroveMaterial::ground));
    const float3 n = g.vertices[7].normal.xyz();
    EXPECT_NEAR(n.x, -0.06f / std::sqrt(0.06f * 0.06f + 0.12f * 0.12f),
                1e-6f);  // leaning away from the slope
    EXPECT_EQ(n.z, 0.0f);
    EXPECT_EQ((std::vector<std::uint32_t>(g.indices.begin(), g.indices.begin() + 6)),
              (std::vector<std::uint32_t>{0, 6, 5, 0, 1, 6}));
}

int heightCalls = 0;
float countedSlope(float x, float) {
    ++heightCalls;
    return 0.5f * x;
}

TEST(GroveWorldGround, FaceNormalsComeFromTheGridsOwnTriangles) {
    GroveWorld world;
    world.addGround({3, 5, 2, 4, 10, float3(0.1f)}, [](float, float z) { return z * z; });
    const std::vector<MeshVertex> before = world.ground.vertices;

    heightCalls = 0;
    world.addGround({3, 5, 2, 4, 10, float3(0.1f), true}, countedSlope);
    EXPECT_EQ(heightCalls, 15) << "one height per vertex";
    ASSERT_EQ(world.ground.vertices.size(), 30u);
    EXPECT_TRUE(std::equal(before.begin(), before.end(), world.ground.vertices.begin()))
        << "the first grid is left alone";
    const float3 facet = normalize(float3(-0.5f, 1, 0));
    for (std::size_t i = 15; i < 30; ++i) {
        const float3 n = world.ground.vertices[i].normal.xyz();
        EXPECT_NEAR(n.x, facet.x, 1e-6f) << i;
        EXPECT_NEAR(n.y, facet.y, 1e-6f) << i;
        EXPECT_NEAR(n.z, 0, 1e-6f) << i;
    }
}

}  // namespace
}  // namespace quill
