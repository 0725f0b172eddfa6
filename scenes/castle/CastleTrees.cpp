#include "scenes/castle/CastleTrees.h"

#include "scenes/castle/CastleRings.h"

namespace quill {

namespace {

// A cone of five segments, radius r at the foot and a point at height ht, closed below.
void addTrunk(Mesh& mesh, float r, float ht) {
    const float4 color(CastleTrees::trunkColor, 1.0f);
    const float slope = r / ht;
    const std::uint32_t ring = castle::addRing(mesh, float3(0.0f), 5, r, slope, r, color, 0.0f);
    castle::addRing(mesh, float3(0.0f, ht, 0.0f), 5, 0.0f, slope, r, color, 0.0f);
    castle::joinRings(mesh, ring, 5);
    castle::addCap(mesh, float3(0.0f), ring, 5, color, 0.0f);
}

}  // namespace

Mesh CastleTrees::conifer(int sides) {
    struct Tier {
        float y0, radius, height;
    };
    static constexpr Tier tiers[] = {
        {0.12f, 0.5f, 0.42f},  {0.32f, 0.4f, 0.36f}, {0.5f, 0.31f, 0.3f},
        {0.66f, 0.22f, 0.24f}, {0.8f, 0.13f, 0.2f},
    };
    Mesh mesh;
    if (sides < 1) return mesh;
    addTrunk(mesh, 0.035f, 0.25f);
    const float4 color(coniferColor, 0.0f);
    for (const Tier& t : tiers) {
        const float slope = t.radius / t.height;
        const float3 foot(0.0f, t.y0, 0.0f);
        const std::uint32_t ring =
            castle::addRing(mesh, foot, sides, t.radius, slope, t.radius, color, t.y0);
        castle::addRing(mesh, float3(0.0f, t.y0 + t.height, 0.0f), sides, 0.0f, slope, t.radius,
                        color, t.y0 + 0.35f);
        castle::joinRings(mesh, ring, sides);
        castle::addCap(mesh, foot, ring, sides, color, t.y0);
    }
    return mesh;
}

Mesh CastleTrees::round(int rings, int segments) {
    Mesh mesh;
    if (rings < 1 || segments < 1) return mesh;
    addTrunk(mesh, 0.05f, 0.45f);
    mesh.addNoisyLump(rings, segments, float3(0.0f, 0.62f, 0.0f), float3(0.36f, 0.38f, 0.36f),
                      0.6f);
    return mesh;
}

}  // namespace quill
