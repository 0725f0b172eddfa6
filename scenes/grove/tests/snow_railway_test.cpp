#include "scenes/grove/SnowRailway.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string_view>

#include "WorldChecks.h"
#include "tests/support/GeometryChecks.h"

namespace quill {
namespace {

using SnowRailway::TrainPosition;

// The world is costly: built once for the whole program.
const GroveWorld& valley() {
    static const GroveWorld world = SnowRailway::world();
    return world;
}

std::size_t countMaterial(const Mesh& mesh, float material) {
    std::size_t n = 0;
    for (const MeshVertex& v : mesh.vertices) n += v.color.w == material;
    return n;
}

TEST(SnowRailway, Timetable) {
    struct Case {
        std::string_view value;
        double clock;
        std::optional<TrainPosition> train;
    };
    const Case cases[] = {
        {"off", 0, std::nullopt},
        {"off", 40, std::nullopt},
        {"off", 78, std::nullopt},
        {"sometimes", 2.9, std::nullopt},  // the line is empty for 3 s
        {"sometimes", 3, TrainPosition{-70, 1}},
        {"sometimes", 3 + 70 / 8.5, TrainPosition{0, 1}},
        {"sometimes", 3 + 140 / 8.5, std::nullopt},  // gone at x = 70
        {"sometimes", 40, std::nullopt},
        {"sometimes", 78, TrainPosition{70, -1}},  // the second run starts at the far end
        {"sometimes", 153, TrainPosition{-70, 1}},
        {"often", 3 + 140 / 8.5, std::nullopt},
        {"often", 37, TrainPosition{70, -1}},
        {"often", 40, TrainPosition{44.5f, -1}},
        {"", 40, std::nullopt},  // values not listed run every 75 s
        {"", 78, TrainPosition{70, -1}},
        {"always", 153, TrainPosition{-70, 1}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SnowRailway::train(c.value, c.clock), c.train) << c.value << " at " << c.clock;
}

TEST(SnowRailway, FlakesOfEachOptionValue) {
    const std::pair<std::string_view, int> cases[] = {
        {"heavy", 2200}, {"none", 0}, {"light", 800}, {"", 800}, {"Heavy", 800}, {"blizzard", 800}};
    for (const auto& [value, count] : cases) EXPECT_EQ(SnowRailway::flakes(value), count) << value;
}

TEST(SnowRailway, SkyPresetsChangeOnlyTheirOwnFields) {
    SkyState base;
    base.date = Date{1.7e9};
    base.hour = 13.5f;
    base.dayOfYear = 20;
    base.sunElevation = 18;
    base.sunAzimuth = 190;
    base.moonElevation = 5;
    base.moonAzimuth = 100;
    base.moonPhase = 0.7f;
    base.moonIllumination = 0.4f;
    base.latitude = 46.5;
    base.longitude = 8.1;

    SkyState night = base;
    night.sunElevation = -24;
    night.moonElevation = 34;
    night.moonAzimuth = 232;
    night.moonPhase = 0.46f;
    night.moonIllumination = 0.97f;
    SkyState dusk = base;
    dusk.sunElevation = -5.5f;
    dusk.sunAzimuth = 250;
    dusk.moonElevation = -20;

    EXPECT_EQ(SnowRailway::sky(base, "night"), night);
    EXPECT_EQ(SnowRailway::sky(base, "dusk"), dusk);
    for (std::string_view other : {"clock", "", "Night", "dawn"})
        EXPECT_EQ(SnowRailway::sky(base, other), base) << other;
}

TEST(SnowRailway, GroundHasARiverBedSlopesAndMountains) {
    // On the river line the bank term is 0 whatever the noise: the bed lies at -0.9.
    for (const float z : {25.0f, 0.0f, -10.0f, -33.0f})
        EXPECT_EQ(SnowRailway::ground(SnowRailway::center(z), z), -0.9f) << z;
    // In front of the mountains the slopes stay below 6 n + 30 <= 36; beyond z = -40 the
    // mountains rise with the distance.
    float front = 0, back = 0;
    for (float x = -150; x <= 150; x += 5) {
        for (float z = -40; z <= 30; z += 5)
            ASSERT_LE(SnowRailway::ground(x, z), 36.0f) << x << ", " << z;
        front += SnowRailway::ground(x, -40);
        back += SnowRailway::ground(x, -160);
    }
    EXPECT_GT(back, front + 61 * 30) << "the mountains stand at least 30 higher on average";
}

TEST(SnowRailway, FirSitesKeepClearOfRiverTrackViewAndBuildings) {
    const float z = -25;
    const float bank = SnowRailway::center(z) + SnowRailway::width(z);
    struct Case {
        float x, z;
        bool clear;
    };
    const Case cases[] = {
        {-30, -4.5f, false},  // exactly 5.5 from the track
        {-30, -4.49f, true},    {-30, -15.5f, false},
        {-30, -15.51f, true},   {-20.5f, 0.4f, false},  // exactly 4.4 from the house at (-20.5, -4)
        {-20.5f, 0.41f, true},  {11.5f, -2, false},     // in the corridor in front of the viewer
        {12, -2, true},         {bank + 2.9f, z, false},  // too near the river
        {bank + 3.1f, z, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SnowRailway::firSiteClear(c.x, c.z), c.clear) << c.x << ", " << c.z;
}

TEST(SnowRailway, FirPlacementStopsAtEitherCap) {
    SeededRandom random(1224);
    const SnowRailway::FirPlacement placement = SnowRailway::placeFirs(random);
    const auto& sites = placement.sites;
    ASSERT_EQ(sites.size(), 330u) << "the fir cap ends it with attempts left";
    EXPECT_LT(placement.attempts, 20000);
    for (std::size_t i = 0; i < sites.size(); ++i) {
        const auto& fir = sites[i];
        const bool near = i < 120;
        EXPECT_TRUE(SnowRailway::firSiteClear(fir.base.x, fir.base.z)) << i;
        EXPECT_EQ(fir.base.y, SnowRailway::ground(fir.base.x, fir.base.z) - 0.2f);
        EXPECT_EQ(fir.seed, 13 * (i + 1) + 700);
        EXPECT_GE(fir.base.z, near ? -34.0f : -95.0f);
        EXPECT_LT(fir.base.z, near ? 17.0f : -30.0f);
        EXPECT_EQ(fir.cards, fir.base.z > 0     ? 2600
                             : fir.base.z > -14 ? 1500
                             : fir.base.z > -35 ? 620
                                                : 190);
        for (std::size_t j = 0; j < i; ++j)
            ASSERT_GT(
                distance(float2(fir.base.x, fir.base.z), float2(sites[j].base.x, sites[j].base.z)),
                near ? 2.3f : 1.8f)
                << i << " near " << j;
    }

    // The attempt cap ends it with firs still wanted.
    for (const int attempts : {1, 500}) {
        SeededRandom again(1224);
        const auto capped = SnowRailway::placeFirs(again, 330, attempts);
        EXPECT_EQ(capped.attempts, attempts);
        EXPECT_LT(capped.sites.size(), 330u);
        // Two draws a rejected attempt, three a kept one.
        SeededRandom replay(1224);
        for (int k = 0; k < 2 * attempts + static_cast<int>(capped.sites.size()); ++k)
            replay.next();
        EXPECT_EQ(again, replay);
    }
}

TEST(SnowRailway, FirIsATrunkAndItsNeedleCards) {
    GroveWorld world;
    const float3 base(3, 1, -20);
    SnowRailway::addFir(7, base, 500, 42, world);
    EXPECT_EQ(world.solid.vertices.size(), 3u * 5);
    test::expectWellFormed(world.solid);
    ASSERT_EQ(world.leaves.size(), 500u);
    grove_test::expectSoundLeaves(world.leaves);
    for (const GroveLeaf& card : world.leaves) {
        const float3 p = card.position.xyz();
        EXPECT_LE(length(float2(p.x - base.x, p.z - base.z)), 7 * 0.25f) << "within the crown";
        EXPECT_GT(p.y, base.y);
        EXPECT_LT(p.y, base.y + 7 * 1.2f);
        EXPECT_GE(card.color.w, 0.25f);
        EXPECT_LE(card.color.w, 1.0f);
    }
}

// With H = 4.55 a draw a below 0.00024 rounds the whorl to 10 / 9.555 of the height, above the
// crown's top (1 / 0.98): the card sits on the axis instead of getting a crown radius that is
// not a number. The fir of seed 89 has four such cards.
TEST(SnowRailway, FirCardsRoundedAboveTheCrownStayOnTheAxis) {
    GroveWorld world;
    const float3 base(0, 0, 0);
    SnowRailway::addFir(4.55f, base, 2600, 89, world);
    grove_test::expectSoundLeaves(world.leaves);
    std::size_t onAxis = 0;
    for (const GroveLeaf& card : world.leaves) {
        if (card.color.w != 0.25f) continue;  // open 0.25: radial distance 0
        ++onAxis;
        EXPECT_EQ(card.position.x, base.x);
        EXPECT_EQ(card.position.z, base.z);
        EXPECT_GT(card.position.y, base.y + 4.55f);
    }
    EXPECT_EQ(onAxis, 4u);
}

TEST(SnowRailway, ViaductIsStoneWithGlowingLanternsButNoLamps) {
    GroveWorld world;
    SnowRailway::addViaduct(world);
    test::expectWellFormed(world.solid);
    EXPECT_TRUE(world.lamps.empty());
    // Nine arches (two faces of 18 quads and 2 end pieces, an underside of 18 quads), deck,
    // parapets and seven posts of three boxes, and two boxes for each pier.
    const std::size_t fixed = 9 * (2 * 20 + 18) * 4 + 3 * 24 + 7 * 3 * 24;
    ASSERT_EQ((world.solid.vertices.size() - fixed) % 48, 0u);
    const std::size_t piers = (world.solid.vertices.size() - fixed) / 48;
    EXPECT_GE(piers, 1u);
    EXPECT_LE(piers, 10u);
    EXPECT_EQ(countMaterial(world.solid, GroveMaterial::glow), 7u * 24);
    EXPECT_EQ(countMaterial(world.solid, GroveMaterial::wood), 7u * 2 * 24);
    // The deck and parapets span the valley.
    const Box bounds = world.solid.bounds();
    EXPECT_EQ(bounds.min.x, -48);
    EXPECT_EQ(bounds.max.x, 48);
}

TEST(SnowRailway, HouseAndLampPostStandOnTheGround) {
    GroveWorld world;
    SnowRailway::addHouse(17, -3.4f, -0.55f, 0.85f, world);
    test::expectWellFormed(world.solid);
    // 37 boxes and 6 roof quads; 20 lit panes.
    EXPECT_EQ(world.solid.vertices.size(), 37u * 24 + 6 * 4);
    EXPECT_EQ(countMaterial(world.solid, GroveMaterial::glow), 20u * 24);
    const float foot =
        SnowRailway::ground(17, -3.4f) - 0.15f - 0.1f * 0.85f;  // the plinth's underside
    EXPECT_NEAR(world.solid.bounds().min.y, foot, 1e-5f);
    EXPECT_TRUE(world.lamps.empty());

    SnowRailway::addLampPost(13.4f, -1, 3.8f, world);
    const float h = SnowRailway::ground(13.4f, -1);
    ASSERT_EQ(world.lamps.size(), 1u);
    EXPECT_EQ(world.lamps[0],
              (GroveLamp{float4(13.4f, h + 2.5f, -1, 3.8f), float3(1, 0.58f, 0.24f)}));
    EXPECT_EQ(world.solid.vertices.size(), 37u * 24 + 6 * 4 + 3 * 24);
}

TEST(SnowRailway, TrainMeshIsNinetyFourBoxes) {
    const Mesh train = SnowRailway::trainMesh();
    EXPECT_EQ(train.vertices.size(), 2256u);
    EXPECT_EQ(train.indices.size(), 1128u * 3);
    test::expectWellFormed(train);
    EXPECT_TRUE(test::bitIdentical(train, SnowRailway::trainMesh()));
    // Windows (4 cars x 14) and lights at both ends (2 x 3) glow.
    EXPECT_EQ(countMaterial(train, GroveMaterial::glow), 62u * 24);
    const Box bounds = train.bounds();
    EXPECT_NEAR(bounds.min.x, -19.2f, 1e-5f);
    EXPECT_NEAR(bounds.max.x, 19.2f, 1e-5f);
    EXPECT_EQ(bounds.min.y, 0);
    EXPECT_NEAR(bounds.max.y, 3, 1e-6f);
}

TEST(SnowRailwayWorld, HasItsGroundLampsAndCounts) {
    const GroveWorld& world = valley();
    EXPECT_EQ(world.eye, float3(0, 6.2f, 27));
    EXPECT_EQ(world.steepest, 0.62f);
    EXPECT_EQ(world.ground.vertices.size(), 53361u);
    EXPECT_EQ(world.ground.indices.size(), 105800u * 3);
    EXPECT_TRUE(world.litter.empty() && world.blades.empty() && world.floats.empty());
    ASSERT_EQ(world.lamps.size(), 2u);
    EXPECT_EQ(world.lamps[0].position.w, 4.2f);
    EXPECT_EQ(world.lamps[1].position.w, 3.8f);
}

// Every field of every record is finite: a fir card whose whorl rounds above the crown would
// otherwise carry NaN (and the sort keeps one in five of those).
TEST(SnowRailwayWorld, IsSoundAndTheSameOnEveryCall) {
    grove_test::expectSoundWorld(valley());
    EXPECT_TRUE(grove_test::bitIdentical(valley(), SnowRailway::world()));
}

// Regression figures: a change to any draw, rule or count of the builder moves them.
TEST(SnowRailwayWorld, RegressionFigures) {
    SeededRandom random(1224);
    const SnowRailway::FirPlacement placement = SnowRailway::placeFirs(random);
    std::size_t cards = 0;
    for (const auto& fir : placement.sites) cards += static_cast<std::size_t>(fir.cards);
    EXPECT_EQ(placement.sites.size(), 330u);
    EXPECT_EQ(placement.attempts, 1141);
    EXPECT_EQ(cards, 204810u) << "222,610 needle cards with the eight fixed firs' 17,800";

    const grove_test::WorldFigures expected{222610, 222610, 0, 0, 0, 25344, 106236, 53361, 317400};
    EXPECT_EQ(grove_test::figuresOf(valley()), expected);
}

}  // namespace
}  // namespace quill
