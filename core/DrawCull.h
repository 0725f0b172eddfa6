#pragma once
// What a pass can leave out of a draw: runs of one index buffer whose bounds lie outside the
// pass's frustum, and instances whose bounding spheres do. The bounds are worked out once with
// the world; each pass then asks for what its own frustum may see, and what is left keeps the
// order of the index buffer or of the instance list, so that drawing it draws the same picture.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "core/Frustum.h"
#include "core/Mesh.h"

namespace quill {

// Indices first..<end of an index buffer.
struct IndexSpan {
    std::uint32_t first = 0;
    std::uint32_t end = 0;

    std::uint32_t count() const { return end - first; }
    friend constexpr bool operator==(const IndexSpan&, const IndexSpan&) = default;
};

// What a pass can see: its frustum and, for a pass that also clips by a plane (a reflection cuts
// away what lies under the water), that plane, inward as the frustum's are.
struct CullVolume {
    Frustum frustum;
    std::optional<float4> clip;

    CullVolume(const Frustum& f, std::optional<float4> clipPlane = std::nullopt)
        : frustum(f), clip(clipPlane) {}

    // A pass drawn with `viewProjection`: with `waterMirror` the pass draws the world mirrored in
    // the water plane y = 0 (the view-projection times the mirror) and clips what lies under it.
    static CullVolume of(const float4x4& viewProjection, bool waterMirror = false);

    bool intersects(const Box& box) const;
    bool intersectsSphere(float3 center, float radius) const;
};

// A run of indices and the box every vertex it draws stays in.
struct BoundedSpan {
    IndexSpan span;
    Box bounds;
};

// A box holding nothing yet (from +infinity to -infinity, as an empty mesh's bounds), and a box
// grown to hold a point.
Box emptyBounds();
Box including(const Box& box, float3 p);

// The bounds of the vertices from..<to of a mesh, widened by `margin` on every side (for vertices
// a shader moves by at most that much). An empty run gives the inverted box of Mesh::bounds.
Box vertexBounds(const Mesh& mesh, std::size_t from, std::size_t to, float margin = 0);

// Pieces of `span` of a mesh's triangle list: runs of up to `trianglesPerRun` triangles, each
// bounded by the vertices it draws (a grid's cells in rows give compact runs).
std::vector<BoundedSpan> triangleRuns(const Mesh& mesh, IndexSpan span,
                                      std::uint32_t trianglesPerRun);

// Appends the spans of `pieces` that `volume` may see to `out`, in order; a span that starts
// where the one before it ended is merged into it, so that neighbours make one draw.
void appendVisibleSpans(const CullVolume& volume, std::span<const BoundedSpan> pieces,
                        std::vector<IndexSpan>& out);

// A grid of `rows` x `columns` cells drawn row by row, `indicesPerCell` indices each from
// `firstIndex` on, as pieces of up to `blockColumns` cells of a row, row by row: `boundsOf(row, c0,
// c1)` gives the bounds of cells c0..<c1 of a row. Neighbouring visible blocks, within a row or
// from the end of one row to the start of the next, merge into one span.
template <class BoundsOf>
std::vector<BoundedSpan> gridPieces(int rows, int columns, int blockColumns,
                                    std::uint32_t firstIndex, std::uint32_t indicesPerCell,
                                    BoundsOf&& boundsOf) {
    std::vector<BoundedSpan> pieces;
    if (rows < 1 || columns < 1 || blockColumns < 1) return pieces;
    const auto cell = [&](int r, int c) {
        return firstIndex + (static_cast<std::uint32_t>(r) * static_cast<std::uint32_t>(columns) +
                             static_cast<std::uint32_t>(c)) *
                                indicesPerCell;
    };
    for (int r = 0; r < rows; ++r)
        for (int c0 = 0; c0 < columns; c0 += blockColumns) {
            const int c1 = c0 + blockColumns < columns ? c0 + blockColumns : columns;
            pieces.push_back({{cell(r, c0), cell(r, c1)}, boundsOf(r, c0, c1)});
        }
    return pieces;
}

// Appends the records that `volume` may see to `out`, in order. `sphereOf(record)` gives the
// record's bounding sphere as (centre, radius).
template <class Record, class SphereOf>
void appendVisibleRecords(const CullVolume& volume, std::span<const Record> records,
                          SphereOf&& sphereOf, std::vector<Record>& out) {
    for (const Record& record : records) {
        const auto [center, radius] = sphereOf(record);
        if (volume.intersectsSphere(center, radius)) out.push_back(record);
    }
}

// The records that `volume` may see, parted by their size on the pass's target: those for which
// `pixelsOf(record)` is under `plainPixels` go to `plain` (drawn with a plainer mesh), those under
// `leastPixels` to neither, the others to `whole`; each list in the records' order.
template <class Record, class SphereOf, class PixelsOf>
void appendVisibleByDetail(const CullVolume& volume, std::span<const Record> records,
                           SphereOf&& sphereOf, PixelsOf&& pixelsOf, float plainPixels,
                           float leastPixels, std::vector<Record>& whole,
                           std::vector<Record>& plain) {
    for (const Record& record : records) {
        const auto [center, radius] = sphereOf(record);
        if (!volume.intersectsSphere(center, radius)) continue;
        const float pixels = pixelsOf(record);
        if (pixels < leastPixels) continue;
        (pixels < plainPixels ? plain : whole).push_back(record);
    }
}

}  // namespace quill
