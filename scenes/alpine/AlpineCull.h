#pragma once
// AlpineCull: what one Alpine Lake pass draws. The bounds of blocks of the terrain grid (on the
// baked heights the terrain shader lifts it to) are worked out once with the world; each pass then
// keeps the grid's runs and the trees its frustum may see, in the grid's and the forest's order.
// The reflection pass sees the world mirrored in the water plane, and only what stands above the
// water: its frustum is the camera's times the mirror, and anything wholly under the plane is left
// out as the shader would clip it.

#include <span>
#include <vector>

#include "core/DrawCull.h"
#include "scenes/alpine/AlpineGrid.h"
#include "scenes/alpine/AlpineLakeRules.h"

namespace quill {

// One pass's draws: runs of the terrain grid's indices (of the coarse grid's when `coarseTerrain`)
// and the trees to draw, with the whole spruce and, for the trees only a few pixels tall on the
// pass's target, the plain one.
struct AlpineDrawList {
    std::vector<IndexSpan> terrain;
    bool coarseTerrain = false;
    std::vector<AlpineTreeGPU> trees;
    std::vector<AlpineTreeGPU> plainTrees;
};

class AlpineCull {
public:
    // Cells of a grid ring per block.
    static constexpr int blockAngles = 20;
    // How far a block's bounds reach beyond its vertices' heights, metres (for the shader's own
    // rounding of the same lookup).
    static constexpr float heightMargin = 1;
    // A tree shorter than this on the pass's target, in pixels, is drawn with the plain spruce;
    // one shorter than `leastTreePixels` is not drawn at all.
    static constexpr float plainTreePixels = 16;
    static constexpr float leastTreePixels = 1;
    // The reflection draws the coarse grid (half size, and blurred by the ripples), and so does a
    // pass whose fine grid cells are under this many pixels across (320x180, not 480x270: there the
    // coarse grid's summits move visibly).
    static constexpr float coarseTerrainPixels = 1.5f;

    AlpineCull() = default;
    // The grid as AlpineGrid::build made it with `rings` rings, and the heights it stands on (a
    // grid of another shape is one piece, always drawn).
    AlpineCull(const AlpineGridMesh& grid, int rings, const AlpineHeights& heights);
    // The same, with the coarse grid's indices over it (AlpineGrid::coarseIndices(rings)).
    AlpineCull(const AlpineGridMesh& grid, std::span<const std::uint32_t> coarseIndices, int rings,
               const AlpineHeights& heights);

    // The draws of a pass whose shaders get `u` (its mirror flag set for the reflection), of the
    // forest records `trees` in drawing order: the trees in sight go to the whole or the plain
    // list by their height on the target, each list in the records' order.
    void cull(const AlpineUniforms& u, std::span<const AlpineTreeGPU> trees,
              AlpineDrawList& out) const;

    // A tree's bounding sphere (centre, radius) in any wind.
    static std::pair<float3, float> sphere(const AlpineTreeGPU& tree);

    // How many pixels tall a tree stands on the target of the pass that gets `u`: its height over
    // the size of a pixel at the distance of its middle from the eye (the real eye above the
    // water, in the reflection too: the mirrored tree is as far from the mirrored eye).
    static float treePixels(const AlpineUniforms& u, const AlpineTreeGPU& tree);

    // How many pixels across a front cell of the grid stands on the target of the pass that gets
    // `u`: the grid's rings keep that about the same from the eye near its centre to the horizon.
    static float terrainCellPixels(const AlpineUniforms& u);

    const std::vector<BoundedSpan>& terrainPieces() const { return terrain_; }
    const std::vector<BoundedSpan>& coarseTerrainPieces() const { return coarseTerrain_; }

private:
    std::vector<BoundedSpan> terrain_, coarseTerrain_;
};

}  // namespace quill
