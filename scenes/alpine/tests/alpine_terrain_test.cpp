#include "scenes/alpine/AlpineGrid.h"
#include "scenes/alpine/AlpineTerrain.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace quill {
namespace {

namespace T = AlpineTerrain;

TEST(AlpineTerrain, KnownPlaces) {
    struct Case {
        const char* place;
        float x, z;
        float shore, shoreTolerance;  // tolerance < 0: not checked
        float height, heightTolerance;
    };
    const Case cases[] = {
        {"lake centre, 16.6 m deep", -60, -1000, -517, 1, -16.6f, 0},
        {"camera's ground point, near the south shore", 0, 0, -50.3f, 0.1f, -2.164f, 0.002f},
        {"main summit", 1100, -5500, 0, -1, 2329.2f, 0.1f},
        {"second summit", -1900, -3700, 0, -1, 1766.0f, 0.1f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.place);
        if (c.shoreTolerance >= 0) {
            EXPECT_NEAR(T::shoreDistance(c.x, c.z), c.shore, c.shoreTolerance);
        }
        EXPECT_NEAR(T::height(c.x, c.z), c.height, c.heightTolerance);
    }
}

TEST(AlpineTerrain, TheWaterEndsInASmallStepAtTheShore) {
    // Walk south from the camera's ground point (in the lake) to the first float z on land.
    float wet = 0, dry = 200;
    ASSERT_LT(T::shoreDistance(0, wet), 0);
    ASSERT_GT(T::shoreDistance(0, dry), 0);
    while (std::nextafter(wet, dry) != dry) {
        const float mid = wet + (dry - wet) / 2;
        if (mid == wet || mid == dry) break;
        (T::shoreDistance(0, mid) < 0 ? wet : dry) = mid;
    }
    // The lake side is the bed's first 0.6 m; on land every term starts from 0 at the shore.
    EXPECT_NEAR(T::height(0, wet), -0.6f, 1e-4f);
    EXPECT_GE(T::shoreDistance(0, dry), 0);
    EXPECT_GE(T::height(0, dry), 0);
    EXPECT_LT(T::height(0, dry), 1e-3f);
}

TEST(AlpineTerrain, NormalsAreUnitVectors) {
    for (float x = -3000; x <= 3000; x += 370) {
        for (float z = -8000; z <= 500; z += 530) {
            EXPECT_NEAR(length(T::normal(x, z, 3.3f)), 1, 1e-5f) << x << ", " << z;
        }
    }
    // The level lake bed faces straight up; a summit's flank leans away from the peak.
    const float3 bed = T::normal(-60, -1000, 3);
    EXPECT_EQ(bed.x, 0);
    EXPECT_EQ(bed.z, 0);
    EXPECT_FLOAT_EQ(bed.y, 1);
    EXPECT_LT(T::normal(1100 - 600, -5500, 3).x, 0);
}

TEST(AlpineGrid, TheScenesGridCoversTheGroundWithOneWinding) {
    const AlpineGridMesh grid = AlpineGrid::build(150, 26000, 3);
    ASSERT_EQ(grid.vertices.size(), 123001u);
    ASSERT_EQ(grid.indices.size(), 735540u);
    EXPECT_LT(*std::max_element(grid.indices.begin(), grid.indices.end()), grid.vertices.size());

    EXPECT_EQ(grid.vertices[0], float2(0, 0));
    // Angle 0 (front index 380 of the first ring) lies straight ahead; the rings grow from 3 m
    // to 26 km.
    EXPECT_NEAR(grid.vertices[1 + 380].x, 0, 1e-6f);
    EXPECT_FLOAT_EQ(grid.vertices[1 + 380].y, -3);
    EXPECT_NEAR(length(grid.vertices[1]), 3, 1e-5f);
    EXPECT_NEAR(length(grid.vertices.back()), 26000, 1);
    // The first front angle is -105 degrees (left and a little behind).
    EXPECT_LT(grid.vertices[1].x, 0);
    EXPECT_GT(grid.vertices[1].y, 0);

    // Every triangle turns the same way on the ground and covers some of it.
    for (std::size_t t = 0; t < grid.indices.size(); t += 3) {
        const float2 a = grid.vertices[grid.indices[t]], b = grid.vertices[grid.indices[t + 1]],
                     c = grid.vertices[grid.indices[t + 2]];
        const float area = (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
        ASSERT_GT(area, 0) << "triangle " << t / 3;
    }
}

TEST(AlpineGrid, ASingleRingIsAFanAndNoRingIsNothing) {
    const AlpineGridMesh one = AlpineGrid::build(1, 26000, 3);
    ASSERT_EQ(one.vertices.size(), 1u + AlpineGrid::angles);
    ASSERT_EQ(one.indices.size(), 3u * AlpineGrid::angles);
    for (std::size_t t = 0; t < one.indices.size(); t += 3) EXPECT_EQ(one.indices[t], 0u);
    EXPECT_EQ(one.indices[one.indices.size() - 2], static_cast<std::uint32_t>(AlpineGrid::angles));
    EXPECT_EQ(one.indices.back(), 1u);  // the last cell closes on the first vertex
    EXPECT_NEAR(length(one.vertices[1]), 3, 1e-5f);

    EXPECT_EQ(AlpineGrid::build(0, 26000, 3), AlpineGridMesh{});
    EXPECT_EQ(AlpineGrid::build(-4, 26000, 3), AlpineGridMesh{});
}

}  // namespace
}  // namespace quill
