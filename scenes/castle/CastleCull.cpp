#include "scenes/castle/CastleCull.h"

#include <cmath>
#include <limits>

#include "scenes/castle/CastleTerrain.h"

namespace quill {

namespace {

std::vector<BoundedSpan> terrainRuns(const Mesh& terrain) {
    return triangleRuns(terrain, {0, static_cast<std::uint32_t>(terrain.indices.size())},
                        CastleCull::terrainRun);
}

// The size of a pixel at `distance` from the eye on the pass's target: distance * 2 tan(fovY / 2)
// / height, as the shaders' pixel size.
float pixelAt(const CastleUniforms& u, float distance) {
    return distance * 2.0f * u.up.w * u.viewport.w;
}

float3 realEye(const CastleUniforms& u) {
    return {u.eyeTime.x, std::fabs(u.eyeTime.y), u.eyeTime.z};
}

}  // namespace

CastleCull::CastleCull(const Mesh& terrain, const Mesh& coarseTerrain)
    : terrain_(terrainRuns(terrain)), coarseTerrain_(terrainRuns(coarseTerrain)) {}

std::pair<float3, float> CastleCull::sphere(const CastleTreeGPU& tree) {
    // Both meshes stand on their foot within 0.5 of the axis (across, scaled by the crown width)
    // and below 1 (up, scaled by the height); the crown sways by less than 0.03 of the height.
    const float h = std::fabs(tree.position.w), w = std::fabs(tree.params.x);
    return {tree.position.xyz() + float3(0, 0.5f * h, 0), 0.55f * h + 0.5f * w};
}

float CastleCull::treePixels(const CastleUniforms& u, const CastleTreeGPU& tree) {
    const float pixel = pixelAt(u, length(sphere(tree).first - realEye(u)));
    return pixel > 0.0f ? std::fabs(tree.position.w) / pixel : std::numeric_limits<float>::max();
}

float CastleCull::terrainCellPixels(const CastleUniforms& u) {
    const float pixel = pixelAt(u, length(CastleTerrain::castleOrigin - realEye(u)));
    return pixel > 0.0f ? terrainSpacing / pixel : std::numeric_limits<float>::max();
}

void CastleCull::cull(const CastleUniforms& u, std::span<const CastleTreeGPU> conifers,
                      std::span<const CastleTreeGPU> rounds, CastleDrawList& out) const {
    out.terrain.clear();
    out.conifers.clear();
    out.rounds.clear();
    out.plainConifers.clear();
    out.plainRounds.clear();
    const CullVolume volume = CullVolume::of(u.viewProjection, u.misc.x > 0.5f);
    out.coarseTerrain = u.misc.x > 0.5f || terrainCellPixels(u) < coarseTerrainPixels;
    appendVisibleSpans(volume, out.coarseTerrain ? coarseTerrain_ : terrain_, out.terrain);
    const auto sortTrees = [&](std::span<const CastleTreeGPU> trees,
                               std::vector<CastleTreeGPU>& whole,
                               std::vector<CastleTreeGPU>& plain) {
        appendVisibleByDetail(
            volume, trees, [](const CastleTreeGPU& tree) { return sphere(tree); },
            [&](const CastleTreeGPU& tree) { return treePixels(u, tree); }, plainTreePixels, 0.0f,
            whole, plain);
    };
    sortTrees(conifers, out.conifers, out.plainConifers);
    sortTrees(rounds, out.rounds, out.plainRounds);
}

}  // namespace quill
