// Closed copies of open reef pieces: which runs close with caps, and how the copy turns.
#include "scenes/reef/ReefClosing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>

#include "scenes/reef/ReefMeshes.h"
#include "scenes/reef/tests/ClosedSurface.h"

namespace quill {
namespace {

// A bent tube of three rings along +y, open at its foot, and at its tip unless capped.
void addTube(Mesh& mesh, int segments, bool cap) {
    const std::array<float3, 3> points = {float3(0, 0, 0), float3(0, 1, 0), float3(0.3f, 2, 0)};
    const std::array<float, 3> radii = {0.3f, 0.25f, 0.2f}, zeros = {0, 0, 0};
    const std::array<float3, 3> colors = {float3(0.2f), float3(0.5f), float3(0.8f)};
    mesh.addTube(points, radii, colors, zeros, zeros, segments, cap, 0.7f);
}

TEST(ReefClosing, ClosesSmallHolesWithCapsAndTurnsEveryTriangleClockwise) {
    struct Case {
        const char* name;
        void (*build)(Mesh&);
        int caps;  // -1: the run does not close
    };
    const Case cases[] = {
        {"tube open at both ends", [](Mesh& m) { addTube(m, 6, false); }, 2},
        {"tube capped at its tip", [](Mesh& m) { addTube(m, 7, true); }, 1},
        {"tube wound the other way",
         [](Mesh& m) {
             addTube(m, 5, false);
             for (std::size_t t = 0; t + 2 < m.indices.size(); t += 3)
                 std::swap(m.indices[t + 1], m.indices[t + 2]);
         },
         2},
        // A lump repeats its seam and poles: already closed, it gets no cap.
        {"lump",
         [](Mesh& m) { m.addShadedLump(4, 8, float3(0, 1, 0), float3(0.5f), 0.2f, float3(0.6f)); },
         0},
        {"tube wider than the largest cap", [](Mesh& m) { addTube(m, 17, false); }, -1},
        {"sheet with a long rim",
         [](Mesh& m) {
             for (int r = 0; r <= 5; ++r)
                 for (int c = 0; c <= 5; ++c)
                     m.vertices.push_back(
                         {float4(static_cast<float>(c), 0, static_cast<float>(r), 0),
                          float4(0, 1, 0, 0), float4(0.5f)});
             ReefMeshes::grid(m, 0, 0, 5, 5, false);
         },
         -1},
        {"triangle drawn twice",
         [](Mesh& m) {
             addTube(m, 6, false);
             m.indices.insert(m.indices.end(), m.indices.begin(), m.indices.begin() + 3);
         },
         -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Mesh mesh;
        c.build(mesh);
        const Mesh built = mesh;
        const auto runEnd = static_cast<std::uint32_t>(mesh.indices.size());
        const auto closed = ReefClosing::close(mesh, {0, runEnd});
        if (c.caps < 0) {
            EXPECT_FALSE(closed.has_value());
            EXPECT_EQ(mesh, built) << "a run that does not close leaves the mesh as it was";
            continue;
        }
        ASSERT_TRUE(closed.has_value());
        // The piece's own vertices and run stay; one centre vertex per cap follows them.
        EXPECT_TRUE(
            std::equal(built.vertices.begin(), built.vertices.end(), mesh.vertices.begin()));
        EXPECT_TRUE(std::equal(built.indices.begin(), built.indices.end(), mesh.indices.begin()));
        EXPECT_EQ(mesh.vertices.size(), built.vertices.size() + static_cast<std::size_t>(c.caps));
        EXPECT_EQ(closed->first, runEnd);
        EXPECT_EQ(closed->end, mesh.indices.size());
        const SurfaceTurns turns = surfaceTurns(mesh, closed->first, closed->end);
        EXPECT_EQ(turns.openEdges, 0);
        EXPECT_EQ(turns.counterClockwise, 0);
        EXPECT_GT(turns.clockwise, 0);
    }
}

TEST(ReefClosing, TheCoralsThatCloseAreDrawnOneSidedFromTheirCopies) {
    // Every branching and soft coral of a few sizes and seeds closes, and its caps face out: the
    // copy turns clockwise about its normals throughout, as the renderer draws it.
    for (const ReefKind kind :
         {ReefKind::branching, ReefKind::softCoral, ReefKind::fingers, ReefKind::whip}) {
        ASSERT_TRUE(ReefMeshes::capsCloseHoles(kind));
        for (const float size : {0.5f, 1.2f}) {
            SCOPED_TRACE(testing::Message() << static_cast<int>(kind) << " size " << size);
            ReefLayout layout;
            ReefItem item;
            item.kind = kind;
            item.position = float3(1, 0.5f, -4);
            item.size = size;
            item.seed = 7;
            layout.items = {item};
            std::vector<BoundedSpan> pieces;
            Mesh mesh = ReefMeshes::reef(layout, &pieces);
            const auto closed = ReefClosing::close(mesh, pieces[0].span);
            ASSERT_TRUE(closed.has_value());
            const SurfaceTurns turns = surfaceTurns(mesh, closed->first, closed->end);
            EXPECT_EQ(turns.openEdges, 0);
            EXPECT_EQ(turns.counterClockwise, 0);
        }
    }
    EXPECT_FALSE(ReefMeshes::capsCloseHoles(ReefKind::sponge)) << "its open mouth shows";
}

}  // namespace
}  // namespace quill
