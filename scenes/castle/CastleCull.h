#pragma once
// CastleCull: what one Fairytale Castle pass draws of the terrain grid and the forest. The bounds
// of runs of the terrain's cells are worked out once with the mesh; each pass then keeps the runs
// and the trees its frustum may see, in the mesh's and the layout's order. The reflection sees the
// world mirrored in the lake and only what stands above the water: its frustum is the camera's
// times the mirror, and anything wholly under the plane is left out, as its shaders discard it.
// The reflection, and a pass whose target is too small for the fine terrain's cells, draw a grid
// of the same ground that widens faster outside the fine window round the castle: seen from the
// lake, cells there are slivers of a pixel or two, and each costs the rasteriser as much as a much
// larger triangle.

#include <span>
#include <vector>

#include "core/DrawCull.h"
#include "core/Mesh.h"
#include "scenes/castle/CastleRecords.h"

namespace quill {

// One pass's draws: runs of the terrain's indices (of the coarse grid when `coarseTerrain`) and
// the trees of each kind to draw, with the whole meshes and, for the trees only a few pixels tall
// on the pass's target, the plain ones.
struct CastleDrawList {
    std::vector<IndexSpan> terrain;
    bool coarseTerrain = false;
    std::vector<CastleTreeGPU> conifers, rounds;
    std::vector<CastleTreeGPU> plainConifers, plainRounds;
};

class CastleCull {
public:
    // Terrain triangles per run: sixteen cells of a grid row.
    static constexpr std::uint32_t terrainRun = 32;

    // The spacing of the terrain grid's fine window, and how fast the cells widen outside it in
    // the coarse grid (the fine grid's by 6 % a step).
    static constexpr float terrainSpacing = 2.5f;
    static constexpr float coarseTerrainGrowth = 1.2f;

    // The reflection draws the coarse grid (its ripples blur what lies beyond the fine window),
    // and so does a main pass on whose target a fine cell at the castle spans fewer pixels than
    // this.
    static constexpr float coarseTerrainPixels = 3;

    CastleCull() = default;
    // The terrain as the fine grid and as the coarse one, whose cells widen by
    // coarseTerrainGrowth outside the fine window (the same mesh for both in the first form).
    explicit CastleCull(const Mesh& terrain) : CastleCull(terrain, terrain) {}
    CastleCull(const Mesh& terrain, const Mesh& coarseTerrain);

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

    // How many pixels across a fine cell of the terrain is, at the castle's distance from the eye,
    // on the target of the pass that gets `u` (the real eye, as for the trees).
    static float terrainCellPixels(const CastleUniforms& u);

    const std::vector<BoundedSpan>& terrainPieces() const { return terrain_; }
    const std::vector<BoundedSpan>& coarseTerrainPieces() const { return coarseTerrain_; }

private:
    std::vector<BoundedSpan> terrain_, coarseTerrain_;
};

}  // namespace quill
