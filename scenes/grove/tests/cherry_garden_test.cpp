/*
 * Checks the cherry garden builder: the petal option, the sky presets, the pond ground and back
 * rise, the lantern and bridge meshes each built into an empty world, and the cached full world's
 * lamps, counts, petal colours, determinism and regression figures. garden() builds the costly
 * world once for all tests. pinkIndex turns a petal colour back into its place in the pinks
 * palette, so sets of indices show which pinks each kind of petal uses.
 */
#include "scenes/grove/CherryGarden.h"

#include <gtest/gtest.h>

#include <set>
#include <string_view>

#include "WorldChecks.h"

namespace quill {
namespace {

// The world is costly: built once for the whole program.
const GroveWorld& garden() {
    static const GroveWorld world = CherryGarden::world();
    return world;
}

// An exact match only; any other colour yields pinks.size(), which would then show up in the index
// sets and fail them.
std::size_t pinkIndex(float3 color) {
    for (std::size_t i = 0; i < CherryGarden::pinks.size(); ++i)
        if (CherryGarden::pinks[i] == color) return i;
    return CherryGarden::pinks.size();
}

TEST(CherryGarden, PetalsOfEachOptionValue) {
    // Only exact lowercase values count: "FEW" falls back to 200 like empty or unknown values.
    const std::pair<std::string_view, int> cases[] = {{"many", 420}, {"few", 70},  {"some", 200},
                                                      {"", 200},     {"FEW", 200}, {"heaps", 200}};
    for (const auto& [value, count] : cases) EXPECT_EQ(CherryGarden::petals(value), count) << value;
}

TEST(CherryGarden, SkyPresetsChangeOnlyTheirOwnFields) {
    // Every field gets a distinct value, so a preset that touches any field beyond its own shows
    // up in the whole-state comparison.
    SkyState base;
    base.date = Date{1.7e9};
    base.hour = 15.25f;
    base.dayOfYear = 120;
    base.sunElevation = 31;
    base.sunAzimuth = 220;
    base.moonElevation = -12;
    base.moonAzimuth = 80;
    base.moonPhase = 0.2f;
    base.moonIllumination = 0.35f;
    base.latitude = 35.68;
    base.longitude = 139.69;

    SkyState morning = base;
    morning.sunElevation = 24;
    morning.sunAzimuth = 128;
    SkyState night = base;
    night.sunElevation = -24;
    night.moonElevation = 30;
    night.moonAzimuth = 205;
    night.moonPhase = 0.48f;
    night.moonIllumination = 0.98f;

    EXPECT_EQ(CherryGarden::sky(base, "morning"), morning);
    EXPECT_EQ(CherryGarden::sky(base, "night"), night);
    // Unknown, empty or capitalised names return the state unchanged.
    for (std::string_view other : {"clock", "", "noon", "Night"})
        EXPECT_EQ(CherryGarden::sky(base, other), base) << other;
}

TEST(CherryGarden, GroundHasAFlatPondBedAndRisesAtTheBack) {
    EXPECT_EQ(CherryGarden::ground(-0.4f, 0), -0.55f);
    // The rise beyond z = -14: 0.1 a unit, at most 2.4, nothing in front of it.
    const std::pair<float, float> rises[] = {{-5, 0},     {-14, 0},    {-16, 0.2f},
                                             {-30, 1.6f}, {-38, 2.4f}, {-60, 2.4f}};
    // The rise is 0.1 per unit beyond z = -14, capped at 2.4: z = -30 gives 16 × 0.1 = 1.6 and z =
    // -38 reaches the cap; checking three x values shows it does not depend on x.
    for (const auto& [z, rise] : rises)
        for (const float x : {-12.0f, 0.0f, 9.0f})
            EXPECT_NEAR(CherryGarden::ground(x, z) - CherryGarden::basin(x, z), rise, 1e-5f)
                << x << ", " << z;
}

TEST(CherryGarden, TheLanternIsSixLathesAndSixPillars) {
    GroveWorld world;
    CherryGarden::addLantern(float3(-3, 0.2f, -7.9f), world);
    test::expectWellFormed(world.solid);
    EXPECT_EQ(world.solid.vertices.size(), 584u);
    EXPECT_EQ(world.solid.indices.size(), 292u * 3);
    std::size_t glowing = 0;
    for (const MeshVertex& v : world.solid.vertices) {
        if (v.color.w == GroveMaterial::glow) ++glowing;
        else EXPECT_EQ(v.color.w, GroveMaterial::stone);
        EXPECT_GE(v.position.y, 0.2f - 0.1f - 1e-6f);
        EXPECT_LE(v.position.y, 0.2f + 1.66f + 1e-6f);
    }
    EXPECT_EQ(glowing, 6u * 4) << "the light chamber only";
}

TEST(CherryGarden, TheBridgeIsPlanksRailsBeamsAndUprightPosts) {
    GroveWorld world;
    CherryGarden::addBridge(world);
    test::expectWellFormed(world.solid);
    // 26 planks and 12 posts of 24 vertices; 4 capped tubes of 21 rings of 7 and a tip.
    EXPECT_EQ(world.solid.vertices.size(), 26u * 24 + 12 * 24 + 4 * (21 * 7 + 1));
    for (const MeshVertex& v : world.solid.vertices) ASSERT_EQ(v.color.w, GroveMaterial::wood);
    // The posts are not turned: their side faces keep the axis normals.
    const std::size_t firstPost = 26 * 24 + 2 * (21 * 7 + 1);
    EXPECT_EQ(world.solid.vertices[firstPost].normal, float4(1, 0, 0, 0));
    EXPECT_EQ(world.solid.vertices[firstPost].color,
              float4(0.207f, 0.0765f, 0.0495f, GroveMaterial::wood));
}

TEST(CherryGardenWorld, HasItsLampsAndCounts) {
    const GroveWorld& world = garden();
    EXPECT_EQ(world.eye, float3(0, 1.75f, 7.6f));
    const std::vector<GroveLamp> lamps = {
        {float4(5.2f, 0.5f, 1, 3.4f), float3(1, 0.66f, 0.5f)},
        {float4(-5.9f, 0.5f, -3.6f, 3.2f), float3(1, 0.64f, 0.52f)},
        {float4(-3, 1.12f, -7.9f, 2), float3(1, 0.56f, 0.2f)},
        {float4(0.4f, 0.7f, -12, 4.6f), float3(1, 0.6f, 0.48f)},
    };
    // Vector equality checks the lamps' order as well as their values.
    EXPECT_EQ(world.lamps, lamps);
    EXPECT_EQ(world.blades.size(), 9000u);
    EXPECT_EQ(world.litter.size(), 9000u);
    EXPECT_GT(world.floats.size(), 0u);
    EXPECT_LT(world.floats.size(), 1500u);
    EXPECT_EQ(world.ground.vertices.size(), 131u * 151);
}

TEST(CherryGardenWorld, PetalsTakeThePinksFloatingOnesNeverTheDeepest) {
    std::set<std::size_t> fallen, floating;
    // Fallen petals must use all four pinks, floating ones only indices 1 to 3, each floating at y
    // = 0.006 over ground below -0.05.
    for (const GroveLeaf& p : garden().litter) fallen.insert(pinkIndex(p.color.xyz()));
    for (const GroveLeaf& p : garden().floats) {
        floating.insert(pinkIndex(p.color.xyz()));
        EXPECT_LT(CherryGarden::ground(p.position.x, p.position.z), -0.05f) << "over the water";
        EXPECT_EQ(p.position.y, 0.006f);
    }
    EXPECT_EQ(fallen, (std::set<std::size_t>{0, 1, 2, 3}));
    EXPECT_EQ(floating, (std::set<std::size_t>{1, 2, 3}));
}

TEST(CherryGardenWorld, IsSoundAndTheSameOnEveryCall) {
    grove_test::expectSoundWorld(garden());
    EXPECT_TRUE(grove_test::bitIdentical(garden(), CherryGarden::world()));
}

// Regression figures: a change to any draw, rule or count of the builder moves them.
TEST(CherryGardenWorld, RegressionFigures) {
    // Leaves equal sector leaves here, so no thinned remainder follows the sectors; the ground's
    // 117000 indices are 130 × 150 cells of two triangles on the 131 × 151 grid.
    const grove_test::WorldFigures expected{144144, 144144, 9000,  9000,  421,
                                            60736,  298446, 19781, 117000};
    EXPECT_EQ(grove_test::figuresOf(garden()), expected);
}

}  // namespace
}  // namespace quill
