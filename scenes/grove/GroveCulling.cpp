/*
 * Works out, once, the chunks that passes later cull. layoutRecords cuts each record group at its
 * share counts, and gather splits each slice by the box of its positions. The resulting chunks are
 * ordered near to far, and the function records the upload order and each slice's chunk count.
 * runsOf keeps a mesh's triangle order and cuts it into runs; tilesOf regroups triangles by xz
 * tile. At draw time appendVisibleRuns tests each chunk's box against a GroveSight and joins
 * neighbouring visible chunks into runs. Record boxes are grown by groveRecordReach, so they hold
 * what the shaders draw around each position.
 */
#include "scenes/grove/GroveCulling.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <optional>

namespace quill {

namespace {

constexpr float infinity = std::numeric_limits<float>::infinity();

// The box holding nothing: any union with it gives the other box.
constexpr Box emptyBox() { return Box(float3(infinity), float3(-infinity)); }

Box around(float3 p, float reach) { return Box(p - float3(reach), p + float3(reach)); }

// Distance from `eye` to the middle of `box`; a box of nothing (or of no finite point) counts as
// farthest.
float distanceTo(const Box& box, float3 eye) {
    // An empty box's middle is (inf + -inf) × 0.5, which is NaN. Such a box therefore sorts after
    // every real one.
    const float d = length((box.min + box.max) * 0.5f - eye);
    return std::isnan(d) ? infinity : d;
}

// Splits `indices` (records of `records`) into nearby groups of at most `most`: halves of the
// longest side of their positions' box, again and again. Records at one place (or with no finite
// position) may stay together past `most` once the halves no longer part them.
void gather(std::span<const GroveLeaf> records, std::vector<std::uint32_t> indices,
            std::uint32_t most, int depth, std::vector<std::vector<std::uint32_t>>& out) {
    if (indices.empty()) return;
    Box cell = emptyBox();
    for (const std::uint32_t i : indices)
        cell = unionOf(cell, around(records[i].position.xyz(), 0));
    const float3 size = cell.size();
    const float longest = std::fmax(size.x, std::fmax(size.y, size.z));
    // Splitting stops at `most` records or at depth 24. It also stops when all points sit within
    // 0.01, or when the extent is NaN because no position is finite (the negated test catches that
    // case). An infinite extent, where no middle exists, stops it too.
    if (indices.size() <= most || depth >= 24 || !(longest > 0.01f) || std::isinf(longest)) {
        out.push_back(std::move(indices));
        return;
    }
    // On ties, x is preferred over y, and y over z.
    const int axis = size.x == longest ? 0 : (size.y == longest ? 1 : 2);
    const float middle = (cell.min[axis] + cell.max[axis]) * 0.5f;
    std::vector<std::uint32_t> low, high;
    for (const std::uint32_t i : indices)
        (records[i].position[axis] < middle ? low : high).push_back(i);
    gather(records, std::move(low), most, depth + 1, out);
    gather(records, std::move(high), most, depth + 1, out);
}

Box triangleBox(const Mesh& mesh, std::size_t t) {
    Box box = emptyBox();
    for (std::size_t k = 0; k < 3; ++k) {
        const std::uint32_t v = mesh.indices[3 * t + k];
        if (v < mesh.vertices.size())
            box = unionOf(box, around(mesh.vertices[v].position.xyz(), 0));
    }
    return box;
}

}  // namespace

void appendVisibleRuns(std::span<const GroveChunk> chunks, const GroveSight& sight,
                       std::vector<GroveRun>& runs) {
    for (const GroveChunk& chunk : chunks) {
        if (chunk.count == 0 || !sight.sees(chunk.box)) continue;
        // Chunks are joined only when one ends exactly where the next begins. firstOf's chunks
        // were laid out consecutively, so a stretch of visible chunks becomes a single run.
        if (!runs.empty() && runs.back().first + runs.back().count == chunk.first)
            runs.back().count += chunk.count;
        else runs.push_back({chunk.first, chunk.count});
    }
}

std::vector<GroveRun> visibleRuns(std::span<const GroveChunk> chunks, const GroveSight& sight) {
    std::vector<GroveRun> runs;
    appendVisibleRuns(chunks, sight, runs);
    return runs;
}

std::uint32_t shareOf(std::size_t count, float fraction) {
    // The result is truncated, not rounded: 1000 × 0.35 gives 350, and 7 × 0.5 gives 3.
    return static_cast<std::uint32_t>(static_cast<float>(count) * fraction);
}

std::span<const GroveChunk> GroveRecordLayout::firstOf(std::size_t group, std::uint32_t n) const {
    if (group >= groups.size()) return {};
    const Group& g = groups[group];
    std::uint32_t chunks = 0;
    // Slice ends ascend, so this finds the last slice ending at or before n. For ends 300 and 1000
    // with chunksEnd 2 and 5, n = 300 gives 2 chunks and n = 2000 gives 5. An n between two cuts
    // gets only the whole slices below it.
    for (const Slice& slice : g.slices)
        if (slice.end <= n) chunks = slice.chunksEnd;
    return std::span<const GroveChunk>(g.chunks).first(chunks);
}

std::vector<GroveLeaf> GroveRecordLayout::arranged(std::span<const GroveLeaf> records) const {
    std::vector<GroveLeaf> out;
    out.reserve(order.size());
    for (const std::uint32_t i : order) out.push_back(records[i]);
    return out;
}

// A record of size 0.5 reaches 2.2 × 0.5 + 0.1 = 1.2. The fabs keeps the reach positive when the
// size is negative.
float groveRecordReach(const GroveLeaf& record) { return 2.2f * std::fabs(record.size()) + 0.1f; }

GroveRecordLayout layoutRecords(std::span<const GroveLeaf> records,
                                std::span<const LeafRange> groups, std::span<const float> fractions,
                                float3 eye, std::uint32_t chunkRecords) {
    GroveRecordLayout layout;
    layout.order.reserve(records.size());
    for (const LeafRange& range : groups) {
        const std::size_t size = range.count();
        // The whole group is always the last cut. Shares are capped at it (cuts.front() is still
        // the size here). For a size of 1000 and fractions 0.5 and 0.25, the sorted cuts are 250,
        // 500 and 1000.
        std::vector<std::uint32_t> cuts{static_cast<std::uint32_t>(size)};
        for (const float f : fractions) cuts.push_back(std::min(shareOf(size, f), cuts.front()));
        std::sort(cuts.begin(), cuts.end());
        // Duplicate shares would give empty slices, so the repeats are dropped.
        cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());

        GroveRecordLayout::Group group;
        std::uint32_t from = 0;
        for (const std::uint32_t cut : cuts) {
            std::vector<std::uint32_t> slice(cut - from);
            // Indices are absolute record positions, so each slice starts at range.lower + from.
            std::iota(slice.begin(), slice.end(), static_cast<std::uint32_t>(range.lower) + from);
            std::vector<std::vector<std::uint32_t>> gathered;
            gather(records, std::move(slice), chunkRecords, 0, gathered);

            std::vector<GroveChunk> chunks;
            for (const auto& members : gathered) {
                GroveChunk chunk{0, static_cast<std::uint32_t>(members.size()), emptyBox()};
                for (const std::uint32_t i : members)
                    chunk.box = unionOf(
                        chunk.box, around(records[i].position.xyz(), groveRecordReach(records[i])));
                chunks.push_back(chunk);
            }
            // Near chunks first, so that the depth test turns away more of what they hide.
            std::vector<std::size_t> byDistance(chunks.size());
            std::iota(byDistance.begin(), byDistance.end(), 0);
            // The stable sort keeps gather's order among chunks at equal distance.
            std::stable_sort(
                byDistance.begin(), byDistance.end(), [&](std::size_t a, std::size_t b) {
                    return distanceTo(chunks[a].box, eye) < distanceTo(chunks[b].box, eye);
                });
            for (const std::size_t c : byDistance) {
                // first counts positions in the whole upload, across every group laid out before
                // this one.
                chunks[c].first = static_cast<std::uint32_t>(layout.order.size());
                layout.order.insert(layout.order.end(), gathered[c].begin(), gathered[c].end());
                group.chunks.push_back(chunks[c]);
            }
            // chunksEnd is cumulative within the group, which is what firstOf relies on.
            group.slices.push_back({cut, static_cast<std::uint32_t>(group.chunks.size())});
            from = cut;
        }
        layout.groups.push_back(std::move(group));
    }
    return layout;
}

float triangleMaterial(const Mesh& mesh, std::size_t t) {
    float material = std::numeric_limits<float>::quiet_NaN();
    for (std::size_t k = 0; k < 3; ++k) {
        const std::uint32_t v = mesh.indices[3 * t + k];
        if (v >= mesh.vertices.size()) return std::numeric_limits<float>::quiet_NaN();
        const float w = mesh.vertices[v].color.w;
        // A NaN w also fails this test, since NaN != anything, so that triangle gets NaN.
        if (k > 0 && w != material) return std::numeric_limits<float>::quiet_NaN();
        material = w;
    }
    return material;
}

GroveWinding triangleWinding(const Mesh& mesh, std::size_t t) {
    float3 corners[3], normal(0);
    for (std::size_t k = 0; k < 3; ++k) {
        const std::uint32_t v = mesh.indices[3 * t + k];
        if (v >= mesh.vertices.size()) return GroveWinding::unknown;
        corners[k] = mesh.vertices[v].position.xyz();
        normal += mesh.vertices[v].normal.xyz();
    }
    // By the right-hand rule the face normal points to the side from which the corners run
    // counter-clockwise. A positive dot with the summed vertex normals therefore means
    // counter-clockwise.
    const float3 face = cross(corners[1] - corners[0], corners[2] - corners[0]);
    // Only a clear answer counts: the normals within about 80 degrees of the face's either side.
    const float along = dot(face, normal);
    // 0.17 is about cos 80°. A zero-area sliver gives along = reach = 0, which fails the strict
    // test and yields unknown.
    const float reach = 0.17f * length(face) * length(normal);
    if (!(std::fabs(along) > reach) || !std::isfinite(along)) return GroveWinding::unknown;
    return along > 0 ? GroveWinding::counterClockwise : GroveWinding::clockwise;
}

GroveMeshLayout runsOf(const Mesh& mesh, float extent, std::uint32_t runTriangles) {
    GroveMeshLayout layout{mesh.indices, {}, {}, {}};
    const std::size_t triangles = mesh.indices.size() / 3;
    GroveChunk run{0, 0, emptyBox()};
    float material = 0;
    // The run's winding so far: none told yet (nullopt), all alike, or unknown once two differ.
    std::optional<GroveWinding> winding;
    // NaN materials count as equal, so consecutive triangles whose corners disagree can still
    // share a run.
    auto same = [](float a, float b) { return a == b || (std::isnan(a) && std::isnan(b)); };
    auto close = [&] {
        layout.chunks.push_back(run);
        layout.materials.push_back(material);
        layout.windings.push_back(winding.value_or(GroveWinding::unknown));
    };
    for (std::size_t t = 0; t < triangles; ++t) {
        const Box box = triangleBox(mesh, t);
        const float made = triangleMaterial(mesh, t);
        const Box grown = unionOf(run.box, box);
        const float3 size = grown.size();
        // run.count counts indices, so dividing by 3 gives triangles, and a run never exceeds
        // runTriangles. The first triangle of a run always joins, even when its own box is wider
        // than extent.
        if (run.count > 0 && (run.count / 3 >= runTriangles || size.x > extent || size.y > extent ||
                              size.z > extent || !same(made, material))) {
            close();
            // The new run starts right after the closed one and holds just this triangle's box.
            run = {run.first + run.count, 0, box};
            winding.reset();
        } else {
            run.box = grown;
        }
        material = made;
        run.count += 3;
        // A sliver that tells nothing leaves the run's winding as it was.
        if (const GroveWinding turn = triangleWinding(mesh, t); turn != GroveWinding::unknown)
            winding = !winding || *winding == turn ? turn : GroveWinding::unknown;
    }
    if (run.count > 0) close();
    return layout;
}

GroveMeshLayout tilesOf(const Mesh& mesh, float tile, float3 eye) {
    const std::size_t triangles = mesh.indices.size() / 3;
    // Each triangle's tile, by its first corner.
    struct Placed {
        long long row, column;
        std::size_t triangle;
    };
    std::vector<Placed> placed;
    placed.reserve(triangles);
    for (std::size_t t = 0; t < triangles; ++t) {
        const std::uint32_t v = mesh.indices[3 * t];
        const float3 p = v < mesh.vertices.size() ? mesh.vertices[v].position.xyz() : float3(0);
        // Floor rounds toward negative infinity: with a tile of 4, x = -0.1 lands in cell -1.
        // Non-finite coordinates, and corners out of range (placed at the origin), go to cell 0.
        auto cell = [tile](float x) {
            return std::isfinite(x) ? static_cast<long long>(std::floor(x / tile)) : 0LL;
        };
        placed.push_back({cell(p.z), cell(p.x), t});
    }
    // The stable sort keeps the mesh order within each tile, row by z, then column by x.
    std::stable_sort(placed.begin(), placed.end(), [](const Placed& a, const Placed& b) {
        return a.row != b.row ? a.row < b.row : a.column < b.column;
    });

    // The tiles, each a run of its triangles in their order.
    std::vector<GroveChunk> tiles;
    std::vector<std::size_t> starts;  // each tile's first entry of `placed`
    for (std::size_t k = 0; k < placed.size(); ++k) {
        const Box box = triangleBox(mesh, placed[k].triangle);
        if (k == 0 || placed[k].row != placed[k - 1].row ||
            placed[k].column != placed[k - 1].column) {
            tiles.push_back({0, 0, box});
            starts.push_back(k);
        }
        tiles.back().box = unionOf(tiles.back().box, box);
        tiles.back().count += 3;
    }
    // Near tiles first.
    std::vector<std::size_t> byDistance(tiles.size());
    std::iota(byDistance.begin(), byDistance.end(), 0);
    std::stable_sort(byDistance.begin(), byDistance.end(), [&](std::size_t a, std::size_t b) {
        return distanceTo(tiles[a].box, eye) < distanceTo(tiles[b].box, eye);
    });
    GroveMeshLayout layout;
    layout.indices.reserve(mesh.indices.size());
    for (const std::size_t c : byDistance) {
        GroveChunk chunk = tiles[c];
        chunk.first = static_cast<std::uint32_t>(layout.indices.size());
        // After sorting, tile c's triangles occupy placed[starts[c]] up to starts[c] + count / 3.
        // The layout's materials and windings are left empty here.
        for (std::size_t k = starts[c]; k < starts[c] + chunk.count / 3; ++k)
            for (std::size_t corner = 0; corner < 3; ++corner)
                layout.indices.push_back(mesh.indices[3 * placed[k].triangle + corner]);
        layout.chunks.push_back(chunk);
    }
    return layout;
}

}  // namespace quill
