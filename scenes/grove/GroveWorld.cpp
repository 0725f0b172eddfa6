/*
 * Holds the eye-dependent parts of GroveWorld. isSteeplyAbove compares a point's rise above the
 * eye with its horizontal distance. sortLeaves buckets the leaves by bearing from the eye into
 * sectorCount sectors across ±100 degrees, thins the rest to one in five, and shuffles within each
 * sector. visible turns a bearing range into a span of those sectors. addGround appends a
 * height-field grid to the ground mesh. sectors holds index ranges into leaves as sortLeaves
 * leaves them.
 */
#include "scenes/grove/GroveWorld.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

namespace quill {

namespace {

// 100 degrees in radians: bearings are measured in units of it.
constexpr float fanHalf = 1.7453291f;

bool isFinite(float3 v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// The sector of bearing `c` (in units of 100 degrees, |c| < 1).
int sectorOf(float c) {
    // Example: c = 0.5 gives floor(12) = 12, and c = -1 gives 0; the min keeps values just under 1
    // inside the last sector.
    return std::min(static_cast<int>(std::floor((c + 1) * 8)), GroveWorld::sectorCount - 1);
}

// floor((angle / 100 degrees + 1) * 8) clamped to the sectors; the clamp comes first, in float,
// so that no out-of-range value is ever converted to an integer (a NaN clamps to 0).
int clampedSector(float angle) {
    const float x =
        clamp((angle / fanHalf + 1) * 8, 0.0f, static_cast<float>(GroveWorld::sectorCount - 1));
    return static_cast<int>(x);
}

}  // namespace

bool GroveWorld::isSteeplyAbove(float3 p) const {
    const float3 g = p - eye;
    // A point directly over the eye, with horizontal distance 0, counts only when it is more than
    // 0.5 above it.
    return steepest * std::sqrt(g.x * g.x + g.z * g.z) < g.y - 0.5f;
}

void GroveWorld::sortLeaves(SeededRandom& random) {
    // The sector of every leaf, sectorCount for the remainder.
    constexpr auto remainderSlot = static_cast<std::uint8_t>(sectorCount);
    // Slots are stored as bytes, so sectorCount itself has to fit in one.
    std::vector<std::uint8_t> slot(leaves.size(), remainderSlot);
    std::array<std::size_t, sectorCount + 1> counts{};
    for (std::size_t i = 0; i < leaves.size(); ++i) {
        const float3 p = leaves[i].position.xyz();
        const float3 g = p - eye;
        // A position that is not finite has no bearing: it can only join the remainder.
        if (isFinite(g) && !isSteeplyAbove(p)) {
            // A bearing of 0 faces -z, and dividing by fanHalf gives units of 100 degrees.
            // Anything at 100 degrees or more to either side stays in the remainder.
            const float c = std::atan2(g.x, -g.z) / fanHalf;
            if (std::fabs(c) < 1) slot[i] = static_cast<std::uint8_t>(sectorOf(c));
        }
        ++counts[slot[i]];
    }

    // Sectors in order, then every fifth remainder leaf; input order is kept within each group.
    sectors.clear();
    std::array<std::size_t, sectorCount + 1> next{};
    std::size_t start = 0;
    for (std::size_t s = 0; s < sectorCount; ++s) {
        sectors.push_back({start, start + counts[s]});
        next[s] = start;
        start += counts[s];
    }
    next[sectorCount] = start;
    // The remainder keeps ceil(count / 5) leaves: 12 remainder leaves keep 3, those met at 0, 5
    // and 10.
    std::vector<GroveLeaf> sorted(start + (counts[sectorCount] + 4) / 5);
    std::size_t remainderIndex = 0;
    for (std::size_t i = 0; i < leaves.size(); ++i) {
        if (slot[i] != remainderSlot) {
            sorted[next[slot[i]]++] = leaves[i];
        } else if (remainderIndex++ % 5 == 0) {
            GroveLeaf& kept = sorted[next[sectorCount]++] = leaves[i];
            // Kept remainder leaves sit after all sectors and are not shuffled below.
            kept.position.w *= 2.1f;
        }
    }
    leaves = std::move(sorted);

    for (const LeafRange& range : sectors) {
        for (std::size_t m = range.count(); m >= 2; --m) {
            // This is a Fisher–Yates pass within each sector's range only.
            const std::uint64_t j = random.next() % m;
            std::swap(leaves[range.lower + m - 1],
                      leaves[range.lower + static_cast<std::size_t>(j)]);
        }
    }
}

SectorSpan GroveWorld::visible(float bearing, float half) {
    // bearing and half are in radians; each side is widened by 0.1 radian before conversion.
    return {clampedSector(bearing - half - 0.1f), clampedSector(bearing + half + 0.1f)};
}

void GroveWorld::addGround(const GroundGrid& grid, float (*height)(float x, float z)) {
    // Fewer than two rows or columns would form no cell, so nothing is added.
    if (grid.rows < 2 || grid.columns < 2) return;
    const auto rows = static_cast<std::uint32_t>(grid.rows);
    const auto columns = static_cast<std::uint32_t>(grid.columns);
    const auto first = static_cast<std::uint32_t>(ground.vertices.size());
    const float lastRow = static_cast<float>(rows - 1),
                lastColumn = static_cast<float>(columns - 1);

    ground.vertices.reserve(ground.vertices.size() + static_cast<std::size_t>(rows) * columns);
    for (std::uint32_t i = 0; i < rows; ++i) {
        // The 1.6 power packs rows near nearZ: halfway through the rows the depth covered is only
        // about 0.33 of grid.depth.
        const float z = grid.nearZ - grid.depth * std::pow(static_cast<float>(i) / lastRow, 1.6f);
        for (std::uint32_t j = 0; j < columns; ++j) {
            const float v = 2 * static_cast<float>(j) / lastColumn - 1;
            // Columns gather toward the centre: v = 1 reaches halfWidth, while v = 0.5 reaches
            // only about 0.29 of it.
            const float x = grid.halfWidth * v * (0.55f * v * v + 0.45f);
            const float3 normal =
                grid.faceNormals
                    ? float3(0, 1, 0)
                    : normalize(float3(height(x - 0.06f, z) - height(x + 0.06f, z), 0.12f,
                                       height(x, z - 0.06f) - height(x, z + 0.06f)));
            ground.vertices.push_back({float4(x, height(x, z), z, 0), float4(normal, 0),
                                       float4(grid.color, GroveMaterial::ground)});
        }
    }
    const std::size_t firstIndex = ground.indices.size();
    ground.indices.reserve(firstIndex + 6 * static_cast<std::size_t>(rows - 1) * (columns - 1));
    for (std::uint32_t i = 0; i + 1 < rows; ++i) {
        for (std::uint32_t j = 0; j + 1 < columns; ++j) {
            // Each cell becomes two triangles sharing the diagonal from v to v + columns + 1.
            const std::uint32_t v = first + columns * i + j;
            ground.indices.insert(ground.indices.end(),
                                  {v, v + columns + 1, v + columns, v, v + 1, v + columns + 1});
        }
    }
    // With faceNormals the up normals above are placeholders, recomputed over only the vertices
    // and indices appended by this call.
    if (grid.faceNormals) ground.recomputeNormals(first, firstIndex);
}

}  // namespace quill
