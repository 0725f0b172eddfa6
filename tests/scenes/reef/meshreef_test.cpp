// The whole reef and floor of the scene's seed: well-formed, repeatable, and of a known size.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>

#include "scenes/reef/ReefLayout.h"
#include "scenes/reef/ReefMeshes.h"

namespace quill {
namespace {

bool finite(float4 v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z) && std::isfinite(v.w);
}

// Whole triangles naming existing vertices; finite lanes; unit normals; colours not negative.
void expectWellFormed(const Mesh& mesh) {
    ASSERT_EQ(mesh.indices.size() % 3, 0u);
    for (std::uint32_t i : mesh.indices) ASSERT_LT(i, mesh.vertices.size());
    for (std::size_t i = 0; i < mesh.vertices.size(); ++i) {
        const MeshVertex& v = mesh.vertices[i];
        ASSERT_TRUE(finite(v.position) && finite(v.normal) && finite(v.color)) << "vertex " << i;
        ASSERT_NEAR(length(v.normal.xyz()), 1.0f, 1e-4f) << "vertex " << i;
        ASSERT_GE(std::fmin(v.color.x, std::fmin(v.color.y, v.color.z)), 0.0f) << "vertex " << i;
    }
}

bool bitIdentical(const Mesh& a, const Mesh& b) {
    return a.vertices.size() == b.vertices.size() && a.indices == b.indices &&
           std::memcmp(a.vertices.data(), b.vertices.data(), a.vertices.size() * sizeof(MeshVertex)) == 0;
}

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
