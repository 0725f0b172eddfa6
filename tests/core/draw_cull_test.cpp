#include "core/DrawCull.h"

#include <gtest/gtest.h>

#include "core/Camera.h"

namespace quill {
namespace {

// A camera at (0, 2, 10) looking down -z, 60 degrees high, 16:9, 0.5 to 100.
float4x4 viewProjection(float3 eye = {0, 2, 10}, float3 target = {0, 2, 0}) {
    return Matrices::perspective(1.0471976f, 16.0f / 9.0f, 0.5f, 100.0f) *
           Matrices::lookAt(eye, target, {0, 1, 0});
}

Box around(float3 c, float half) { return Box(c - float3(half), c + float3(half)); }

TEST(DrawCull, KeepsVisibleSpansInOrderAndMergesNeighbours) {
    const std::vector<BoundedSpan> pieces = {
        {{0, 6}, around({0, 2, 0}, 1)},            // ahead
        {{6, 9}, around({2, 2, -5}, 1)},           // ahead, right after the first: one draw
        {{9, 15}, around({0, 2, 30}, 1)},          // behind the eye
        {{15, 18}, around({-3, 2, 0}, 1)},         // ahead again, after a gap
        {{18, 18}, around({0, 2, 0}, 1)},          // empty
        {{18, 24}, Box({-40, 0, 0}, {-2, 4, 1})},  // straddling the left edge
    };
    std::vector<IndexSpan> out = {{100, 103}};  // appended to, never merged with what was there
    appendVisibleSpans(Frustum::fromViewProjection(viewProjection()), pieces, out);
    EXPECT_EQ(out, (std::vector<IndexSpan>{{100, 103}, {0, 9}, {15, 24}}));

    out.clear();
    appendVisibleSpans(Frustum::fromViewProjection(viewProjection({0, 2, 10}, {0, 2, 20})), pieces,
                       out);
    EXPECT_EQ(out, (std::vector<IndexSpan>{{9, 15}})) << "turned around, only what was behind";
}

TEST(DrawCull, TheReflectionCullsWithTheMirroredCameraAndAboveTheWater) {
    // The eye 3 above the water looks level; a reflection draws the world mirrored in y = 0.
    const float4x4 vp = viewProjection({0, 3, 10}, {0, 3, 0});
    const CullVolume direct = CullVolume::of(vp), mirrored = CullVolume::of(vp, true);
    struct Case {
        const char* what;
        float3 center;
        float radius;
        bool directly, inTheWater;
    };
    const Case cases[] = {
        {"low ahead", {0, 1, 0}, 0.5f, true, true},
        // High enough that its image falls below the bottom of the view.
        {"high ahead", {0, 7, 0}, 0.5f, true, false},
        {"under the water", {0, -1, 0}, 0.5f, true, false},
        {"reaching up out of the water", {0, -1, 0}, 1.5f, true, true},
        {"behind the eye", {0, 1, 20}, 0.5f, false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(direct.intersectsSphere(c.center, c.radius), c.directly) << c.what;
        EXPECT_EQ(mirrored.intersectsSphere(c.center, c.radius), c.inTheWater) << c.what;
        EXPECT_EQ(direct.intersects(around(c.center, c.radius)), c.directly) << c.what;
        EXPECT_EQ(mirrored.intersects(around(c.center, c.radius)), c.inTheWater) << c.what;
    }
}

// Two rows of three cells, the vertices of row r at height r.
Mesh grid() {
    Mesh mesh;
    for (int r = 0; r <= 2; ++r)
        for (int c = 0; c <= 3; ++c)
            mesh.vertices.push_back(
                {float4(static_cast<float>(c), static_cast<float>(r), 0, 0), {}, {}});
    for (std::uint32_t r = 0; r < 2; ++r)
        for (std::uint32_t c = 0; c < 3; ++c) {
            const std::uint32_t v = r * 4 + c, w = v + 4;
            mesh.indices.insert(mesh.indices.end(), {v, w + 1, w, v, v + 1, w + 1});
        }
    return mesh;
}

TEST(DrawCull, GridBlocksAndTriangleRunsCoverTheirCells) {
    const Mesh mesh = grid();
    // Blocks of two cells: each row gives a block of two and one of one.
    const auto blocks = gridPieces(2, 3, 2, 0, 6, [&](int r, int c0, int c1) {
        return Box(float3(static_cast<float>(c0), static_cast<float>(r), 0),
                   float3(static_cast<float>(c1), r + 1.0f, 0));
    });
    ASSERT_EQ(blocks.size(), 4u);
    const IndexSpan spans[] = {{0, 12}, {12, 18}, {18, 30}, {30, 36}};
    for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(blocks[i].span, spans[i]) << i;
    EXPECT_EQ(blocks[3].bounds, Box(float3(2, 1, 0), float3(3, 2, 0)));

    // Runs of five triangles over the whole list: the last one shorter, each bounded by what it
    // draws.
    const auto runs = triangleRuns(mesh, {0, static_cast<std::uint32_t>(mesh.indices.size())}, 5);
    ASSERT_EQ(runs.size(), 3u);
    EXPECT_EQ(runs[0].span, (IndexSpan{0, 15}));
    EXPECT_EQ(runs[2].span, (IndexSpan{30, 36}));
    EXPECT_EQ(runs[0].bounds, Box(float3(0, 0, 0), float3(3, 1, 0)));
    EXPECT_EQ(runs[2].bounds, Box(float3(2, 1, 0), float3(3, 2, 0)));
    EXPECT_EQ(vertexBounds(mesh, 4, 8, 0.5f),
              Box(float3(-0.5f, 0.5f, -0.5f), float3(3.5f, 1.5f, 0.5f)));
}

}  // namespace
}  // namespace quill
