#include "scenes/alpine/AlpineCull.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace quill {

namespace {

// The mirror in the water plane y = 0.
constexpr float4x4 waterMirror() {
    float4x4 m = float4x4::identity();
    m[1][1] = -1;
    return m;
}

}  // namespace

AlpineCull::AlpineCull(const AlpineGridMesh& grid, int rings, const AlpineHeights& heights) {
    constexpr auto A = static_cast<std::size_t>(AlpineGrid::angles);
    if (rings < 1 || grid.vertices.size() != 1 + A * static_cast<std::size_t>(rings) ||
        grid.indices.size() != 3 * A + 6 * A * static_cast<std::size_t>(rings - 1))
        return;
    // The box of a set of grid vertices on the ground.
    const auto boxOf = [&](auto&& eachVertex) {
        constexpr float inf = std::numeric_limits<float>::infinity();
        float3 low(inf, inf, inf), high(-inf, -inf, -inf);
        eachVertex([&](std::size_t v) {
            const float2 xz = grid.vertices[v];
            const float3 p(xz.x, heights(xz.x, xz.y), xz.y);
            low = float3(std::fmin(low.x, p.x), std::fmin(low.y, p.y), std::fmin(low.z, p.z));
            high = float3(std::fmax(high.x, p.x), std::fmax(high.y, p.y), std::fmax(high.z, p.z));
        });
        return Box(low - float3(0, heightMargin, 0), high + float3(0, heightMargin, 0));
    };
    // Vertex a (0...A - 1) of ring m.
    const auto ringVertex = [](std::size_t m, std::size_t a) { return 1 + m * A + a % A; };
    // The fan from the centre to the first ring.
    terrain_.push_back({{0, static_cast<std::uint32_t>(3 * A)}, boxOf([&](auto&& visit) {
                            visit(0);
                            for (std::size_t a = 0; a < A; ++a) visit(ringVertex(0, a));
                        })});
    const auto cells = gridPieces(rings - 1, AlpineGrid::angles, blockAngles, static_cast<std::uint32_t>(3 * A), 6,
                                  [&](int m, int c0, int c1) {
                                      return boxOf([&](auto&& visit) {
                                          for (int a = c0; a <= c1; ++a)
                                              for (int ring = m; ring <= m + 1; ++ring)
                                                  visit(ringVertex(static_cast<std::size_t>(ring), static_cast<std::size_t>(a)));
                                      });
                                  });
    terrain_.insert(terrain_.end(), cells.begin(), cells.end());
}

std::pair<float3, float> AlpineCull::sphere(const AlpineTreeGPU& tree) {
    // The mesh stands 1 tall and its widest tier is 0.8 across, scaled to the tree's height and
    // crown width; the wind bends its top by less than 0.03 of its height.
    const float h = std::fabs(tree.position.w), w = std::fabs(tree.params.x);
    const float3 foot = tree.position.xyz();
    return {foot + float3(0, 0.5f * h, 0), 0.53f * h + 0.5f * w};
}

void AlpineCull::cull(const AlpineUniforms& u, std::span<const AlpineTreeGPU> trees, AlpineDrawList& out) const {
    out.terrain.clear();
    out.trees.clear();
    // The reflection draws the world mirrored and clips everything under the water plane.
    const bool mirror = u.flags.x > 0.5f;
    const CullVolume volume = mirror ? CullVolume(Frustum::fromViewProjection(u.viewProjection * waterMirror()), float4(0, 1, 0, 0))
                                     : CullVolume(Frustum::fromViewProjection(u.viewProjection));
    appendVisibleSpans(volume, terrain_, out.terrain);
    appendVisibleRecords(volume, trees, [](const AlpineTreeGPU& t) { return sphere(t); }, out.trees);
}

}  // namespace quill
