/*
 * Builds coarser levels of detail for runs of a mesh's triangle list and picks which run a view
 * draws. `build` feeds each piece's indices through `cluster` on cells that double in size, each
 * level starting from the last level it kept, and appends every kept level's indices to
 * `mesh.indices`. `MeshLod::level` turns the distance from the eye to a piece's bounds into a
 * level number. `appendVisibleLevels` culls the pieces, looks up each one's chosen run and merges
 * runs that touch. The runs in `LodPiece::levels` point into `mesh.indices` as `build` left it, so
 * `build` must run first.
 */
#include "core/MeshLod.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <unordered_map>
#include <unordered_set>

namespace quill {

namespace {

// Integer grid coordinates of a cell: floor(p / cell) on each axis. Defaulted equality is what
// lets it key an unordered_map.
struct CellKey {
    std::int64_t x, y, z;
    friend bool operator==(const CellKey&, const CellKey&) = default;
};

// Mixes the three coordinates into one word with multiplies, xors and shifts; the map's equality
// test, not the hash, decides which keys match.
struct CellHash {
    std::size_t operator()(const CellKey& k) const {
        std::uint64_t h = static_cast<std::uint64_t>(k.x) * 0x9E3779B97F4A7C15ull;
        h ^= static_cast<std::uint64_t>(k.y) + 0x7F4A7C159E3779B9ull + (h << 6) + (h >> 2);
        h ^= static_cast<std::uint64_t>(k.z) + 0x94D049BB133111EBull + (h << 6) + (h >> 2);
        return static_cast<std::size_t>(h);
    }
};

using Triangle = std::array<std::uint32_t, 3>;

// Order-dependent on its own, so `cluster` sorts each triangle before it is hashed and two
// triangles over the same three vertices collide.
struct TriangleHash {
    std::size_t operator()(const Triangle& t) const {
        std::uint64_t h = t[0];
        h = h * 0x100000001B3ull ^ t[1];
        h = h * 0x100000001B3ull ^ t[2];
        return static_cast<std::size_t>(h ^ (h >> 29));
    }
};

// The triangles of `in` with every vertex replaced by the stand-in of its cell of side `cell`.
std::vector<std::uint32_t> cluster(const Mesh& mesh, std::span<const std::uint32_t> in,
                                   float cell) {
    // `sum` and `count` give the mean of the cell's distinct vertices. `chosen` separates "no
    // candidate yet" from a candidate at distance 0.
    struct Cell {
        float3 sum;
        int count = 0;
        bool chosen = false;
        std::uint32_t standIn = 0;
        float best = 0;
    };
    // Uses floor rather than truncation so that cells do not double up around zero: with cell 2, x
    // = -0.5 gives -1 and x = 0.5 gives 0, where truncation would put both in 0.
    const auto keyOf = [cell](float3 p) {
        return CellKey{static_cast<std::int64_t>(std::floor(p.x / cell)),
                       static_cast<std::int64_t>(std::floor(p.y / cell)),
                       static_cast<std::int64_t>(std::floor(p.z / cell))};
    };
    std::unordered_map<CellKey, Cell, CellHash> cells;
    std::unordered_map<std::uint32_t, Cell*> cellOf;
    std::vector<std::uint32_t> order;  // the vertices in the order of their first use
    for (const std::uint32_t v : in) {
        // Each vertex enters its cell's sum once, however many triangles share it, so the mean
        // weighs vertices rather than uses.
        if (cellOf.contains(v)) continue;
        const float3 p = mesh.vertices[v].position.xyz();
        Cell& c = cells[keyOf(p)];  // the map's nodes stay where they are as it grows
        cellOf.emplace(v, &c);
        order.push_back(v);
        c.sum = c.sum + p;
        ++c.count;
    }
    // The stand-in of a cell is its vertex nearest the cell's mean, the first of equals.
    for (const std::uint32_t v : order) {
        Cell& c = *cellOf[v];
        // Never divides by zero, because a cell exists only once a vertex has been counted in it.
        const float3 d = mesh.vertices[v].position.xyz() - c.sum / static_cast<float>(c.count);
        const float distance = dot(d, d);
        // `chosen` makes the first vertex win outright; the strict less-than keeps the earliest
        // vertex in `order` among equal distances.
        if (!c.chosen || distance < c.best) {
            c.chosen = true;
            c.standIn = v;
            c.best = distance;
        }
    }
    std::vector<std::uint32_t> out;
    std::unordered_set<Triangle, TriangleHash> kept;
    // Written as i + 3 <= size so the unsigned count cannot wrap, and a trailing one or two
    // indices are dropped.
    for (std::size_t i = 0; i + 3 <= in.size(); i += 3) {
        const Triangle t{cellOf[in[i]]->standIn, cellOf[in[i + 1]]->standIn,
                         cellOf[in[i + 2]]->standIn};
        // Drops triangles that collapse: two corners in one cell leave a line, and three leave a
        // point.
        if (t[0] == t[1] || t[1] == t[2] || t[0] == t[2]) continue;
        Triangle sorted = t;
        std::sort(sorted.begin(), sorted.end());
        // Sorting catches repeats of any winding: (3, 2, 1) after (1, 2, 3) is dropped. The
        // triangle kept is `t`, so its own winding survives.
        if (!kept.insert(sorted).second) continue;
        out.insert(out.end(), t.begin(), t.end());
    }
    return out;
}

}  // namespace

// focalPixels = 0.5 * height / tan(half fov). For example, height 1080 and tan 0.5774 give about
// 935.3. A non-positive input gives 0, which `level` reads as "draw every piece whole".
LodView LodView::of(float3 eye, float tanHalfFovY, int viewportHeight, float maxCellPixels) {
    LodView view;
    view.eye = eye;
    view.focalPixels = tanHalfFovY > 0 && viewportHeight > 0
                           ? 0.5f * static_cast<float>(viewportHeight) / tanHalfFovY
                           : 0.0f;
    view.maxCellPixels = maxCellPixels;
    return view;
}

std::vector<LodPiece> MeshLod::build(Mesh& mesh, std::span<const BoundedSpan> pieces,
                                     float finestCell, int levels) {
    std::vector<LodPiece> out;
    out.reserve(pieces.size());
    for (const BoundedSpan& piece : pieces) {
        LodPiece lod{piece, {}};
        const IndexSpan span = piece.span;
        // The run must be ordered, must lie within the index list and must name only existing
        // vertices; `cluster` indexes `mesh.vertices` without checks.
        const bool inside =
            span.first <= span.end && span.end <= mesh.indices.size() &&
            std::all_of(mesh.indices.begin() + span.first, mesh.indices.begin() + span.end,
                        [&](std::uint32_t v) { return v < mesh.vertices.size(); });
        // A positive cell also keeps `keyOf` from dividing by zero.
        if (inside && finestCell > 0) {
            // Each level clusters the level before it, not the piece's run, so the merges
            // compound.
            std::vector<std::uint32_t> previous(mesh.indices.begin() + span.first,
                                                mesh.indices.begin() + span.end);
            float cell = finestCell;
            // The cell doubles each step, for example 0.1, 0.2, 0.4. A non-positive `levels` gives
            // no levels.
            for (int k = 1; k <= levels; ++k, cell *= 2) {
                std::vector<std::uint32_t> level = cluster(mesh, previous, cell);
                // Integer test of size > 0.9 * previous. 280 of 300 indices gives 2800 > 2700 and
                // is refused, while 270 is kept. A refused level leaves `previous` alone, so the
                // next, larger cell clusters the same input.
                if (level.size() * 10 > previous.size() * 9) {
                    // Too little merged at this size to be worth its indices: the level draws
                    // what the one before it does.
                    lod.levels.push_back(lod.levels.empty() ? span : lod.levels.back());
                    continue;
                }
                // The new run starts where the index list ends before the append.
                const auto first = static_cast<std::uint32_t>(mesh.indices.size());
                mesh.indices.insert(mesh.indices.end(), level.begin(), level.end());
                lod.levels.push_back({first, static_cast<std::uint32_t>(mesh.indices.size())});
                previous = std::move(level);
            }
        }
        out.push_back(std::move(lod));
    }
    return out;
}

float MeshLod::distance(const Box& box, float3 p) {
    // Clamping each axis into the box gives its nearest point. For the box [0, 1]^3 and p = (2,
    // 0.5, 0.5), the nearest point is (1, 0.5, 0.5) and the distance is 1.
    const float3 nearest(std::clamp(p.x, box.min.x, box.max.x),
                         std::clamp(p.y, box.min.y, box.max.y),
                         std::clamp(p.z, box.min.z, box.max.z));
    return length(p - nearest);
}

int MeshLod::level(const LodPiece& piece, float finestCell, const LodView& view) {
    // Returns 0 when there are no levels, no pixels or no positive cell.
    if (piece.levels.empty() || view.focalPixels <= 0 || finestCell <= 0) return 0;
    // Level k shows cells of finestCell * 2^(k - 1), which span that times focal / d pixels.
    const float d = distance(piece.piece.bounds, view.eye);
    // This is how many finest cells fit in `maxCellPixels` at distance d. With focal 935,
    // finestCell 0.01, maxCellPixels 1 and d 37.4, it is 4. log2 of 4 is 2, so k = 3, whose cells
    // of 0.04 span 0.04 * 935 / 37.4 = 1 pixel.
    const float cellsAllowed = view.maxCellPixels * d / (view.focalPixels * finestCell);
    // The negated test also sends a not-a-number result to 0. An eye inside the bounds has d = 0
    // and draws the piece's own run.
    if (!(cellsAllowed >= 1)) return 0;
    const int k = static_cast<int>(std::floor(std::log2(cellsAllowed))) + 1;
    return std::min(k, static_cast<int>(piece.levels.size()));
}

void appendVisibleLevels(const CullVolume& volume, std::span<const LodPiece> pieces,
                         float finestCell, const LodView& view, std::vector<IndexSpan>& out) {
    // Merging only touches spans this call appends; earlier entries of `out` stay as they were.
    const std::size_t start = out.size();
    for (const LodPiece& piece : pieces) {
        if (piece.piece.span.end <= piece.piece.span.first ||
            !volume.intersects(piece.piece.bounds))
            continue;
        const int k = MeshLod::level(piece, finestCell, view);
        const IndexSpan span =
            k == 0 ? piece.piece.span : piece.levels[static_cast<std::size_t>(k - 1)];
        // A level can be empty when every triangle collapsed: an empty result passes the
        // nine-tenths test.
        if (span.end <= span.first) continue;
        // Contiguous runs merge: [0, 30) followed by [30, 60) becomes [0, 60).
        if (out.size() > start && out.back().end == span.first) out.back().end = span.end;
        else out.push_back(span);
    }
}

}  // namespace quill
