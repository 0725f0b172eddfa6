#include "scenes/castle/CastleLayout.h"

#include <cmath>

#include "core/Noise.h"
#include "core/SeededRandom.h"

namespace quill {

namespace {

float2 ground(float3 p) { return {p.x, p.z}; }

// Lanterns every 9 units of road length from the gate on, alternating sides at 2.1 from the
// centre line, the alternation carrying on across the road's bends.
void placeRoadLanterns(CastleLayout& layout) {
    constexpr float spacing = 9.0f;
    const CastleTerrain& terrain = layout.terrain;
    float along = 0.0f, side = 1.0f;
    for (std::size_t i = 0; i + 1 < terrain.path.size(); ++i) {
        const float2 a = ground(terrain.path[i]), b = ground(terrain.path[i + 1]);
        const float len = length(b - a);
        const float2 dir = normalize(b - a);
        for (float t = std::fmod(spacing - std::fmod(along, spacing), spacing); t < len;
             t += spacing) {
            const float2 p = a + dir * t + float2(-dir.y, dir.x) * (2.1f * side);
            layout.lanterns.emplace_back(p.x, terrain.height(p.x, p.y) + 1.9f, p.y);
            side = -side;
        }
        along += len;
    }
}

// Ten planks out from the road's end over the water, and a lantern either side of the far end.
void placeJetty(CastleLayout& layout) {
    const float3 start = layout.terrain.path.back();
    const float2 dir = normalize(float2(0.25f, 1.0f));
    for (int i = 0; i < 10; ++i) {
        const float k = 1.0f + 2.6f * static_cast<float>(i);
        layout.dock.push_back(
            {float3(start.x + dir.x * k, 0.75f, start.z + dir.y * k), float3(2.8f, 0.25f, 2.4f)});
    }
    const float2 end(start.x + 26.0f * dir.x, start.z + 26.0f * dir.y);
    layout.lanterns.emplace_back(end.x - 1.4f, 2.6f, end.y);
    layout.lanterns.emplace_back(end.x + 1.4f, 2.6f, end.y);
}

// One lantern per column along the shore, 2 above the first dry ground inland of a line 9 units
// behind the shore line. The ground there is still under water (the water's edge lies about 12
// units inland of the shore line), so each column steps inland a unit at a time until the ground
// is dry. Columns near the jetty are left to the jetty's own lanterns; ground above 9 (a bank
// too high to read as shore) gets none.
void placeShoreLanterns(CastleLayout& layout) {
    constexpr float dry = 0.4f, tooHigh = 9.0f;
    constexpr int maxSteps = 40;
    const CastleTerrain& terrain = layout.terrain;
    const float jettyX = terrain.path.back().x;
    for (int k = 0; k < 20; ++k) {
        const auto x = static_cast<float>(-190 + 21 * k);
        if (std::fabs(x - jettyX) <= 14.0f) continue;
        const float start = CastleTerrain::shoreZ(x) - 9.0f;
        float z = start;
        float h = terrain.height(x, z);
        for (int step = 1; h <= dry && step <= maxSteps; ++step) {
            z = start - static_cast<float>(step);
            h = terrain.height(x, z);
        }
        if (dry < h && h < tooHigh) layout.lanterns.emplace_back(x, h + 2.0f, z);
    }
}

// The forest: one candidate per grid cell, thinned by the castle, the approach, the shore, the
// road, steep ground and a density noise; taller trees on the lake's flanks.
void plantTrees(CastleLayout& layout, std::uint64_t seed) {
    const CastleTerrain& terrain = layout.terrain;
    constexpr float2 hill = CastleTerrain::hillCenter;
    SeededRandom random(seed);
    const auto draw = [&random](float a, float b) { return random.nextFloat(a, b); };

    CastleLayout::forEachTreeCell([&](float x, float z, float c) {
        const float px = x + c * draw(-0.45f, 0.45f);
        const float pz = z + c * draw(-0.45f, 0.45f);
        const float h = terrain.height(px, pz);
        if (h <= 1.2f) return;
        // The castle, and the approach in front of it.
        if (std::fabs(px - hill.x) < 56.0f && std::fabs(pz - hill.y) < 42.0f) return;
        if (std::fabs(px - hill.x + 2.0f) < 40.0f && hill.y < pz && pz < hill.y + 64.0f) return;
        if (CastleTerrain::shoreZ(px) - pz < 30.0f && draw(0.0f, 1.0f) < 0.65f) return;
        if (terrain.pathDistance(px, pz).distance < 4.5f) return;
        if (terrain.normal(px, pz, 1.5f).y < 0.72f) return;
        const float density =
            0.5f * Noise::fbm(float3(px / 160.0f, 7.0f, pz / 160.0f), 2, 41) + 0.5f;
        if (1.25f * density < draw(0.0f, 1.0f)) return;

        // The lake's flanks on the camera's side of the castle.
        const bool flank = std::fabs(px) > 200.0f && pz > -200.0f;
        float height;
        if (flank) {
            height = draw(15.0f, 28.0f);
        } else {
            height = draw(6.0f, 18.0f);
            if (draw(0.0f, 1.0f) < 0.15f) height *= 1.35f;
        }
        int kind = 0;
        if (draw(0.0f, 1.0f) >= (flank ? 0.85f : 0.68f)) {
            kind = 1;
            height *= 0.7f;
        }
        const float width = height * draw(0.26f, 0.36f);
        const float tint = draw(0.0f, 1.0f);
        const float phase = draw(0.0f, 6.28f);
        layout.trees.push_back({float3(px, h - 0.4f, pz), height, width, kind, tint, phase});
    });
}

}  // namespace

CastleLayout::CastleLayout(std::uint64_t seed) {
    placeRoadLanterns(*this);
    placeJetty(*this);
    placeShoreLanterns(*this);
    plantTrees(*this, seed);
}

}  // namespace quill
