// The castle scene's three meshes: the terrain grid's rules, the props, and the scene's own
// meshes, well-formed and of a known size.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "scenes/castle/CastleLayout.h"
#include "scenes/castle/CastleMeshes.h"
#include "tests/support/GeometryChecks.h"

namespace quill {
namespace {

using M = CastleMeshes;

TEST(CastleTerrainMesh, GridAxes) {
    struct Case {
        float lo, hi, LO, HI, fine;
        std::size_t entries;
        float growth = 1.06f;
    };
    // The last two: the coarse terrain's axes, the same window and far fewer steps outside it.
    for (const Case& c :
         {Case{-180, 160, -2600, 2600, 2.5f, 277}, Case{-600, -300, -5200, 170, 2.5f, 244},
          Case{-10, 10, -12, 12, 5.0f, 7}, Case{-180, 160, -2600, 2600, 2.5f, 193, 1.2f},
          Case{-600, -300, -5200, 170, 2.5f, 173, 1.2f}}) {
        SCOPED_TRACE(testing::Message()
                     << "window " << c.lo << "..." << c.hi << " growth " << c.growth);
        const std::vector<float> axis = M::gridAxis(c.lo, c.hi, c.LO, c.HI, c.fine, c.growth);
        ASSERT_EQ(axis.size(), c.entries);
        EXPECT_EQ(axis.front(), c.LO);
        EXPECT_EQ(axis.back(), c.HI);
        for (std::size_t i = 1; i < axis.size(); ++i) ASSERT_LT(axis[i - 1], axis[i]) << i;
        // Fine steps through the window, from lo up to hi.
        for (float x = c.lo; x <= c.hi; x += c.fine)
            EXPECT_NE(std::find(axis.begin(), axis.end(), x), axis.end()) << x;
    }
    EXPECT_TRUE(M::gridAxis(-10, 10, -20, 20, 0.0f).empty());
}

TEST(CastleTerrainMesh, OnlyCellsWhollyBelowTheWaterLineAreDropped) {
    struct Case {
        std::vector<float> corners;  // one cell: two rows of two
        std::size_t indices;
    };
    for (const Case& c :
         {Case{{-1.5f, -1.5f, -1.5f, -1.5f}, 6}, Case{{-1.51f, -1.51f, -1.51f, -1.51f}, 0},
          Case{{-7, -7, -7, -1.5f}, 6}, Case{{-7, 2, -7, -7}, 6}}) {
        Mesh mesh;
        M::appendGridTriangles(mesh, c.corners, 2);
        EXPECT_EQ(mesh.indices.size(), c.indices) << c.corners[0] << " " << c.corners[1];
    }
    // Three columns, two rows: only the wet cell goes.
    Mesh mesh;
    M::appendGridTriangles(mesh, std::vector<float>{-5, -5, 1, -5, -5, 1}, 3);
    EXPECT_EQ(mesh.indices, (std::vector<std::uint32_t>{1, 4, 2, 2, 4, 5}));
}

TEST(CastleTerrainMesh, RoadShadesOnlyInsideItsWindow) {
    // A road straight across the window's edges, so that only the window keeps it out.
    CastleTerrain terrain;
    terrain.path = {{-200, 1, -370}, {300, 1, -370}, {35, 1, -500}, {35, 1, -200}};
    struct Case {
        float x, z;
        bool inside;
    };
    for (const Case& c : {Case{35, -370, true}, Case{-34, -370, true}, Case{104, -370, true},
                          Case{35, -419, true}, Case{35, -321, true}, Case{-35, -370, false},
                          Case{105, -370, false}, Case{35, -420, false}, Case{35, -320, false}}) {
        const float rho = M::roadShadeDistance(terrain, c.x, c.z);
        if (c.inside) EXPECT_NEAR(rho, 0.0f, 1e-3f) << c.x << ", " << c.z;
        else EXPECT_EQ(rho, 99.0f) << c.x << ", " << c.z;
    }
    // At 99 the road's weight is nothing; on the road the colour is the road's.
    const float3 up(0, 1, 0);
    EXPECT_EQ(M::terrainColor(5.0f, up, 99.0f), M::terrainColor(5.0f, up, 1.9f));
    const float4 onRoad = M::terrainColor(5.0f, up, 0.5f);
    EXPECT_NEAR(onRoad.x, 0.3f, 1e-6f);
    EXPECT_NEAR(onRoad.y, 0.26f, 1e-6f);
    EXPECT_NEAR(onRoad.z, 0.19f, 1e-6f);
}

TEST(CastleExtras, EachLanternAndPlankAddsOneKit) {
    EXPECT_EQ(M::extras(CastleLayout()), Mesh());
    struct Case {
        std::size_t lanterns, planks;
    };
    for (const Case& c : {Case{1, 0}, Case{0, 1}, Case{3, 2}}) {
        CastleLayout layout;
        layout.lanterns.assign(c.lanterns, float3(1, 2, 3));
        layout.dock.assign(c.planks,
                           CastleLayout::Plank{float3(4, 0.75f, 5), float3(2.8f, 0.25f, 2.4f)});
        const Mesh mesh = M::extras(layout);
        EXPECT_EQ(mesh.vertices.size(), 72 * (c.lanterns + c.planks));
        EXPECT_EQ(mesh.indices.size(), 108 * (c.lanterns + c.planks));
        test::expectWellFormed(mesh);
    }
}

// The scene's meshes: terrain at fine 2.5, the castle at its origin, the props of layout 1888.
class CastleSceneMeshes : public testing::Test {
protected:
    static void SetUpTestSuite() {
        const CastleLayout layout(1888);
        terrain = new Mesh(M::terrain(layout.terrain, 2.5f));
        castle = new Mesh(M::castle(CastleTerrain::castleOrigin));
        extras = new Mesh(M::extras(layout));
    }
    static void TearDownTestSuite() {
        delete terrain;
        delete castle;
        delete extras;
    }
    static inline const Mesh* terrain = nullptr;
    static inline const Mesh* castle = nullptr;
    static inline const Mesh* extras = nullptr;
};

TEST_F(CastleSceneMeshes, AreWellFormed) {
    for (const Mesh* mesh : {terrain, castle, extras}) test::expectWellFormed(*mesh);
    // A height field: every triangle faces up (the main pass leaves out the faces turned away).
    for (std::size_t t = 0; t < terrain->indices.size(); t += 3) {
        const float3 a = terrain->vertices[terrain->indices[t]].position.xyz();
        const float3 b = terrain->vertices[terrain->indices[t + 1]].position.xyz();
        const float3 c = terrain->vertices[terrain->indices[t + 2]].position.xyz();
        ASSERT_GT(cross(b - a, c - a).y, 0.0f) << "triangle " << t / 3;
    }
    // Every castle vertex carries a material, but for banner cloth's lower edge.
    for (const MeshVertex& v : castle->vertices)
        ASSERT_TRUE(castleMaterialFromRawValue(v.color.w).has_value() || v.color.w == 4.5f)
            << v.color.w;
}

TEST_F(CastleSceneMeshes, CastleBuildsIdenticallyTwice) {
    EXPECT_TRUE(test::bitIdentical(*castle, M::castle(CastleTerrain::castleOrigin)));
}

// Regression figures: any change to a builder's counts, order or arithmetic shows here first.
TEST_F(CastleSceneMeshes, KeepTheirFigures) {
    struct Figures {
        const char* name;
        const Mesh* mesh;
        std::size_t vertices, indices;
        std::uint64_t print;
    };
    for (const Figures& f : {Figures{"terrain", terrain, 67588, 364860, 0x3e468dfd932abc2bull},
                             Figures{"castle", castle, 11955, 31392, 0x3c64c4e77d5d80e9ull},
                             Figures{"extras", extras, 3384, 5076, 0x527ad9cb52fad7cdull}}) {
        SCOPED_TRACE(f.name);
        EXPECT_EQ(f.mesh->vertices.size(), f.vertices);
        EXPECT_EQ(f.mesh->indices.size(), f.indices);
        test::Fingerprint print;
        print.add(*f.mesh);
        EXPECT_EQ(print.value(), f.print) << std::hex << print.value();
    }
}

}  // namespace
}  // namespace quill
