/*
 * Cells are computed, hashed to buckets, then grouped by counting sort. resize, then place for
 * each item, then group must run in that order.
 */
#include "scenes/reef/SpatialGrid.h"

namespace quill {

std::int32_t clampedIndex(float v, std::int32_t hi) {
    // NaN fails this test and returns 0.
    if (!(v > 0.0f)) return 0;
    if (v >= static_cast<float>(hi)) return hi;
    return static_cast<std::int32_t>(v);
}

GridCell SpatialGrid::cellOf(float3 p) const {
    // Far beyond any swim box, small enough that neighbouring cells never overflow.
    constexpr std::int32_t limit = 1 << 24;
    const float3 q = max((p - origin) / cell, float3(0.0f));
    return {clampedIndex(q.x, limit), clampedIndex(q.y, limit), clampedIndex(q.z, limit)};
}

std::int32_t SpatialGrid::bucket(std::int32_t ix, std::int32_t iy, std::int32_t iz) {
    const std::uint32_t h = (static_cast<std::uint32_t>(ix) * 1117u) ^
                            (static_cast<std::uint32_t>(iy) * 159u) ^
                            (static_cast<std::uint32_t>(iz) * 1975u);
    // The mask works because bucketCount is a power of two, and it gives 0 to 2047.
    return static_cast<std::int32_t>(h & (bucketCount - 1));
}

void SpatialGrid::resize(std::size_t count) {
    start.fill(0);
    if (bucketOf.size() != count) {
        bucketOf.assign(count, 0);
        sorted.assign(count, 0);
    }
}

void SpatialGrid::place(std::size_t i, float3 position) {
    const GridCell c = cellOf(position);
    const std::int32_t b = bucket(c.x, c.y, c.z);
    bucketOf[i] = b;
    // Counts are kept one slot ahead, so the prefix sum in group leaves start[b] as bucket b's
    // first index.
    ++start[b + 1];
}

void SpatialGrid::group() {
    for (int b = 0; b < bucketCount; ++b) start[b + 1] += start[b];
    fill = start;
    // Items keep their original order within a bucket.
    for (std::size_t j = 0; j < bucketOf.size(); ++j)
        sorted[fill[bucketOf[j]]++] = static_cast<std::int32_t>(j);
}

}  // namespace quill
