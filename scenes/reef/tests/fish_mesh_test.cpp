// The fish and strand templates: counts, the lanes the shaders read, and triangle winding.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

#include "scenes/reef/FishMesh.h"
#include "scenes/reef/StrandMesh.h"
#include "scenes/reef/tests/ClosedSurface.h"

namespace quill {
namespace {

// The cross product of the edges from the first corner; it points to the side from which the
// corners run counter-clockwise, and its length is twice the triangle's area.
float3 faceNormal(const Mesh& mesh, std::size_t triangle) {
    const float3 a = mesh.vertices[mesh.indices[3 * triangle]].position.xyz();
    const float3 b = mesh.vertices[mesh.indices[3 * triangle + 1]].position.xyz();
    const float3 c = mesh.vertices[mesh.indices[3 * triangle + 2]].position.xyz();
    return cross(b - a, c - a);
}

// Zero at both ends and outside them; of 1001 samples the peak, about 0.985, falls near t = 0.47,
// just before the middle (0.983 at 0.5).
TEST(FishMeshProfile, ClampsAndPeaksNearTheMiddle) {
    EXPECT_EQ(FishMesh::profile(-1), 0.0f);
    EXPECT_EQ(FishMesh::profile(2), 0.0f);
    EXPECT_EQ(FishMesh::profile(0), 0.0f);
    EXPECT_EQ(FishMesh::profile(1), 0.0f);
    EXPECT_NEAR(FishMesh::profile(0.5f), 0.983f, 1e-3f);
    float best = 0, bestT = 0;
    for (int i = 0; i <= 1000; ++i) {
        const float t = static_cast<float>(i) / 1000;
        if (FishMesh::profile(t) > best) best = FishMesh::profile(t), bestT = t;
    }
    EXPECT_NEAR(best, 0.985f, 1e-3f);
    EXPECT_NEAR(bestT, 0.47f, 0.01f);
}

TEST(FishMeshFin, NumbersAndGrids) {
    // Only numbers 1 to 6 name a fin, in allFins order; 0, negatives and 7 or more give none.
    for (int raw : {-1, 0, 7, 100}) EXPECT_FALSE(FishMesh::fin(raw).has_value()) << raw;
    for (int raw = 1; raw <= 6; ++raw) {
        ASSERT_TRUE(FishMesh::fin(raw).has_value());
        EXPECT_EQ(*FishMesh::fin(raw), FishMesh::allFins[static_cast<std::size_t>(raw - 1)]);
    }
    EXPECT_EQ(FishMesh::allFins.front(), FishMesh::Fin::caudal);
    EXPECT_EQ(FishMesh::allFins.back(), FishMesh::Fin::pelvic);
    EXPECT_EQ(FishMesh::rows(FishMesh::Fin::dorsal), 4);
    EXPECT_EQ(FishMesh::columns(FishMesh::Fin::dorsal), 14);
    EXPECT_EQ(FishMesh::rows(FishMesh::Fin::pelvic), 2);
    EXPECT_EQ(FishMesh::columns(FishMesh::Fin::pelvic), 4);
}

TEST(FishMeshBuild, FarTemplateHasACoarserClosedBodyThenTheSameFins) {
    // The scene draws its body's first farBodyIndexCount indices and its fins from there on.
    const Mesh fine = FishMesh::build(FishMesh::rings, FishMesh::sides);
    const Mesh far = FishMesh::build(FishMesh::farRings, FishMesh::farSides);
    // Counts (farRings + 1) rows of farSides ring vertices, plus two tips.
    const auto firstFinVertex =
        static_cast<std::uint32_t>((FishMesh::farRings + 1) * FishMesh::farSides + 2);
    const auto body = static_cast<std::size_t>(FishMesh::farBodyIndexCount);
    for (std::size_t i = 0; i < body; ++i) ASSERT_LT(far.indices[i], firstFinVertex);
    EXPECT_EQ(far.indices[body], firstFinVertex);
    // Both templates have the same number of fin indices: the body resolution doesn't change the
    // fins.
    EXPECT_EQ(far.indices.size() - body,
              fine.indices.size() - static_cast<std::size_t>(FishMesh::bodyIndexCount));
    const SurfaceTurns turns = surfaceTurns(far, 0, FishMesh::farBodyIndexCount);
    EXPECT_EQ(turns.openEdges, 0);
    EXPECT_EQ(turns.counterClockwise, 0);
}

TEST(FishMeshBuild, SceneTemplateHasBodyThenFins) {
    const Mesh mesh = FishMesh::build(FishMesh::rings, FishMesh::sides);
    ASSERT_EQ(FishMesh::bodyIndexCount, 2784);
    // 29 x 16 = 464, + 2 tips + 278 = 744; likewise 2784 + 1194 = 3978 indices.
    ASSERT_EQ(mesh.vertices.size(), 744u);  // 29 rings of 16, two tips, 278 fin vertices
    ASSERT_EQ(mesh.indices.size(), 3978u);  // 2784 body and caps, 1194 fins
    for (std::uint32_t i : mesh.indices) ASSERT_LT(i, mesh.vertices.size());

    // Body: every index below the fins' first vertex; colour lane 3 is 0 on the body.
    constexpr std::uint32_t firstFinVertex = 29 * 16 + 2;
    for (int i = 0; i < FishMesh::bodyIndexCount; ++i)
        ASSERT_LT(mesh.indices[static_cast<std::size_t>(i)], firstFinVertex);
    // Every body vertex has colour lane z 0, position w 0 and a unit normal.
    for (std::uint32_t v = 0; v < firstFinVertex; ++v) {
        const MeshVertex& vx = mesh.vertices[v];
        ASSERT_EQ(vx.color.z, 0.0f);
        ASSERT_EQ(vx.position.w, 0.0f);
        ASSERT_NEAR(length(vx.normal.xyz()), 1.0f, 1e-5f);
    }
    EXPECT_EQ(mesh.indices[static_cast<std::size_t>(FishMesh::bodyIndexCount)], firstFinVertex);

    // The rings crowd toward both ends; the first and last sit at the ends of the body.
    const MeshVertex& head = mesh.vertices[0];  // first ring, top vertex (angle 0)
    EXPECT_NEAR(head.position.z, -0.48f, 1e-5f);
    EXPECT_NEAR(head.position.y, 0.254f, 1e-3f);
    EXPECT_EQ(head.color, float4(0.02f, 1, 0, 0));
    const MeshVertex& tail = mesh.vertices[28 * 16];
    EXPECT_NEAR(tail.position.z, 0.485f, 1e-5f);
    EXPECT_NEAR(tail.position.y, 0.162f, 1e-3f);
    // The underside vertex of a ring reads c = -1.
    EXPECT_NEAR(mesh.vertices[8].color.y, -1.0f, 1e-6f);
    // The tips sit at z 0.5 and -0.49, just beyond the last and first rings (0.485 and -0.48).
    EXPECT_EQ(mesh.vertices[29 * 16].position, float4(0, 0, 0.5f, 0));
    EXPECT_EQ(mesh.vertices[29 * 16 + 1].position, float4(0, 0, -0.49f, 0));

    // Body and cap triangles are all wound the same way seen from outside (clockwise) and close
    // up, so a view leaves out the faces turned away from it without opening a hole.
    const SurfaceTurns body = surfaceTurns(mesh, 0, FishMesh::bodyIndexCount);
    EXPECT_EQ(body.openEdges, 0);
    EXPECT_EQ(body.counterClockwise, 0);
    // 2784 / 3 = 928 body triangles; each face normal must point toward the origin side of its
    // centre, the inward face of clockwise-from-outside winding.
    for (std::size_t t = 0; t < 2784 / 3; ++t) {
        const std::uint32_t a = mesh.indices[3 * t];
        const float3 centre = (mesh.vertices[a].position.xyz() +
                               mesh.vertices[mesh.indices[3 * t + 1]].position.xyz() +
                               mesh.vertices[mesh.indices[3 * t + 2]].position.xyz()) /
                              3.0f;
        ASSERT_LT(dot(faceNormal(mesh, t), centre), 0.0f) << "triangle " << t;
    }

    // Fins: position 0, normal +x, colour (u, v, fin number); each fin's grid runs 0...1.
    std::size_t v = firstFinVertex;
    for (FishMesh::Fin fin : FishMesh::allFins) {
        const int rows = FishMesh::rows(fin), columns = FishMesh::columns(fin);
        const auto code = static_cast<float>(static_cast<int>(fin));
        EXPECT_EQ(mesh.vertices[v].color, float4(0, 0, code, 0));
        v += static_cast<std::size_t>((rows + 1) * (columns + 1));
        EXPECT_EQ(mesh.vertices[v - 1].color, float4(1, 1, code, 0));
    }
    // After every fin, the walk must land exactly on the vertex count, so the fins fill the rest
    // with no gap.
    EXPECT_EQ(v, mesh.vertices.size());
    for (std::size_t f = firstFinVertex; f < mesh.vertices.size(); ++f) {
        ASSERT_EQ(mesh.vertices[f].position, float4(0, 0, 0, 0));
        ASSERT_EQ(mesh.vertices[f].normal, float4(1, 0, 0, 0));
    }
}

TEST(FishMeshBuild, NoBodyForNoRings) {
    // Zero rings or zero sides gives no vertices at all, fins included.
    EXPECT_TRUE(FishMesh::build(0, 16).vertices.empty());
    EXPECT_TRUE(FishMesh::build(28, 0).vertices.empty());
}

TEST(StrandMeshBuild, RibbonRowsAndWinding) {
    struct Case {
        int segments;
        std::size_t vertices, indices;
    };
    for (const Case c :
         {Case{40, 82, 240}, Case{4, 10, 24}, Case{1, 4, 6}, Case{0, 2, 0}, Case{-3, 0, 0}}) {
        SCOPED_TRACE(c.segments);
        const Mesh mesh = StrandMesh::build(c.segments);
        ASSERT_EQ(mesh.vertices.size(), c.vertices);
        ASSERT_EQ(mesh.indices.size(), c.indices);
        for (std::uint32_t i : mesh.indices) ASSERT_LT(i, mesh.vertices.size());
        for (std::size_t v = 0; v < mesh.vertices.size(); ++v) {
            const MeshVertex& vx = mesh.vertices[v];
            // Even vertices are the left side (x = -0.5) and odd ones the right (x = 0.5); colour
            // lane x repeats the height y.
            const float side = static_cast<float>(v % 2);
            ASSERT_TRUE(std::isfinite(vx.position.y));
            ASSERT_EQ(vx.position.x, side - 0.5f);
            ASSERT_EQ(vx.color, float4(vx.position.y, side, 0, 0));
            ASSERT_EQ(vx.normal, float4(0, 0, 1, 0));
        }
        if (c.segments > 0) {
            // The top row must sit at exactly 1, and every face normal must point +z, the way the
            // vertex normals face.
            EXPECT_EQ(mesh.vertices.back().position.y, 1.0f);
            for (std::size_t t = 0; t < mesh.indices.size() / 3; ++t)
                ASSERT_GT(faceNormal(mesh, t).z, 0.0f);
        }
    }
}

}  // namespace
}  // namespace quill
