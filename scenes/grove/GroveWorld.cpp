#include "scenes/grove/GroveWorld.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

namespace quill {

namespace {

// 100 degrees in radians: bearings are measured in units of it.
constexpr float kFanHalf = 1.7453291f;

bool isFinite(float3 v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// The sector of bearing `c` (in units of 100 degrees, |c| < 1).
int sectorOf(float c) { return std::min(static_cast<int>(std::floor((c + 1) * 8)), GroveWorld::sectorCount - 1); }

// floor((angle / 100 degrees + 1) * 8) clamped to the sectors; the clamp comes first, in float,
// so that no out-of-range value is ever converted to an integer (a NaN clamps to 0).
int clampedSector(float angle) {
    const float x = clamp((angle / kFanHalf + 1) * 8, 0.0f, static_cast<float>(GroveWorld::sectorCount - 1));
    return static_cast<int>(x);
}

}  // namespace

bool GroveWorld::isSteeplyAbove(float3 p) const {
    const float3 g = p - eye;
    return steepest * std::sqrt(g.x * g.x + g.z * g.z) < g.y - 0.5f;
}

void GroveWorld::sortLeaves(SeededRandom& random) {
    std::array<std::vector<GroveLeaf>, sectorCount> bins;
    std::vector<GroveLeaf> remainder;
    for (const GroveLeaf& leaf : leaves) {
        const float3 g = leaf.position.xyz() - eye;
        // A position that is not finite has no bearing: it can only join the remainder.
        if (!isFinite(g) || isSteeplyAbove(leaf.position.xyz())) {
            remainder.push_back(leaf);
            continue;
        }
        const float c = std::atan2(g.x, -g.z) / kFanHalf;
        if (std::fabs(c) >= 1) remainder.push_back(leaf);
        else bins[static_cast<std::size_t>(sectorOf(c))].push_back(leaf);
    }

    leaves.clear();
    sectors.clear();
    for (std::vector<GroveLeaf>& bin : bins) {
        for (std::size_t m = bin.size(); m >= 2; --m) {
            const std::uint64_t j = random.next() % m;
            std::swap(bin[m - 1], bin[static_cast<std::size_t>(j)]);
        }
        sectors.push_back({leaves.size(), leaves.size() + bin.size()});
        leaves.insert(leaves.end(), bin.begin(), bin.end());
    }
    for (std::size_t i = 0; i < remainder.size(); i += 5) {
        GroveLeaf leaf = remainder[i];
        leaf.position.w *= 2.1f;
        leaves.push_back(leaf);
    }
}

SectorSpan GroveWorld::visible(float bearing, float half) {
    return {clampedSector(bearing - half - 0.1f), clampedSector(bearing + half + 0.1f)};
}

void GroveWorld::addGround(const GroundGrid& grid, float (*height)(float x, float z)) {
    if (grid.rows < 2 || grid.columns < 2) return;
    const auto rows = static_cast<std::uint32_t>(grid.rows);
    const auto columns = static_cast<std::uint32_t>(grid.columns);
    const auto first = static_cast<std::uint32_t>(ground.vertices.size());
    const float lastRow = static_cast<float>(rows - 1), lastColumn = static_cast<float>(columns - 1);

    ground.vertices.reserve(ground.vertices.size() + static_cast<std::size_t>(rows) * columns);
    for (std::uint32_t i = 0; i < rows; ++i) {
        const float z = grid.nearZ - grid.depth * std::pow(static_cast<float>(i) / lastRow, 1.6f);
        for (std::uint32_t j = 0; j < columns; ++j) {
            const float v = 2 * static_cast<float>(j) / lastColumn - 1;
            const float x = grid.halfWidth * v * (0.55f * v * v + 0.45f);
            const float3 normal = normalize(float3(height(x - 0.06f, z) - height(x + 0.06f, z), 0.12f,
                                                   height(x, z - 0.06f) - height(x, z + 0.06f)));
            ground.vertices.push_back({float4(x, height(x, z), z, 0), float4(normal, 0),
                                       float4(grid.color, GroveMaterial::ground)});
        }
    }
    for (std::uint32_t i = 0; i + 1 < rows; ++i) {
        for (std::uint32_t j = 0; j + 1 < columns; ++j) {
            const std::uint32_t v = first + columns * i + j;
            ground.indices.insert(ground.indices.end(),
                                  {v, v + columns + 1, v + columns, v, v + 1, v + columns + 1});
        }
    }
}

}  // namespace quill
