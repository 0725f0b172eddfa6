// The whole reef and floor of the scene's seed: well-formed, repeatable, and of a known size.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

#include "scenes/reef/ReefLayout.h"
#include "scenes/reef/ReefMeshes.h"
#include "tests/support/GeometryChecks.h"

namespace quill {
namespace {

using test::bitIdentical;
using test::expectWellFormed;

class SceneReef : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        layout = new ReefLayout(2026);
        reef = new Mesh(ReefMeshes::reef(*layout));
    }
    static void TearDownTestSuite() {
        delete reef;
        delete layout;
    }
    static inline ReefLayout* layout = nullptr;
    static inline Mesh* reef = nullptr;
};

TEST_F(SceneReef, IsWellFormed) { expectWellFormed(*reef); }

TEST_F(SceneReef, BuildsIdenticallyTwice) {
    EXPECT_TRUE(bitIdentical(*reef, ReefMeshes::reef(*layout)));
    EXPECT_TRUE(bitIdentical(*reef, ReefMeshes::reef(ReefLayout(2026))));
}

// The pieces the renderer culls by: one per item, in order, tiling the index buffer, each box
// holding every vertex its triangles use as far as the shader sways it.
TEST_F(SceneReef, PiecesTileTheIndicesAndBoundWhatTheyDraw) {
    std::vector<BoundedSpan> pieces;
    EXPECT_TRUE(bitIdentical(*reef, ReefMeshes::reef(*layout, &pieces)));
    ASSERT_EQ(pieces.size(), layout->items.size());
    std::uint32_t next = 0;
    for (const BoundedSpan& piece : pieces) {
        ASSERT_EQ(piece.span.first, next);
        next = piece.span.end;
        for (std::uint32_t i = piece.span.first; i < piece.span.end; ++i) {
            const float4 p = reef->vertices[reef->indices[i]].position;
            const float reach = ReefMeshes::swayReach(p.w);
            ASSERT_TRUE(piece.bounds.contains(p.xyz() + float3(reach), 1e-4f) &&
                        piece.bounds.contains(p.xyz() - float3(reach), 1e-4f))
                << "index " << i;
        }
    }
    EXPECT_EQ(next, reef->indices.size());
}

// Regression figures of the scene's reef: any change to a builder's counts or draw order shows
// here first.
TEST_F(SceneReef, KeepsItsSize) {
    EXPECT_EQ(reef->vertices.size(), 507173u);
    EXPECT_EQ(reef->indices.size(), 2456946u);
}

TEST_F(SceneReef, FloorIsWellFormedAndRepeatable) {
    const Mesh floor = ReefMeshes::sand(*layout, 180, 140);
    EXPECT_EQ(floor.vertices.size(), 181u * 141u);
    EXPECT_EQ(floor.indices.size(), 180u * 140u * 6u);
    expectWellFormed(floor);
    EXPECT_TRUE(bitIdentical(floor, ReefMeshes::sand(*layout, 180, 140)));
}

}  // namespace
}  // namespace quill
