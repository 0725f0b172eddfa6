#pragma once
// SpatialGrid: a hashed uniform grid over points (the fish), rebuilt by counting sort. It knows
// only their positions. Cells of `cell`
// metres from `origin` hash into 2048 buckets; different cells may share a bucket, so callers
// always check distances. The arrays keep their storage from one rebuild to the next.

#include <array>
#include <cstdint>
#include <vector>

#include "core/Math.h"

namespace quill {

struct GridCell {
    std::int32_t x = 0, y = 0, z = 0;
};

struct SpatialGrid {
    static constexpr int bucketCount = 2048;

    float3 origin;
    float cell = 1.0f;
    // After a rebuild the fish of bucket b are sorted[start[b]] ... sorted[start[b + 1] - 1].
    std::array<std::int32_t, bucketCount + 1> start{};
    std::array<std::int32_t, bucketCount + 1> fill{};  // insertion cursors while rebuilding
    std::vector<std::int32_t> bucketOf;                // each fish's bucket
    std::vector<std::int32_t> sorted;                  // fish indices grouped by bucket

    SpatialGrid() = default;
    SpatialGrid(float3 origin_, float cell_) : origin(origin_), cell(cell_) {}

    // The cell of a point: the truncated lanes of max((p - origin) / cell, 0). Not-a-number
    // lanes count as 0 and huge ones stop at a large bound, so any point has a cell.
    GridCell cellOf(float3 p) const;
    // The bucket of a cell (wrapping 32-bit products).
    static std::int32_t bucket(std::int32_t ix, std::int32_t iy, std::int32_t iz);

    // Groups `items` (anything with a float3 `position`, indexed in their order) by bucket.
    template <class Items>
    void rebuild(const Items& items) {
        resize(items.size());
        for (std::size_t i = 0; i < items.size(); ++i) place(i, items[i].position);
        group();
    }

    // Calls visit(j) for every member of the buckets of the 27 cells around `c`: z outermost, x
    // innermost. A bucket reached from two cells is visited twice. Stops early when visit
    // returns false.
    template <class Visit>
    void forEachNear(GridCell c, Visit&& visit) const {
        for (std::int32_t dz = -1; dz <= 1; ++dz)
            for (std::int32_t dy = -1; dy <= 1; ++dy)
                for (std::int32_t dx = -1; dx <= 1; ++dx) {
                    const std::int32_t b = bucket(c.x + dx, c.y + dy, c.z + dz);
                    for (std::int32_t k = start[b]; k < start[b + 1]; ++k)
                        if (!visit(sorted[k])) return;
                }
    }

private:
    // The steps of a rebuild: sized for `count` items, each item's bucket noted, then grouped.
    void resize(std::size_t count);
    void place(std::size_t i, float3 position);
    void group();
};

// Truncates v to a whole number in 0 ... hi; not-a-number gives 0 and anything beyond hi gives
// hi, so that converting an unchecked float never overflows.
std::int32_t clampedIndex(float v, std::int32_t hi);

}  // namespace quill
