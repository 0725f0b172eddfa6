#include "scenes/alpine/AlpineForest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <set>
#include <tuple>

#include "scenes/alpine/AlpineTerrain.h"

namespace quill {
namespace {

// The scene's forest, here on the analytic height (the scene reads its baked height map), before
// and after the cut to 9000 trees.
struct SceneForest : ::testing::Test {
    static const std::vector<AlpineForest::Tree>& uncut() {
        static const auto trees = AlpineForest::place(77, 2300, INT_MAX, AlpineTerrain::height);
        return trees;
    }
    static const std::vector<AlpineForest::Tree>& cut() {
        static const auto trees = AlpineForest::place(77, 2300, 9000, AlpineTerrain::height);
        return trees;
    }
};

void expectTree(const AlpineForest::Tree& t, float x, float y, float z, float height, float width,
                float tint, float phase) {
    EXPECT_FLOAT_EQ(t.position.x, x);
    EXPECT_FLOAT_EQ(t.position.y, y);
    EXPECT_FLOAT_EQ(t.position.z, z);
    EXPECT_FLOAT_EQ(t.height, height);
    EXPECT_FLOAT_EQ(t.width, width);
    EXPECT_FLOAT_EQ(t.tint, tint);
    EXPECT_FLOAT_EQ(t.phase, phase);
}

TEST_F(SceneForest, Seed77GivesTheKnownForest) {
    // 23,710 trees stand before the cut, the first ones near the shore in front of the camera.
    ASSERT_EQ(uncut().size(), 23710u);
    expectTree(uncut()[0], 94.5805283f, -0.173993498f, -10.0630951f, 22.8036385f, 7.24816847f,
               0.331077695f, 3.72139692f);
    expectTree(uncut()[1], 121.250107f, 1.13335872f, -14.1485081f, 23.6040459f, 6.25935459f,
               0.304745138f, 4.36009073f);

    // The shuffle draws from the same stream: the cut list starts anywhere in the forest.
    ASSERT_EQ(cut().size(), 9000u);
    expectTree(cut()[0], 901.963623f, 208.245209f, -1746.19385f, 16.929945f, 4.8111062f,
               0.900345862f, 1.87020242f);
    expectTree(cut()[1], 2170.33252f, 499.962128f, -221.198761f, 26.2738113f, 8.36940289f,
               0.624128342f, 1.4094708f);
}

TEST_F(SceneForest, EveryTreeStandsWhereTheRulesAllow) {
    for (const AlpineForest::Tree& t : uncut()) {
        const float d = length(float2(t.position.x, t.position.z));
        ASSERT_TRUE(d > 25 && d < 2300) << d;
        ASSERT_LT(d * 0.087155804f, -t.position.z);  // in front, more than 5 degrees forward
        ASSERT_GT(AlpineTerrain::shoreDistance(t.position.x, t.position.z), 6);
        ASSERT_FLOAT_EQ(t.position.y, AlpineTerrain::height(t.position.x, t.position.z) - 0.3f);
        ASSERT_TRUE(t.height >= 13 * 0.65f && t.height < 27) << t.height;
        ASSERT_TRUE(t.width >= 0.2399f * t.height && t.width <= 0.3201f * t.height) << t.width;
        ASSERT_TRUE(t.tint >= 0 && t.tint < 1);
        ASSERT_TRUE(t.phase >= 0 && t.phase <= 6.28f);
    }
}

TEST_F(SceneForest, TheCutKeepsDistinctTreesOfTheForestAndRepeats) {
    auto key = [](const AlpineForest::Tree& t) { return std::tuple(t.position.x, t.position.z); };
    std::set<std::tuple<float, float>> forest;
    for (const auto& t : uncut()) forest.insert(key(t));
    ASSERT_EQ(forest.size(), uncut().size());

    std::set<std::tuple<float, float>> kept;
    for (const auto& t : cut()) {
        EXPECT_TRUE(forest.contains(key(t)));
        kept.insert(key(t));
    }
    EXPECT_EQ(kept.size(), cut().size());

    EXPECT_EQ(AlpineForest::place(77, 2300, 9000, AlpineTerrain::height), cut());
}

TEST(AlpineForest, SmallRadiiAndLimitsGiveNoTrees) {
    const AlpineForest::HeightFunction flat = [](float, float) { return 100.0f; };
    // Every candidate within 20 m is closer than 25 m.
    EXPECT_TRUE(AlpineForest::place(77, 20, 9000, flat).empty());
    EXPECT_TRUE(AlpineForest::place(77, 0, 9000, flat).empty());
    EXPECT_TRUE(AlpineForest::place(77, -100, 9000, flat).empty());

    ASSERT_FALSE(AlpineForest::place(77, 300, 9000, flat).empty());
    EXPECT_TRUE(AlpineForest::place(77, 300, 0, flat).empty());
    EXPECT_TRUE(AlpineForest::place(77, 300, -1, flat).empty());
}

TEST(AlpineForest, SpruceHasItsPartsAndLanes) {
    const Mesh spruce = AlpineForest::spruce(6);
    ASSERT_EQ(spruce.vertices.size(), 73u);
    ASSERT_EQ(spruce.indices.size(), 261u);
    EXPECT_LT(*std::max_element(spruce.indices.begin(), spruce.indices.end()), 73u);
    const Box box = spruce.bounds();
    EXPECT_FLOAT_EQ(box.min.y, 0);
    EXPECT_FLOAT_EQ(box.max.y, 1);  // unit height: the top tier's apex
    EXPECT_NEAR(box.max.x, 0.4f, 1e-6f);

    for (const MeshVertex& v : spruce.vertices) EXPECT_NEAR(length(v.normal.xyz()), 1, 1e-6f);

    // Trunk (12 ring vertices and the cap): bark, position w 0, arc length 0.03 theta.
    for (int i = 0; i < 13; ++i) {
        EXPECT_EQ(spruce.vertices[i].position.w, 0) << i;
        EXPECT_EQ(spruce.vertices[i].color.w, 1) << i;
    }
    EXPECT_NEAR(spruce.vertices[5].normal.w, 0.03f * 6.2831850f, 1e-6f);
    EXPECT_EQ(spruce.vertices[12].normal, float4(0, -1, 0, 0));
    EXPECT_FLOAT_EQ(spruce.vertices[12].color.x, 0.6f * 0.09f);

    // Each tier: a base ring at y0, an apex ring at y0 + h with w = y0 + 0.35, then the underside
    // centre; needles, arc length r theta.
    struct Tier {
        float y0, r, h;
    };
    const Tier tiers[] = {
        {0.08f, 0.40f, 0.36f}, {0.32f, 0.30f, 0.33f}, {0.55f, 0.20f, 0.28f}, {0.75f, 0.10f, 0.25f}};
    std::size_t v = 13;
    for (const Tier& tier : tiers) {
        SCOPED_TRACE(tier.y0);
        for (int j = 0; j <= 6; ++j, ++v) {
            const MeshVertex& base = spruce.vertices[v];
            const MeshVertex& apex = spruce.vertices[v + 7];
            EXPECT_FLOAT_EQ(base.position.y, tier.y0);
            EXPECT_FLOAT_EQ(base.position.w, tier.y0);
            EXPECT_NEAR(length(base.position.xyz() - float3(0, tier.y0, 0)), tier.r, 1e-6f);
            EXPECT_FLOAT_EQ(apex.position.y, tier.y0 + tier.h);
            EXPECT_FLOAT_EQ(apex.position.w, tier.y0 + 0.35f);
            EXPECT_EQ(base.normal, apex.normal);
            EXPECT_NEAR(base.normal.w, tier.r * 6.2831850f * j / 6, 1e-6f);
            EXPECT_EQ(base.color.w, 0);
        }
        v += 7;
        EXPECT_EQ(spruce.vertices[v].position, float4(0, tier.y0, 0, tier.y0));
        EXPECT_EQ(spruce.vertices[v].normal, float4(0, -1, 0, 0));
        ++v;
    }
    EXPECT_EQ(v, 73u);

    EXPECT_EQ(AlpineForest::spruce(0), Mesh{});
}

TEST(AlpineForest, ThePlainSpruceStandsInTheWholeOnesPlace) {
    // Far trees switch between the two meshes as the camera moves: the plain one must stand on the
    // same foot, reach the same top, spread as wide on average and light the same way.
    const Mesh plain = AlpineForest::plainSpruce(), whole = AlpineForest::spruce(6);
    ASSERT_EQ(plain.vertices.size(), 2u * (3 + 4 * 4));
    ASSERT_EQ(plain.indices.size(), 3u * (3 + 4 * 4));
    EXPECT_LT(*std::max_element(plain.indices.begin(), plain.indices.end()), plain.vertices.size());
    const Box box = plain.bounds(), wholeBox = whole.bounds();
    EXPECT_FLOAT_EQ(box.min.y, 0);
    EXPECT_FLOAT_EQ(box.max.y, 1);
    // The square rim, wider by 6 sin 30 / (4 sin 45), is as wide on average as the hexagon.
    EXPECT_NEAR(box.max.x, 0.4f * 1.0606602f, 1e-6f);
    EXPECT_NEAR(box.max.x * 4 * std::sqrt(2.0f), wholeBox.max.x * 6, 1e-5f);

    // The tree shader takes a vertex on the axis for a tier's tip: one per side of each cone.
    int tips = 0;
    for (const MeshVertex& v : plain.vertices) {
        EXPECT_NEAR(length(v.normal.xyz()), 1, 1e-6f);
        EXPECT_GT(v.normal.y, 0) << "no underside: every face leans up and out";
        if (length(float2(v.position.x, v.position.z)) < 1e-4f) ++tips;
    }
    EXPECT_EQ(tips, 3 + 4 * 4);
    // Every triangle is a real one (no tip ring gathered into slivers), turned as the whole
    // spruce's faces are.
    for (std::size_t t = 0; t < plain.indices.size(); t += 3) {
        const float3 a = plain.vertices[plain.indices[t]].position.xyz(),
                     b = plain.vertices[plain.indices[t + 1]].position.xyz(),
                     c = plain.vertices[plain.indices[t + 2]].position.xyz();
        const float3 n = cross(b - a, c - a);
        EXPECT_GT(length(n), 1e-4f) << t / 3;
        EXPECT_GT(dot(n, plain.vertices[plain.indices[t]].normal.xyz()), 0) << t / 3;
    }
}

}  // namespace
}  // namespace quill
