#pragma once
// Coarser stand-ins for the pieces of a mesh, for a view that sees them from afar. A piece (a run
// of a mesh's triangle list with its bounds) gets levels of detail made by clustering its
// vertices on grids whose cells double in size from one level to the next: every vertex of a cell
// stands in for the others (the one nearest their mean), and the triangles that collapse to a
// line or a point, or repeat one already kept, go. A level is a run of indices appended to the
// mesh's index list over the same vertices, so the vertices and the piece's own run stay as they
// were built; a view then draws each piece at the coarsest level whose cells stay under a pixel
// where the piece comes nearest to the eye, and at its own run when it is that close.

#include <span>
#include <vector>

#include "core/DrawCull.h"
#include "core/Mesh.h"

namespace quill {

// A piece of a mesh and its coarser levels: levels[k - 1] is level k, clustered on cells of
// `finestCell` * 2^(k - 1) world units. A level that would keep more than nine tenths of the
// triangles of the one before it is that one's run again (no indices of its own).
struct LodPiece {
    BoundedSpan piece;
    std::vector<IndexSpan> levels;
};

// How a view's pixels map to a piece at a distance: a world unit at distance d from the eye
// spans `focalPixels` / d pixels (the viewport's height over twice the tangent of half the
// vertical field of view). A view with no pixels (focalPixels 0) draws every piece whole.
struct LodView {
    float3 eye;
    float focalPixels = 0;
    // The largest cell, in pixels, that a level may show at the piece's nearest point.
    float maxCellPixels = 1;

    // From the vertical field of view's tangent of half its angle and the viewport's height.
    static LodView of(float3 eye, float tanHalfFovY, int viewportHeight, float maxCellPixels = 1);
};

class MeshLod {
public:
    // Appends up to `levels` levels of each piece to `mesh.indices`, the finest on cells of
    // `finestCell` world units. Pieces whose runs lie outside the index list get no levels.
    static std::vector<LodPiece> build(Mesh& mesh, std::span<const BoundedSpan> pieces,
                                       float finestCell, int levels);

    // The level a view draws a piece at: 0 for its own run, k for levels[k - 1].
    static int level(const LodPiece& piece, float finestCell, const LodView& view);

    // The distance from `p` to the nearest point of `box` (0 inside it).
    static float distance(const Box& box, float3 p);
};

// Appends the run each piece that `volume` may see is drawn with (its own or a coarser level's,
// as `view` chooses) to `out`, in the pieces' order; runs that follow on from one another merge.
void appendVisibleLevels(const CullVolume& volume, std::span<const LodPiece> pieces,
                         float finestCell, const LodView& view, std::vector<IndexSpan>& out);

}  // namespace quill
