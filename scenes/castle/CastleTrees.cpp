/*
 * Builds tree meshes around the origin. A conifer is a cone trunk under five overlapping cone
 * tiers whose top point reaches 1; a round tree is a cone trunk under a noisy lump. The full and
 * plain variants share each builder and differ only in the trunk's side count and the function
 * that joins a cone's ring to its point.
 */
#include "scenes/castle/CastleTrees.h"

#include "scenes/castle/CastleRings.h"

namespace quill {

namespace {

// How a cone's ring meets its point: the whole mesh's two triangles a side, or the plain mesh's one.
using JoinToPoint = void (*)(Mesh&, std::uint32_t, int);

// A cone of `sides` segments, radius r at the foot and a point at height ht, closed below.
void addTrunk(Mesh& mesh, float r, float ht, int sides, JoinToPoint join) {
    const float4 color(CastleTrees::trunkColor, 1.0f);
    // With r / ht as the y lane, normalize(cos a, r / ht, sin a) is perpendicular to the cone's
    // side; the trunk's 0.035 and 0.25 give 0.14.
    const float slope = r / ht;
    // uScale r makes u the arc length around the foot.
    const std::uint32_t ring = castle::addRing(mesh, float3(0.0f), sides, r, slope, r, color, 0.0f);
    castle::addRing(mesh, float3(0.0f, ht, 0.0f), sides, 0.0f, slope, r, color, 0.0f);
    join(mesh, ring, sides);
    // The cap's centre vertex comes after both rings, so join still finds the point at ring +
    // sides + 1.
    castle::addCap(mesh, float3(0.0f), ring, sides, color, 0.0f);
}

Mesh coniferMesh(int sides, int trunkSides, JoinToPoint join) {
    struct Tier {
        float y0, radius, height;
    };
    static constexpr Tier tiers[] = {
        {0.12f, 0.5f, 0.42f},  {0.32f, 0.4f, 0.36f}, {0.5f, 0.31f, 0.3f},
        {0.66f, 0.22f, 0.24f}, {0.8f, 0.13f, 0.2f},
    };
    Mesh mesh;
    // With no sides the mesh stays empty, trunk included.
    if (sides < 1) return mesh;
    addTrunk(mesh, 0.035f, 0.25f, trunkSides, join);
    const float4 color(CastleTrees::coniferColor, 0.0f);
    for (const Tier& t : tiers) {
        const float slope = t.radius / t.height;
        const float3 foot(0.0f, t.y0, 0.0f);
        const std::uint32_t ring =
            castle::addRing(mesh, foot, sides, t.radius, slope, t.radius, color, t.y0);
        castle::addRing(mesh, float3(0.0f, t.y0 + t.height, 0.0f), sides, 0.0f, slope, t.radius,
                        color, t.y0 + 0.35f);
        join(mesh, ring, sides);
        castle::addCap(mesh, foot, ring, sides, color, t.y0);
    }
    return mesh;
}

Mesh roundMesh(int rings, int segments, int trunkSides, JoinToPoint join) {
    Mesh mesh;
    if (rings < 1 || segments < 1) return mesh;
    addTrunk(mesh, 0.05f, 0.45f, trunkSides, join);
    mesh.addNoisyLump(rings, segments, float3(0.0f, 0.62f, 0.0f), float3(0.36f, 0.38f, 0.36f),
                      0.6f);
    return mesh;
}

}  // namespace

Mesh CastleTrees::conifer(int sides) { return coniferMesh(sides, 5, castle::joinRings); }

Mesh CastleTrees::round(int rings, int segments) {
    return roundMesh(rings, segments, 5, castle::joinRings);
}

Mesh CastleTrees::plainConifer(int sides) {
    return coniferMesh(sides, plainTrunkSides, castle::joinToPoint);
}

Mesh CastleTrees::plainRound(int rings, int segments) {
    return roundMesh(rings, segments, plainTrunkSides, castle::joinToPoint);
}

}  // namespace quill
