/*
 * Appends ring geometry to a Mesh. addRing returns the index of its first vertex, and joinRings,
 * joinToPoint and addCap compute every index from that base, so a ring to be joined must be
 * appended right after the one below it, before any cap vertex.
 */
#include "scenes/castle/CastleRings.h"

#include <cmath>

namespace quill::castle {

std::uint32_t addRing(Mesh& mesh, float3 center, int n, float radius, float slope, float uScale,
                      float4 color, float positionW) {
    const auto first = static_cast<std::uint32_t>(mesh.vertices.size());
    // i runs to n inclusive, so the seam column at i = n stands where column 0 does but carries u
    // = uScale * 2 pi instead of 0, so u runs on across the seam rather than wrapping back.
    for (int i = 0; i <= n; ++i) {
        const float a = ringAngle(i, n);
        const float c = std::cos(a), s = std::sin(a);
        mesh.vertices.push_back(
            {float4(center.x + radius * c, center.y, center.z + radius * s, positionW),
             float4(normalize(float3(c, slope, s)), uScale * a), color});
    }
    return first;
}

void joinRings(Mesh& mesh, std::uint32_t lower, int n) {
    const std::uint32_t upper = lower + static_cast<std::uint32_t>(n) + 1;
    // Each segment gets two triangles: for n = 4 and lower = 0 the upper ring starts at 5, and
    // segment 0 adds (0, 6, 1) and (0, 5, 6).
    for (std::uint32_t j = 0; j < static_cast<std::uint32_t>(n); ++j)
        mesh.indices.insert(mesh.indices.end(), {lower + j, upper + j + 1, lower + j + 1, lower + j,
                                                 upper + j, upper + j + 1});
}

void joinToPoint(Mesh& mesh, std::uint32_t lower, int n) {
    const std::uint32_t point = lower + static_cast<std::uint32_t>(n) + 1;
    for (std::uint32_t j = 0; j < static_cast<std::uint32_t>(n); ++j)
        mesh.indices.insert(mesh.indices.end(), {lower + j, point + j + 1, lower + j + 1});
}

void addCap(Mesh& mesh, float3 center, std::uint32_t ring, int n, float4 ringColor,
            float positionW) {
    const auto middle = static_cast<std::uint32_t>(mesh.vertices.size());
    mesh.vertices.push_back({float4(center, positionW), float4(0.0f, -1.0f, 0.0f, 0.0f),
                             float4(0.6f * ringColor.rgb(), ringColor.w)});
    for (std::uint32_t j = 0; j < static_cast<std::uint32_t>(n); ++j)
        mesh.indices.insert(mesh.indices.end(), {middle, ring + j, ring + j + 1});
}

}  // namespace quill::castle
