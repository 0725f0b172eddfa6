#pragma once
// Closed copies of the reef's open pieces. Most corals are tubes whose ends stay open (the foot of
// a branch, the joints where its children start), so they are drawn from both sides and every
// fragment of their far sides is shaded for nothing. A closed copy of such a piece caps each small
// hole (a tube's end ring) with a fan around a new centre vertex and winds every triangle
// clockwise about its normals, so that a view may leave out the faces turned away from it. The
// piece's own vertices and run of indices stay as they were built; the caps' vertices follow the
// mesh's vertices and the copy's indices follow its index list.

#include <cstddef>
#include <optional>

#include "core/DrawCull.h"
#include "core/Mesh.h"

namespace quill {

class ReefClosing {
public:
    // The largest hole a cap may close: a tube's end ring has at most 14 corners (an anemone's
    // column); a plate's rim or a leaf's edge has many more and stays open.
    static constexpr std::size_t largestHole = 16;

    // Appends the closed copy of `run` (a run of mesh's triangle list) and returns its run of
    // indices: the run's triangles, each wound clockwise about its corners' normals, then a fan
    // over each hole of up to `largestHole` corners. Corners within 1e-4 of each other count as
    // one, as a lump's seam and poles repeat them. A run that does not close that way (a larger
    // hole, an edge met more than once a way) gives nothing and leaves the mesh as it was.
    static std::optional<IndexSpan> close(Mesh& mesh, IndexSpan run);
};

}  // namespace quill
