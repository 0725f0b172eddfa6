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
