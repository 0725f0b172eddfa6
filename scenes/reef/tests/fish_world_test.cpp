#include "scenes/reef/FishWorld.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace quill {
namespace {

const ReefLayout& reef() {
    static const ReefLayout layout(2026);
    return layout;
}

// A quiet species for hand-made fixtures: no flocking, wander, home pull or orbit.
FishSpecies still(int count, float3 home, float3 homeRadius = float3(0.0f)) {
    FishSpecies s;
    s.name = "Test";
    s.count = count;
    s.length = 0.1f;
    s.minSpeed = 0.5f;
    s.maxSpeed = 2.0f;
    s.maxAccel = 100.0f;
    s.viewRadius = 1.2f;
    s.personalSpace = 0.4f;
    s.separation = 1.0f;
    s.home = home;
    s.homeRadius = homeRadius;
    return s;
}

TEST(FishWorld, ReefWorldIsBuiltAsDescribed) {
    const FishWorld world(reef(), std::nullopt, 11);
    ASSERT_EQ(world.count(), 310);
    ASSERT_EQ(world.species().size(), 12u);
    EXPECT_EQ(world.species()[4].name, "Clownfish");
    EXPECT_EQ(world.species()[4].home, reef().anemoneHome);
    EXPECT_EQ(world.species()[1].home, float3(0.0f, 3.4f, -5.0f));
    EXPECT_FLOAT_EQ(world.cell(), 1.2f);
    EXPECT_FLOAT_EQ(world.bodyCell(), 0.69f);
    EXPECT_EQ(world.obstacleDims(), int2(25, 20));
    EXPECT_EQ(world.floorDims(), int2(98, 75));
    EXPECT_EQ(world.obstacles(), reef().obstacles);
    EXPECT_EQ(world.time(), 0.0);

    // Spawned species by species, in table order.
    int index = 0;
    for (std::size_t s = 0; s < world.species().size(); ++s)
        for (int k = 0; k < world.species()[s].count; ++k, ++index)
            ASSERT_EQ(world.fish()[static_cast<std::size_t>(index)].species, static_cast<int>(s));
    for (const Fish& f : world.fish()) {
        EXPECT_GE(f.size, 0.85f);
        EXPECT_LT(f.size, 1.15f);
        EXPECT_GE(f.seed, 0.0f);
        EXPECT_LT(f.seed, 1.0f);
        EXPECT_GE(f.tailPhase, 0.0f);
        EXPECT_LT(f.tailPhase, 6.28f);
    }

    // The floor lattice holds the terrain at its nodes and interpolates between them.
    const Box& b = world.bounds;
    EXPECT_EQ(world.floorHeight(b.min.x + 1.0f, b.min.z + 2.5f),
              reef().terrain.height(b.min.x + 1.0f, b.min.z + 2.5f));
    const float between = world.floorHeight(b.min.x + 1.25f, b.min.z + 2.5f);
    EXPECT_FLOAT_EQ(between, 0.5f * (reef().terrain.height(b.min.x + 1.0f, b.min.z + 2.5f) +
                                     reef().terrain.height(b.min.x + 1.5f, b.min.z + 2.5f)));
}

TEST(FishWorld, NoSpeciesNoFish) {
    FishWorld world(reef(), std::vector<FishSpecies>{}, 11);
    EXPECT_EQ(world.count(), 0);
    EXPECT_FLOAT_EQ(world.cell(), 1.2f);
    EXPECT_FLOAT_EQ(world.bodyCell(), 0.69f);
    EXPECT_EQ(world.tightestPair(), std::numeric_limits<float>::infinity());
    EXPECT_EQ(world.worstObstaclePenetration(), 0.0f);
    world.step(0.1f);
    EXPECT_EQ(world.time(), static_cast<double>(1.0f / 15.0f));
}

TEST(FishWorld, StepIgnoresBadSpansAndCapsLongOnes) {
    FishWorld world(reef(), std::nullopt, 11);
    const std::vector<Fish> before = world.fish();
    for (const float dt : {0.0f, -0.1f, -std::numeric_limits<float>::infinity(),
                           std::numeric_limits<float>::quiet_NaN()}) {
        world.step(dt);
        EXPECT_EQ(world.time(), 0.0) << dt;
        EXPECT_EQ(world.fish(), before) << dt;
    }
    world.step(0.5f);
    EXPECT_EQ(world.time(), static_cast<double>(1.0f / 15.0f));
    EXPECT_NE(world.fish(), before);
    world.step(0.02f);
    EXPECT_EQ(world.time(), static_cast<double>(1.0f / 15.0f) + static_cast<double>(0.02f));
}

TEST(FishWorld, SameSeedSameFishBitForBit) {
    FishWorld a(reef(), std::nullopt, 11), b(reef(), std::nullopt, 11);
    EXPECT_EQ(a.fish(), b.fish());
    EXPECT_NE(a.fish(), FishWorld(reef(), std::nullopt, 12).fish());
    const float spans[] = {0.1f, 0.016f, 0.05f, 0.1f, 0.033f};
    for (int k = 0; k < 100; ++k) {
        const float dt = spans[k % 5];
        a.step(dt);
        b.step(dt);
    }
    EXPECT_EQ(a.fish(), b.fish());
    EXPECT_EQ(a.time(), b.time());
}

// Many steps with the pointer sweeping through the reef: every fish stays in the box, above the
// floor, sees at most 24 neighbours and keeps a sane speed and tail phase.
TEST(FishWorld, InvariantsHoldOverALongRun) {
    FishWorld world(reef(), std::nullopt, 11);
    const Box box = world.bounds;
    int cappedFish = 0;
    for (int k = 0; k < 900; ++k) {
        if (k % 60 == 0) {
            const float x = -8.0f + 0.3f * static_cast<float>(k / 60 * 4 % 17);
            world.threat = Threat({x, 3.0f, 8.6f}, {0.1f, 0.05f, -1.0f}, 1.5f);
        }
        if (k % 60 == 30) world.threat.reset();
        world.step(0.1f);

        if (k % 100 != 99) continue;
        SpatialGrid grid(box.min - float3(world.cell()), world.cell());
        grid.rebuild(world.fish());
        for (std::size_t i = 0; i < world.fish().size(); ++i) {
            const Fish& f = world.fish()[i];
            const FishSpecies& s = world.species()[static_cast<std::size_t>(f.species)];
            ASSERT_TRUE(box.contains(f.position)) << i;
            const float floorLevel = world.floorHeight(f.position.x, f.position.z) + 0.25f;
            if (floorLevel <= box.max.y) {
                ASSERT_GE(f.position.y, floorLevel - 1e-5f) << i;
            }
            const float speed = length(f.velocity);
            ASSERT_GE(speed, s.minSpeed * 0.999f) << i;
            ASSERT_LE(speed, s.maxSpeed * 2.2f * 1.001f) << i;
            ASSERT_GE(f.tailPhase, 0.0f);
            ASSERT_LT(f.tailPhase, 6.2831855f);
            const int seen =
                FishWorld::neighbourhood(world.fish(), world.species(), grid, i).accepted;
            ASSERT_LE(seen, FishWorld::maxNeighbours);
            cappedFish += seen == FishWorld::maxNeighbours;
        }
    }
    EXPECT_GT(cappedFish, 0);  // the school is dense enough for the cap to matter
    EXPECT_GT(world.tightestPair(), 0.5f);
}

TEST(FishWorld, NeighbourhoodCapsAtTwentyFourAndSpacesOtherSpeciesWider) {
    const std::vector<FishSpecies> species = {still(0, {}), still(0, {})};
    SpatialGrid grid(float3(-2.0f), 1.2f);

    // Forty fish of one species within a few centimetres: only the first 24 scanned are taken.
    std::vector<Fish> school(40);
    for (std::size_t k = 0; k < school.size(); ++k) {
        school[k].position = {0.5f + 0.001f * static_cast<float>(k), 0.5f, 0.5f};
        school[k].velocity = k <= 24 ? float3(1.0f, 0.0f, 0.0f) : float3(-1.0f, 0.0f, 0.0f);
    }
    grid.rebuild(school);
    const Neighbourhood dense = FishWorld::neighbourhood(school, species, grid, 0);
    EXPECT_EQ(dense.accepted, 24);
    EXPECT_EQ(dense.sameSpecies, 24);
    EXPECT_EQ(dense.velocitySum, float3(24.0f, 0.0f, 0.0f));

    // Two fish 0.5 apart with a personal space of 0.4: the same species leave each other be,
    // another species keeps 1.4 times the space and pushes.
    std::vector<Fish> pair(2);
    pair[0].position = {0.5f, 0.5f, 0.5f};
    pair[1].position = {1.0f, 0.5f, 0.5f};
    grid.rebuild(pair);
    const Neighbourhood same = FishWorld::neighbourhood(pair, species, grid, 0);
    EXPECT_EQ(same.accepted, 1);
    EXPECT_EQ(same.separation, float3());
    pair[1].species = 1;
    const Neighbourhood other = FishWorld::neighbourhood(pair, species, grid, 0);
    EXPECT_EQ(other.sameSpecies, 0);
    EXPECT_NEAR(other.separation.x, -0.5f * 0.56f / 0.25f, 1e-5f);
}

TEST(FishWorld, TwoFishAtOnePointSeparateAlongTheFixedDirection) {
    ReefLayout empty;  // no obstacles; the floor lies far below
    const FishWorld world(empty, std::vector<FishSpecies>{still(2, {0.0f, 6.0f, -10.0f})}, 5);
    ASSERT_EQ(world.count(), 2);
    // Fish 0 moved first along (-1, 0.3, -0.5); every later push runs along the same line.
    const float3 apart = world.fish()[1].position - world.fish()[0].position;
    const float3 expected = normalize(float3(1.0f, -0.3f, 0.5f));
    const float3 got = normalize(apart);
    EXPECT_NEAR(got.x, expected.x, 1e-4f);
    EXPECT_NEAR(got.y, expected.y, 1e-4f);
    EXPECT_NEAR(got.z, expected.z, 1e-4f);
    const float reach = 2.0f * 0.3f * 0.1f * (world.fish()[0].size + world.fish()[1].size) / 2.0f;
    EXPECT_GT(length(apart), 0.95f * reach);
}

TEST(FishWorld, ThreatApproach) {
    const Threat threat({0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, -2.0f}, 1.0f);
    EXPECT_EQ(threat.direction, float3(0.0f, 0.0f, -1.0f));
    // Behind the origin: ignored even inside the radius.
    EXPECT_FALSE(threat.closestApproach({0.2f, 0.0f, 0.5f}).has_value());
    EXPECT_FALSE(threat.closestApproach({0.2f, 0.0f, 0.0f}).has_value());
    const auto ahead = threat.closestApproach({0.0f, 0.3f, -4.0f});
    ASSERT_TRUE(ahead.has_value());
    EXPECT_FLOAT_EQ(ahead->distance, 0.3f);
    EXPECT_EQ(ahead->away, float3(0.0f, 1.0f, 0.0f));
    const auto side = threat.closestApproach({-0.5f, 0.0f, -1.0f});
    ASSERT_TRUE(side.has_value());
    EXPECT_EQ(side->away, float3(-1.0f, 0.0f, 0.0f));
    // On the ray itself the fish flees upward.
    EXPECT_EQ(threat.closestApproach({0.0f, 0.0f, -3.0f})->away, float3(0.0f, 1.0f, 0.0f));
    // A ray of no number touches nothing.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_FALSE(
        Threat({nan, 0.0f, 0.0f}, {0.0f, 0.0f, -1.0f}, 1.0f).closestApproach({}).has_value());
}

TEST(FishWorld, FishFleeTheThreat) {
    FishWorld calm(reef(), std::nullopt, 11), scared(reef(), std::nullopt, 11);
    // A ray from the camera straight through the Silverside school.
    scared.threat = Threat({0.5f, 4.9f, 8.6f}, {0.0f, 0.0f, -1.0f}, 2.0f);
    const auto inside = [](const FishWorld& w) {
        int n = 0;
        for (const Fish& f : w.fish())
            n += length(float2(f.position.x - 0.5f, f.position.y - 4.9f)) < 1.0f;
        return n;
    };
    for (int k = 0; k < 30; ++k) {
        calm.step(0.1f);
        scared.step(0.1f);
    }
    EXPECT_LT(inside(scared), inside(calm) / 2);
}

// Cells of points far off or not numbers stay in range; the floor lookup stays finite.
TEST(FishWorld, UncheckedNumbersNeverLeaveTheGrids) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const SpatialGrid grid(float3(-25.0f), 1.2f);
    for (const float3 p :
         {float3(nan, nan, nan), float3(inf, -inf, 1e30f), float3(-1e30f, 0.0f, 3e9f)}) {
        const GridCell c = grid.cellOf(p);
        EXPECT_GE(c.x, 0);
        EXPECT_GE(c.y, 0);
        EXPECT_GE(c.z, 0);
        EXPECT_LE(c.x, 1 << 24);
        EXPECT_LE(c.z, 1 << 24);
    }
    EXPECT_EQ(clampedIndex(nan, 9), 0);
    EXPECT_EQ(clampedIndex(inf, 9), 9);
    EXPECT_EQ(clampedIndex(-inf, 9), 0);
    EXPECT_EQ(clampedIndex(3.7f, 9), 3);

    const FishWorld world(reef(), std::vector<FishSpecies>{}, 1);
    EXPECT_TRUE(std::isfinite(world.floorHeight(nan, inf)));
    EXPECT_TRUE(std::isfinite(world.floorHeight(-inf, 1e30f)));
}

// A fish heading straight for an obstacle's centre, with its look-ahead point exactly on it, turns
// away instead of taking a direction of no number.
TEST(FishWorld, LookAheadOnAnObstacleCentreStaysFinite) {
    FishSpecies s = still(1, {0.0f, 6.0f, -10.0f});
    s.minSpeed = s.maxSpeed = 2.0f;  // look-ahead 1.4 m
    ReefLayout layout;
    const FishWorld probe(layout, std::vector<FishSpecies>{s}, 3);
    const Fish f = probe.fish()[0];
    layout.obstacles.emplace_back(f.position + 0.7f * f.velocity, 0.5f);

    FishWorld world(layout, std::vector<FishSpecies>{s}, 3);
    ASSERT_EQ(world.fish()[0], f);
    world.step(0.05f);
    const Fish after = world.fish()[0];
    EXPECT_TRUE(std::isfinite(after.velocity.x) && std::isfinite(after.velocity.y) &&
                std::isfinite(after.velocity.z));
    EXPECT_NE(after.position, world.bounds.min);
}

}  // namespace
}  // namespace quill
