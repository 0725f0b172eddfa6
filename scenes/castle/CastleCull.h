#pragma once
// CastleCull: what one Fairytale Castle pass draws of the terrain grid and the forest. The bounds
// of runs of the terrain's cells are worked out once with the mesh; each pass then keeps the runs
// and the trees its frustum may see, in the mesh's and the layout's order. The reflection sees the
// world mirrored in the lake and only what stands above the water: its frustum is the camera's
// times the mirror, and anything wholly under the plane is left out, as its shaders discard it.

#include <span>
#include <vector>

#include "core/DrawCull.h"
#include "core/Mesh.h"
#include "scenes/castle/CastleRecords.h"

namespace quill {

// One pass's draws: runs of the terrain's indices and the trees of each kind to draw, with the
// whole meshes and, for the trees only a few pixels tall on the pass's target, the plain ones.
struct CastleDrawList {
    std::vector<IndexSpan> terrain;
    std::vector<CastleTreeGPU> conifers, rounds;
    std::vector<CastleTreeGPU> plainConifers, plainRounds;
};

class CastleCull {
public:
    // Terrain triangles per run: sixteen cells of a grid row.
    static constexpr std::uint32_t terrainRun = 32;

    CastleCull() = default;
    explicit CastleCull(const Mesh& terrain);

    // A tree shorter than this on the pass's target, in pixels, is drawn with the plain meshes.
    static constexpr float plainTreePixels = 16;

    // The draws of a pass whose shaders get `u` (its mirror flag set for the reflection), of the
    // conifer and round-tree records in drawing order; each kind's trees in sight go to the
    // whole or the plain list by their height on the target, each list in the records' order.
    void cull(const CastleUniforms& u, std::span<const CastleTreeGPU> conifers,
              std::span<const CastleTreeGPU> rounds, CastleDrawList& out) const;

    // A tree's bounding sphere (centre, radius), swaying included.
    static std::pair<float3, float> sphere(const CastleTreeGPU& tree);

    // How many pixels tall a tree stands on the target of the pass that gets `u`: its height over
    // the size of a pixel at the distance of its middle from the eye (the real eye above the
    // water, in the reflection too: the mirrored tree is as far from the mirrored eye).
    static float treePixels(const CastleUniforms& u, const CastleTreeGPU& tree);

    const std::vector<BoundedSpan>& terrainPieces() const { return terrain_; }

private:
    std::vector<BoundedSpan> terrain_;
};

}  // namespace quill
