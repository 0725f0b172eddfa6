#include "scenes/castle/CastleTrees.h"

#include <gtest/gtest.h>

#include <cmath>

#include "tests/support/GeometryChecks.h"

namespace quill {
namespace {

TEST(CastleTrees, ConiferIsATrunkUnderFiveCones) {
    const Mesh tree = CastleTrees::conifer(7);
    // Trunk: two rings of 6 and a cap; each tier: two rings of 8 and a cap.
    ASSERT_EQ(tree.vertices.size(), 98u);
    EXPECT_EQ(tree.indices.size(), 3u * (2 * 5 + 5 + 5 * (2 * 7 + 7)));
    test::expectWellFormed(tree);
    EXPECT_EQ(tree.bounds().max.y, 1.0f);  // the top tier's point
    EXPECT_EQ(tree.bounds().min.y, 0.0f);

    for (std::size_t i = 0; i < tree.vertices.size(); ++i) {
        const MeshVertex& v = tree.vertices[i];
        const bool trunk = i < 13;
        EXPECT_EQ(v.color.w, trunk ? 1.0f : 0.0f) << i;
        EXPECT_EQ(v.color.rgb(), (trunk ? CastleTrees::trunkColor : CastleTrees::coniferColor) *
                                     (v.normal.y == -1.0f ? 0.6f : 1.0f))
            << i;
        if (trunk) EXPECT_EQ(v.position.w, 0.0f) << i;
        // Foliage sways more the higher it is, up to 0.35 above its tier's base.
        else EXPECT_TRUE(v.position.w >= 0.12f && v.position.w <= v.position.y + 0.35f) << i;
    }
    // The trunk's normals lean by its radius over its height.
    EXPECT_NEAR(tree.vertices[0].normal.y / tree.vertices[0].normal.x, 0.14f, 1e-6f);
    EXPECT_TRUE(CastleTrees::conifer(0).vertices.empty());
}

TEST(CastleTrees, RoundTreeIsATrunkUnderANoisyCrown) {
    const Mesh tree = CastleTrees::round(5, 8);
    ASSERT_EQ(tree.vertices.size(), 12u + 1u + 54u);
    test::expectWellFormed(tree);
    EXPECT_NEAR(tree.vertices[0].normal.y / tree.vertices[0].normal.x, 0.11111112f, 1e-6f);
    for (std::size_t i = 13; i < tree.vertices.size(); ++i) {
        const MeshVertex& v = tree.vertices[i];
        EXPECT_EQ(v.color.w, 0.0f);
        EXPECT_TRUE(v.position.w >= 0.0f && v.position.w <= 0.6f) << i;
        EXPECT_GT(v.position.y, 0.62f - 0.38f * 1.1f) << i;
    }
    EXPECT_EQ(tree.vertices[13].position.w, 0.6f);  // the crown's top
    EXPECT_TRUE(CastleTrees::round(5, 0).vertices.empty());
}

// The plain trees stand where the whole ones do and their cones have no triangle without area,
// so that a tree a few pixels tall keeps its outline with far fewer triangles.
TEST(CastleTrees, PlainTreesKeepTheShapeWithFewerTriangles) {
    const struct {
        Mesh whole, plain;
        std::size_t coneTriangles;  // the triangles of its cones, first in the mesh
        const char* what;
    } cases[] = {
        {CastleTrees::conifer(7), CastleTrees::plainConifer(5), 3 + 3 + 5 * (5 + 5), "conifer"},
        {CastleTrees::round(5, 8), CastleTrees::plainRound(5, 6), 3 + 3, "round tree"},
    };
    for (const auto& c : cases) {
        test::expectWellFormed(c.plain);
        EXPECT_LE(c.plain.indices.size() * 10, c.whole.indices.size() * 7) << c.what;
        EXPECT_EQ(c.plain.bounds().max.y, c.whole.bounds().max.y) << c.what;
        EXPECT_EQ(c.plain.bounds().min.y, c.whole.bounds().min.y) << c.what;
        for (std::size_t t = 0; t < c.coneTriangles; ++t) {
            const auto at = [&](std::size_t k) {
                return c.plain.vertices[c.plain.indices[3 * t + k]].position.xyz();
            };
            EXPECT_GT(length(cross(at(1) - at(0), at(2) - at(0))), 1e-6f)
                << c.what << " triangle " << t;
        }
    }
    const Mesh conifer = CastleTrees::plainConifer(5);
    // A three-sided trunk (two rings of 4, a cap) under five 5-sided tiers (two rings of 6, a cap).
    EXPECT_EQ(conifer.vertices.size(), 9u + 5u * 13u);
    EXPECT_EQ(conifer.indices.size(), 3u * (3 + 3 + 5 * (5 + 5)));
    EXPECT_TRUE(CastleTrees::plainConifer(0).vertices.empty());
}

}  // namespace
}  // namespace quill
