#include "scenes/castle/CastleCull.h"

#include <cmath>

namespace quill {

CastleCull::CastleCull(const Mesh& terrain)
    : terrain_(triangleRuns(terrain, {0, static_cast<std::uint32_t>(terrain.indices.size())},
                            terrainRun)) {}

std::pair<float3, float> CastleCull::sphere(const CastleTreeGPU& tree) {
    // Both meshes stand on their foot within 0.5 of the axis (across, scaled by the crown width)
    // and below 1 (up, scaled by the height); the crown sways by less than 0.03 of the height.
    const float h = std::fabs(tree.position.w), w = std::fabs(tree.params.x);
    return {tree.position.xyz() + float3(0, 0.5f * h, 0), 0.55f * h + 0.5f * w};
}

void CastleCull::cull(const CastleUniforms& u, std::span<const CastleTreeGPU> conifers,
                      std::span<const CastleTreeGPU> rounds, CastleDrawList& out) const {
    out.terrain.clear();
    out.conifers.clear();
    out.rounds.clear();
    const CullVolume volume = CullVolume::of(u.viewProjection, u.misc.x > 0.5f);
    appendVisibleSpans(volume, terrain_, out.terrain);
    const auto treeSphere = [](const CastleTreeGPU& t) { return sphere(t); };
    appendVisibleRecords(volume, conifers, treeSphere, out.conifers);
    appendVisibleRecords(volume, rounds, treeSphere, out.rounds);
}

}  // namespace quill
