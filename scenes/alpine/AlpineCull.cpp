#include "scenes/alpine/AlpineCull.h"

#include <cmath>
#include <limits>

namespace quill {

namespace {

// The pieces of a grid over the `rings` rings of `grid`'s vertices at every `step`-th angle, its
// indices laid out as AlpineGrid's: the fan to the first ring, then each ring's cells.
std::vector<BoundedSpan> gridRuns(const AlpineGridMesh& grid, int rings, std::size_t step,
                                  const AlpineHeights& heights) {
    constexpr auto A = static_cast<std::size_t>(AlpineGrid::angles);
    const auto columns = static_cast<int>(A / step);
    // The box of a set of grid vertices on the ground.
    const auto boxOf = [&](auto&& eachVertex) {
        Box box = emptyBounds();
        eachVertex([&](std::size_t v) {
            const float2 xz = grid.vertices[v];
            box = including(box, float3(xz.x, heights(xz.x, xz.y), xz.y));
        });
        return Box(box.min - float3(0, AlpineCull::heightMargin, 0),
                   box.max + float3(0, AlpineCull::heightMargin, 0));
    };
    // Vertex a (0...A - 1) of ring m.
    const auto ringVertex = [](std::size_t m, std::size_t a) { return 1 + m * A + a % A; };
    std::vector<BoundedSpan> pieces;
    // The fan from the centre to the first ring.
    pieces.push_back({{0, static_cast<std::uint32_t>(3 * columns)}, boxOf([&](auto&& visit) {
                          visit(0);
                          for (std::size_t a = 0; a < A; a += step) visit(ringVertex(0, a));
                      })});
    const auto cells =
        gridPieces(rings - 1, columns, AlpineCull::blockAngles,
                   static_cast<std::uint32_t>(3 * columns), 6, [&](int m, int c0, int c1) {
                       return boxOf([&](auto&& visit) {
                           for (int c = c0; c <= c1; ++c)
                               for (int ring = m; ring <= m + 1; ++ring)
                                   visit(ringVertex(static_cast<std::size_t>(ring),
                                                    static_cast<std::size_t>(c) * step));
                       });
                   });
    pieces.insert(pieces.end(), cells.begin(), cells.end());
    return pieces;
}

bool gridOfRings(const AlpineGridMesh& grid, int rings) {
    constexpr auto A = static_cast<std::size_t>(AlpineGrid::angles);
    return rings >= 1 && grid.vertices.size() == 1 + A * static_cast<std::size_t>(rings) &&
           grid.indices.size() == 3 * A + 6 * A * static_cast<std::size_t>(rings - 1);
}

// A piece drawn whole, for a grid of another shape.
BoundedSpan whole(std::size_t indices) {
    constexpr float inf = std::numeric_limits<float>::infinity();
    return {{0, static_cast<std::uint32_t>(indices)}, Box(float3(-inf), float3(inf))};
}

}  // namespace

AlpineCull::AlpineCull(const AlpineGridMesh& grid, int rings, const AlpineHeights& heights) {
    if (!gridOfRings(grid, rings)) {
        terrain_.push_back(whole(grid.indices.size()));
        return;
    }
    terrain_ = gridRuns(grid, rings, 1, heights);
}

AlpineCull::AlpineCull(const AlpineGridMesh& grid, std::span<const std::uint32_t> coarseIndices,
                       int rings, const AlpineHeights& heights)
    : AlpineCull(grid, rings, heights) {
    constexpr auto half = static_cast<std::size_t>(AlpineGrid::angles / 2);
    const bool fits =
        gridOfRings(grid, rings) &&
        coarseIndices.size() == 3 * half + 6 * half * static_cast<std::size_t>(rings - 1);
    coarseTerrain_ = fits ? gridRuns(grid, rings, 2, heights)
                          : std::vector<BoundedSpan>{whole(coarseIndices.size())};
}

std::pair<float3, float> AlpineCull::sphere(const AlpineTreeGPU& tree) {
    // The mesh stands 1 tall and its widest tier is 0.8 across, scaled to the tree's height and
    // crown width; the wind bends its top by less than 0.03 of its height.
    const float h = std::fabs(tree.position.w), w = std::fabs(tree.params.x);
    const float3 foot = tree.position.xyz();
    return {foot + float3(0, 0.5f * h, 0), 0.55f * h + 0.5f * w};
}

float AlpineCull::treePixels(const AlpineUniforms& u, const AlpineTreeGPU& tree) {
    const float3 eye(u.eyeTime.x, std::fabs(u.eyeTime.y), u.eyeTime.z);
    const float distance = length(sphere(tree).first - eye);
    // A pixel at distance d spans d * 2 tan(fovY / 2) / height (as the shaders' pixel size).
    const float pixel = distance * 2.0f * u.up.w * u.target.w;
    return pixel > 0.0f ? std::fabs(tree.position.w) / pixel : std::numeric_limits<float>::max();
}

float AlpineCull::terrainCellPixels(const AlpineUniforms& u) {
    // The front angles' step over the angle a pixel spans (2 tan(fovY / 2) / height).
    constexpr float cellAngle = 3.6651914f / AlpineGrid::frontAngles;
    const float pixelAngle = 2.0f * u.up.w * u.target.w;
    return pixelAngle > 0.0f ? cellAngle / pixelAngle : std::numeric_limits<float>::max();
}

void AlpineCull::cull(const AlpineUniforms& u, std::span<const AlpineTreeGPU> trees,
                      AlpineDrawList& out) const {
    out.terrain.clear();
    out.trees.clear();
    out.plainTrees.clear();
    const CullVolume volume = CullVolume::of(u.viewProjection, u.flags.x > 0.5f);
    out.coarseTerrain =
        !coarseTerrain_.empty() && (u.flags.x > 0.5f || terrainCellPixels(u) < coarseTerrainPixels);
    appendVisibleSpans(volume, out.coarseTerrain ? coarseTerrain_ : terrain_, out.terrain);
    appendVisibleByDetail(
        volume, trees, [](const AlpineTreeGPU& tree) { return sphere(tree); },
        [&](const AlpineTreeGPU& tree) { return treePixels(u, tree); }, plainTreePixels,
        leastTreePixels, out.trees, out.plainTrees);
}

}  // namespace quill
