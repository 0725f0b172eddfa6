/*
 * Builds the one fish template mesh: a lathe-turned body whose ring radii come from profile, a
 * pointed cap at each end, then a flat grid for each fin. Vertices and indices go in the same
 * order: body rings, then the two tips, then the fins in allFins order. The body and caps
 * therefore take exactly bodyIndexCount indices for the given ring and side counts, and fin
 * indices follow.
 */
#include "scenes/reef/FishMesh.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "core/Math.h"

namespace quill {

namespace {

// Fractions of a turn become angles with this float pi (one step below the float nearest to pi).
constexpr float meshPi = 3.1415925f;

}  // namespace

float FishMesh::profile(float t) {
    t = clamp(t, 0.0f, 1.0f);
    // Worked value: t = 0.5 gives 0.5^0.55 × 0.5^0.62 / 0.452 ≈ 0.683 × 0.651 / 0.452 ≈ 0.98.
    return std::pow(t, 0.55f) * std::pow(1 - t, 0.62f) / 0.452f;
}

Mesh FishMesh::build(int ringCount, int sideCount) {
    Mesh mesh;
    // Returning early also keeps the later divisions by ringCount and the modulo by s away from
    // zero.
    if (ringCount < 1 || sideCount < 1) return mesh;
    const auto s = static_cast<std::uint32_t>(sideCount);

    // Body rings, each `sides` vertices with no repeated seam vertex.
    std::vector<std::uint32_t> ringStart;
    for (int i = 0; i <= ringCount; ++i) {
        const float t0 = static_cast<float>(i) / static_cast<float>(ringCount);
        // The slope of t against t0 is (1 - 0.16π cos 2πt0) × 0.965, about 0.49 at the ends and
        // 1.45 in the middle, so rings crowd toward both ends. t runs from 0.02 at t0 = 0 to about
        // 0.985 at t0 = 1.
        const float t = (t0 - 0.08f * std::sin(2 * meshPi * t0)) * 0.965f + 0.02f;
        const float r = std::fmax(profile(t), 0.08f);
        ringStart.push_back(static_cast<std::uint32_t>(mesh.vertices.size()));
        for (int j = 0; j < sideCount; ++j) {
            // j = 0 lies on top (y = r, cos 1), and the angle runs toward +x.
            const float theta = 2 * meshPi * static_cast<float>(j) / static_cast<float>(sideCount);
            const float sn = std::sin(theta), cs = std::cos(theta);
            mesh.vertices.push_back(
                {float4(r * sn, r * cs, t - 0.5f, 0), float4(sn, cs, 0, 0), float4(t, cs, 0, 0)});
        }
    }
    // ringCount + 1 rings give ringCount strips of quads.
    for (std::size_t i = 0; i + 1 < ringStart.size(); ++i) {
        const std::uint32_t a = ringStart[i], b = ringStart[i + 1];
        for (std::uint32_t k = 0; k < s; ++k) {
            // m wraps to 0 on the last side (k = 15 with 16 sides), closing the seam without a
            // repeated vertex.
            const std::uint32_t m = (k + 1) % s;
            mesh.indices.insert(mesh.indices.end(), {a + k, a + m, b + m, a + k, b + m, b + k});
        }
    }

    // The caps: a tip at the head and one at the tail.
    const auto front = static_cast<std::uint32_t>(mesh.vertices.size());
    mesh.vertices.push_back({float4(0, 0, 0.5f, 0), float4(0, 0, 1, 0), float4(1, 0, 0, 0)});
    const std::uint32_t back = front + 1;
    mesh.vertices.push_back({float4(0, 0, -0.49f, 0), float4(0, 0, -1, 0), float4(0, 0, 0, 0)});
    // The last ring sits at the head end (z near +0.485) and is fanned to the front tip. The first
    // ring is fanned to the back tip, with the order swapped so that fan winds the other way.
    const std::uint32_t last = ringStart.back(), firstRing = ringStart.front();
    for (std::uint32_t k = 0; k < s; ++k) {
        const std::uint32_t m = (k + 1) % s;
        mesh.indices.insert(mesh.indices.end(), {last + k, last + m, front});
        mesh.indices.insert(mesh.indices.end(), {firstRing + k, back, firstRing + m});
    }

    // The fins: flat grids that the shader folds into shape.
    for (const Fin fin : allFins) {
        const int v = rows(fin), u = columns(fin);
        const auto first = static_cast<std::uint32_t>(mesh.vertices.size());
        // The fin number rides in the colour's third lane as a float.
        const auto code = static_cast<float>(static_cast<int>(fin));
        // (v + 1) × (u + 1) vertices, row by row with columns fastest.
        for (int r = 0; r <= v; ++r)
            for (int c = 0; c <= u; ++c)
                mesh.vertices.push_back(
                    {float4(0, 0, 0, 0), float4(1, 0, 0, 0),
                     float4(static_cast<float>(c) / static_cast<float>(u),
                            static_cast<float>(r) / static_cast<float>(v), code, 0)});
        const auto cu = static_cast<std::uint32_t>(u);
        for (std::uint32_t r = 0; r < static_cast<std::uint32_t>(v); ++r) {
            for (std::uint32_t c = 0; c < cu; ++c) {
                // The row stride is u + 1, so w is the vertex directly above a in the next row.
                const std::uint32_t a = first + r * (cu + 1) + c, w = a + cu + 1;
                mesh.indices.insert(mesh.indices.end(), {a, w + 1, w, a, a + 1, w + 1});
            }
        }
    }
    return mesh;
}

}  // namespace quill
