#include "scenes/castle/CastleTerrain.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <vector>

namespace quill {
namespace {

// Points of the road's centre line and beside it: for each segment, fractions along it and
// offsets across it.
std::vector<float2> besideRoad(const CastleTerrain& terrain, std::initializer_list<float> offsets) {
    std::vector<float2> points;
    for (std::size_t i = 0; i + 1 < terrain.path.size(); ++i) {
        const float2 a(terrain.path[i].x, terrain.path[i].z),
            b(terrain.path[i + 1].x, terrain.path[i + 1].z);
        const float2 dir = normalize(b - a), across(-dir.y, dir.x);
        for (float f : {0.0f, 0.3f, 0.5f, 0.8f})
            for (float o : offsets) points.push_back(a + (b - a) * f + across * o);
    }
    return points;
}

TEST(CastleTerrain, HeightFieldRegions) {
    const CastleTerrain terrain;
    // The same ground with the road taken far away: what the road does not touch is unchanged.
    CastleTerrain roadless = terrain;
    for (float3& p : roadless.path) p.x += 10000.0f;

    std::vector<float2> plateau, lake;
    for (float x = -59.5f; x < 40.0f; x += 3.0f)
        for (float z = -465.5f; z < -394.0f; z += 3.0f)
            if (terrain.pathDistance(x, z).distance >= 6.0f) plateau.emplace_back(x, z);
    for (float x = -190.0f; x <= 190.0f; x += 19.0f)
        for (float z = CastleTerrain::shoreZ(x) + 25.5f; z < 60.0f; z += 13.0f)
            lake.emplace_back(x, z);
    ASSERT_GT(plateau.size(), 400u);
    ASSERT_GT(lake.size(), 300u);

    struct Region {
        const char* name;
        std::vector<float2> points;
        std::function<void(float2)> check;
    };
    const std::vector<Region> regions = {
        {"castle centre",
         {{-10.0f, -430.0f}},
         [&](float2 p) { EXPECT_EQ(terrain.height(p.x, p.y), 35.5f); }},
        {"plateau away from the road", plateau,
         [&](float2 p) { EXPECT_GE(terrain.height(p.x, p.y), 33.7f); }},
        {"on the road", besideRoad(terrain, {0.0f, 1.0f, -1.5f, 2.15f, -2.15f}),
         [&](float2 p) {
             const CastleTerrain::RoadPoint road = terrain.pathDistance(p.x, p.y);
             ASSERT_LE(road.distance, 2.2f);
             EXPECT_NEAR(terrain.height(p.x, p.y), road.y - 0.1f, 1e-4f);
         }},
        {"6 and more from the road", besideRoad(terrain, {6.0f, -6.0f, 9.0f, -9.0f}),
         [&](float2 p) {
             if (terrain.pathDistance(p.x, p.y).distance < 6.0f) return;  // near another bend
             EXPECT_EQ(terrain.height(p.x, p.y), roadless.height(p.x, p.y));
         }},
        {"deep lake", lake, [&](float2 p) { EXPECT_EQ(terrain.height(p.x, p.y), -7.0f); }},
    };
    for (const Region& region : regions) {
        SCOPED_TRACE(region.name);
        for (float2 p : region.points) {
            SCOPED_TRACE(testing::Message() << "at (" << p.x << ", " << p.y << ")");
            region.check(p);
        }
    }

    // The forecourt's centre line lies 0.1 below the level road.
    EXPECT_NEAR(terrain.height(6.0f, -393.0f), 33.5f, 1e-5f);
}

TEST(CastleTerrain, RoadDescendsFromTheForecourtToTheJetty) {
    const CastleTerrain terrain;
    ASSERT_EQ(terrain.path.size(), 10u);
    EXPECT_EQ(terrain.path.front(), float3(-12.0f, 33.6f, -398.0f));
    EXPECT_EQ(terrain.path[2].y, 33.6f);  // still on the forecourt
    EXPECT_NEAR(terrain.path.back().y, 1.2f, 1e-5f);
    for (std::size_t i = 3; i < terrain.path.size(); ++i)
        EXPECT_LT(terrain.path[i].y, terrain.path[i - 1].y) << i;
    EXPECT_EQ(terrain.seed, 9u);

    // Midway along a segment the road's height is midway between its ends.
    const float3 a = terrain.path[5], b = terrain.path[6];
    const CastleTerrain::RoadPoint mid = terrain.pathDistance((a.x + b.x) / 2, (a.z + b.z) / 2);
    EXPECT_NEAR(mid.distance, 0.0f, 1e-4f);
    EXPECT_NEAR(mid.y, (a.y + b.y) / 2, 1e-4f);

    CastleTerrain single = terrain;
    single.path.resize(1);
    const CastleTerrain::RoadPoint none = single.pathDistance(0.0f, 0.0f);
    EXPECT_EQ(none.distance, std::numeric_limits<float>::max());
    EXPECT_EQ(none.y, 0.0f);
}

TEST(CastleTerrain, NormalsAreUnitAndLeanDownhill) {
    const CastleTerrain terrain;
    // The mound's south face falls toward +z, its north face toward -z.
    const float3 south = terrain.normal(-10.0f, -384.0f, 1.5f),
                 north = terrain.normal(-10.0f, -472.0f, 1.5f);
    EXPECT_NEAR(length(south), 1.0f, 1e-5f);
    EXPECT_GT(south.z, 0.5f);
    EXPECT_LT(north.z, -0.5f);
    // The lake floor is flat.
    EXPECT_EQ(terrain.normal(0.0f, 0.0f, 1.0f), float3(0.0f, 1.0f, 0.0f));
}

}  // namespace
}  // namespace quill
