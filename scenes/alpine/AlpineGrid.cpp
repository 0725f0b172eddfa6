/*
 * Builds the polar terrain grid: a centre vertex, then rings of A vertices whose radii grow
 * geometrically along one shared table of directions, joined by a fan from the centre and two
 * triangles per cell. coarseIndices indexes the same vertices at every other angle. Both lay out
 * their indices the same way, fan first and then ring after ring outward, and AlpineCull slices
 * its pieces by that layout.
 */
#include "scenes/alpine/AlpineGrid.h"

#include <cmath>
#include <limits>

namespace quill::AlpineGrid {

AlpineGridMesh build(int rings, float maxRadius, float firstRadius) {
    AlpineGridMesh mesh;
    constexpr auto A = static_cast<std::uint32_t>(angles);
    // The count is checked in 64-bit so that A * rings cannot wrap before the comparison.
    if (rings < 1 || 1 + std::uint64_t{A} * static_cast<std::uint64_t>(rings) >
                         std::numeric_limits<std::uint32_t>::max())
        return mesh;

    // Each angle's (sin, -cos): the front angles from -105 to +105 degrees, then the rear ones.
    std::vector<float2> directions;
    directions.reserve(angles);
    for (int j = 0; j < frontAngles; ++j) {
        // j stops one step short of frontAngles, so the front ends just before +105 degrees and
        // the rear table starts exactly there. The rear likewise ends one step before wrapping
        // back to -105, so the ring closes without a repeated angle.
        const float theta = -1.8325957f + 3.6651914f * static_cast<float>(j) / frontAngles;
        directions.emplace_back(std::sin(theta), -std::cos(theta));
    }
    for (int l = 0; l < rearAngles; ++l) {
        const float theta = 1.8325957f + 2.6179936f * static_cast<float>(l) / rearAngles;
        directions.emplace_back(std::sin(theta), -std::cos(theta));
    }

    // In float, so that a single ring (an infinite exponent) still gives growth^0 = 1.
    const float growth = std::pow(maxRadius / firstRadius, 1.0f / static_cast<float>(rings - 1));
    mesh.vertices.reserve(1 + static_cast<std::size_t>(rings) * A);
    mesh.vertices.emplace_back(0.0f, 0.0f);
    for (int k = 0; k < rings; ++k) {
        // Ring 0 lies at firstRadius and ring rings - 1 at maxRadius. For example, 3 rings with
        // maxRadius / firstRadius = 100 give growth 10 and radii 1, 10 and 100 times firstRadius.
        const float radius = firstRadius * std::pow(growth, static_cast<float>(k));
        for (const float2 d : directions) mesh.vertices.push_back(radius * d);
    }

    // Vertex a (1...A) of ring m is m * A + a; a' is its neighbour, wrapping to 1.
    mesh.indices.reserve(3 * A + 6 * A * static_cast<std::size_t>(rings - 1));
    // a % A + 1 wraps vertex A back to 1, which closes the fan with A triangles (3A indices).
    for (std::uint32_t a = 1; a <= A; ++a)
        mesh.indices.insert(mesh.indices.end(), {0, a, a % A + 1});
    for (std::uint32_t m = 0; m + 1 < static_cast<std::uint32_t>(rings); ++m) {
        for (std::uint32_t a = 1; a <= A; ++a) {
            const std::uint32_t a2 = a % A + 1;
            // One cell between rings m and m + 1 at angle a; this gives 6A indices per ring gap,
            // the count AlpineCull's shape check expects.
            const std::uint32_t p = m * A + a, q = (m + 1) * A + a;
            const std::uint32_t p2 = m * A + a2, q2 = (m + 1) * A + a2;
            mesh.indices.insert(mesh.indices.end(), {p, q, q2, p, q2, p2});
        }
    }
    return mesh;
}

std::vector<std::uint32_t> coarseIndices(int rings) {
    std::vector<std::uint32_t> indices;
    constexpr auto A = static_cast<std::uint32_t>(angles);
    // Even halves make A even, so stepping by 2 wraps exactly onto angle 0. The first rear angle
    // (index frontAngles) is also among the kept vertices.
    static_assert(frontAngles % 2 == 0 && rearAngles % 2 == 0);
    if (rings < 1 || 1 + std::uint64_t{A} * static_cast<std::uint64_t>(rings) >
                         std::numeric_limits<std::uint32_t>::max())
        return indices;
    // Vertex a (0...A - 1) of ring m, wrapping.
    const auto vertex = [](std::uint32_t m, std::uint32_t a) { return 1 + m * A + a % A; };
    // A / 2 fan triangles (3 * A / 2 indices); a + 2 past the end wraps through vertex's % A.
    for (std::uint32_t a = 0; a < A; a += 2)
        indices.insert(indices.end(), {0, vertex(0, a), vertex(0, a + 2)});
    for (std::uint32_t m = 0; m + 1 < static_cast<std::uint32_t>(rings); ++m) {
        for (std::uint32_t a = 0; a < A; a += 2) {
            const std::uint32_t p = vertex(m, a), q = vertex(m + 1, a);
            const std::uint32_t p2 = vertex(m, a + 2), q2 = vertex(m + 1, a + 2);
            indices.insert(indices.end(), {p, q, q2, p, q2, p2});
        }
    }
    return indices;
}

}  // namespace quill::AlpineGrid
