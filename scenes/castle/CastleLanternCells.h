#pragma once
// CastleLanternCells: which lanterns can light each patch of ground, so that a surface's shader
// visits the few lanterns near it instead of every lantern of the scene. A lantern lights nothing
// farther than `reach` (the shaders leave it out there), so a grid of square cells over the ground
// lists for each cell, in the lanterns' own order, every lantern within reach of some point above
// or below it; a shader summing the lanterns of its point's cell in that order adds the same light
// in the same order as one that visits them all. Built once with the world (fragment buffer 5 of
// the castle's surface shaders; shaders/FairytaleCastle.glsl reads it word for word).

#include <cstdint>
#include <span>
#include <vector>

#include "scenes/castle/CastleRecords.h"

namespace quill {

// The head of the cell buffer: the grid's corner and shape. The cells follow it as pairs of
// words (first, count) row by row, z rows of x columns, `first` counting words from the end of
// the head; the lists of lantern indices come after the cells.
struct CastleLanternCellsHead {
    float4 area;                // smallest x, smallest z, 1 / cell size, 0
    std::uint32_t columns = 0;  // cells along x
    std::uint32_t rows = 0;     // cells along z
    std::uint32_t unused[2] = {0, 0};
};
static_assert(sizeof(CastleLanternCellsHead) == 32);

class CastleLanternCells {
public:
    // The distance beyond which a lantern adds no light (the shaders' cut-off, 40 squared).
    static constexpr float reach = 40.0f;
    static constexpr float cellSize = 10.0f;
    // Slack on every side of a cell, for a point the shader rounds into its neighbour.
    static constexpr float margin = 1.0f;

    // The cells over `lanterns`: the head's words, then the cells', then the lists. Without
    // lanterns the grid has no cells.
    static std::vector<std::uint32_t> build(std::span<const CastleLanternGPU> lanterns);

    // The lantern indices listed for the ground point (x, z) in `words` from build, as the
    // shaders find them: none outside the grid.
    static std::span<const std::uint32_t> at(std::span<const std::uint32_t> words, float x,
                                             float z);
};

}  // namespace quill
