// Coarser levels of a mesh's pieces by vertex clustering, and which level a view draws.
#include "core/MeshLod.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <set>

#include "core/Camera.h"

namespace quill {
namespace {

// A flat square of `cells` x `cells` cells over x, z = 0...1 at y = 0, each cell two triangles
// turning counter-clockwise seen from above; then one large triangle far off as a second piece.
struct Fixture {
    Mesh mesh;
    std::vector<BoundedSpan> pieces;
};

Fixture squareAndTriangle(int cells) {
    Fixture f;
    const auto n = static_cast<std::uint32_t>(cells) + 1;
    for (std::uint32_t r = 0; r < n; ++r)
        for (std::uint32_t c = 0; c < n; ++c)
            f.mesh.vertices.push_back({float4(static_cast<float>(c) / static_cast<float>(cells), 0,
                                              static_cast<float>(r) / static_cast<float>(cells), 0),
                                       float4(0, 1, 0, 0),
                                       {}});
    for (std::uint32_t r = 0; r + 1 < n; ++r)
        for (std::uint32_t c = 0; c + 1 < n; ++c) {
            const std::uint32_t v = r * n + c, w = v + n;
            f.mesh.indices.insert(f.mesh.indices.end(), {v, w, w + 1, v, w + 1, v + 1});
        }
    const auto squareEnd = static_cast<std::uint32_t>(f.mesh.indices.size());
    f.pieces.push_back({{0, squareEnd}, Box(float3(0, 0, 0), float3(1, 0, 1))});
    const auto first = static_cast<std::uint32_t>(f.mesh.vertices.size());
    for (const float3 p : {float3(10, 0, 0), float3(10, 0, 5), float3(15, 0, 0)})
        f.mesh.vertices.push_back({float4(p, 0), float4(0, 1, 0, 0), {}});
    f.mesh.indices.insert(f.mesh.indices.end(), {first, first + 1, first + 2});
    f.pieces.push_back({{squareEnd, squareEnd + 3}, Box(float3(10, 0, 0), float3(15, 0, 5))});
    return f;
}

float3 at(const Mesh& mesh, std::uint32_t index) {
    return mesh.vertices[mesh.indices[index]].position.xyz();
}

TEST(MeshLod, LevelsAreCoarserRunsOverThePiecesOwnVertices) {
    Fixture f = squareAndTriangle(32);
    const Mesh built = f.mesh;
    const auto lod = MeshLod::build(f.mesh, f.pieces, 1.0f / 16, 3);

    // What was built stays as it was; the levels follow it in the index list.
    EXPECT_EQ(f.mesh.vertices, built.vertices);
    ASSERT_GT(f.mesh.indices.size(), built.indices.size());
    EXPECT_TRUE(std::equal(built.indices.begin(), built.indices.end(), f.mesh.indices.begin()));
    ASSERT_EQ(lod.size(), 2u);
    EXPECT_EQ(lod[0].piece.span, f.pieces[0].span);

    // The square: each level has fewer triangles than the one before, drawn from the square's own
    // vertices only, none collapsed, each still facing up, and together still covering the square
    // but for at most a cell along its edges.
    ASSERT_EQ(lod[0].levels.size(), 3u);
    std::uint32_t before = f.pieces[0].span.count();
    float cell = 1.0f / 16;
    for (const IndexSpan& level : lod[0].levels) {
        SCOPED_TRACE(cell);
        EXPECT_LT(level.count(), before);
        EXPECT_EQ(level.count() % 3, 0u);
        float area = 0;
        std::set<std::array<std::uint32_t, 3>> seen;
        for (std::uint32_t i = level.first; i < level.end; i += 3) {
            for (std::uint32_t k = 0; k < 3; ++k) EXPECT_LT(f.mesh.indices[i + k], 33u * 33u);
            const float3 a = at(f.mesh, i), b = at(f.mesh, i + 1), c = at(f.mesh, i + 2);
            const float up = cross(b - a, c - a).y;
            EXPECT_GT(up, 0) << "triangle " << (i - level.first) / 3 << " collapsed or turned";
            area += 0.5f * up;
            std::array<std::uint32_t, 3> key{f.mesh.indices[i], f.mesh.indices[i + 1],
                                             f.mesh.indices[i + 2]};
            std::sort(key.begin(), key.end());
            EXPECT_TRUE(seen.insert(key).second) << "a triangle kept twice";
        }
        EXPECT_GT(area, (1 - 2 * cell) * (1 - 2 * cell));
        EXPECT_LE(area, 1.0001f);
        before = level.count();
        cell *= 2;
    }

    // The large triangle has nothing to merge: its levels draw its own run.
    ASSERT_EQ(lod[1].levels.size(), 3u);
    for (const IndexSpan& level : lod[1].levels) EXPECT_EQ(level, f.pieces[1].span);
}

TEST(MeshLod, AViewDrawsTheCoarsestLevelWhoseCellsStayUnderAPixel) {
    // Levels 1...3 on cells of 0.01, 0.02 and 0.04 around a unit box at the origin.
    const LodPiece piece{{{0, 30}, Box(float3(-0.5f), float3(0.5f))},
                         {{30, 42}, {42, 48}, {48, 51}}};
    // tan(fovY / 2) = 0.5 at 1000 pixels high: a unit at distance d spans 1000 / d pixels.
    const auto from = [](float z, int height = 1000, float maxCellPixels = 1) {
        return LodView::of(float3(0, 0, z), 0.5f, height, maxCellPixels);
    };
    struct Case {
        const char* what;
        LodView view;
        int level;
    };
    const Case cases[] = {
        {"eye inside the box", from(0.2f), 0},
        {"near: a finest cell spans 2 pixels", from(5.5f), 0},
        {"a finest cell spans just under a pixel", from(10.6f), 1},
        {"cells of 0.02 span just under a pixel", from(20.6f), 2},
        {"cells of 0.02 span just over a pixel", from(20.3f), 1},
        {"far: the coarsest there is", from(1000.5f), 3},
        {"a view of no pixels", from(1000.5f, 0), 0},
        {"two pixels a cell allowed", from(10.6f, 1000, 2), 2},
        {"a view a quarter as high", from(10.6f, 250), 3},
    };
    for (const Case& c : cases) EXPECT_EQ(MeshLod::level(piece, 0.01f, c.view), c.level) << c.what;
    EXPECT_EQ(MeshLod::level({piece.piece, {}}, 0.01f, from(1000.5f)), 0)
        << "a piece without levels";
}

TEST(MeshLod, VisiblePiecesAreDrawnAtTheirLevelsInOrder) {
    // A camera at (0, 0, 10) looking down -z, a unit spanning 1000 / d pixels at distance d: two
    // pieces 1.5 ahead (drawn whole, as one run), one 101.5 ahead (cells of 0.01 and 0.02 span
    // under a pixel there) and one behind the eye.
    const float4x4 vp = Matrices::perspective(0.9272952f, 1, 0.1f, 1000) *
                        Matrices::lookAt({0, 0, 10}, {0, 0, 0}, {0, 1, 0});
    const Box near(float3(-1, -1, 7.5f), float3(1, 1, 8.5f));
    const Box far(float3(-1, -1, -92.5f), float3(1, 1, -91.5f));
    const Box behind(float3(-1, -1, 20), float3(1, 1, 22));
    const std::vector<LodPiece> pieces = {
        {{{0, 30}, near}, {{120, 132}}},
        {{{30, 60}, near}, {{132, 138}}},
        {{{60, 90}, far}, {{138, 144}, {144, 147}}},
        {{{90, 120}, behind}, {{147, 150}}},
    };
    std::vector<IndexSpan> out = {{200, 203}};  // appended to, never merged with what was there
    appendVisibleLevels(Frustum::fromViewProjection(vp), pieces, 0.01f,
                        LodView::of({0, 0, 10}, 0.5f, 1000), out);
    EXPECT_EQ(out, (std::vector<IndexSpan>{{200, 203}, {0, 60}, {144, 147}}));
}

}  // namespace
}  // namespace quill
