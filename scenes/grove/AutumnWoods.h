#pragma once
// The Autumn Forest Stream world: a small brook valley running along z (from the viewer at
// z = 9.5 into the wood at z = -44) with autumn trees, stones, fallen leaves, grass and leaves on
// the water, and the look rule for the scene's falling leaves. Pure functions: the world is the
// same on every call.

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

#include "core/Math.h"
#include "core/SeededRandom.h"
#include "scenes/grove/GroveTrees.h"
#include "scenes/grove/GroveWorld.h"

namespace quill {

struct AutumnStreamLook {
    // The falling-leaf density for the "leaves" option: "many" 1, "few" 0.3, anything else 0.6.
    static float leafDensity(std::string_view value);
};

namespace AutumnWoods {

// Leaf palettes.
inline constexpr std::array<float3, 3> amber = {
    float3(0.72f, 0.36f, 0.03f), float3(0.8f, 0.46f, 0.05f), float3(0.78f, 0.54f, 0.09f)};
inline constexpr std::array<float3, 3> scarlet = {
    float3(0.6f, 0.17f, 0.02f), float3(0.72f, 0.26f, 0.03f), float3(0.78f, 0.38f, 0.05f)};
inline constexpr std::array<float3, 3> crimson = {
    float3(0.36f, 0.04f, 0.025f), float3(0.52f, 0.08f, 0.025f), float3(0.64f, 0.18f, 0.03f)};

// The brook: its centre line x = center(z) and its half width.
float center(float z);
float width(float z);
// Ground height: the brook bed at -0.42, roughened banks rising from it, the land beyond
// climbing gently with distance from the brook.
float ground(float x, float z);

// The tree recipes. The broad tree (kinds 0 to 3, other values taken modulo 4) takes the palette
// of its kind: amber, scarlet, crimson, scarlet; the pale birch (kind 4) is amber. Leaf count, tube
// depth and leaf size depend on how far away the tree stands.
GroveTreeSpec broadTree(int kind, int leavesPerPoint, int drawn, float leafSize);
GroveTreeSpec paleTree(int leavesPerPoint, int drawn, float leafSize);

// A fallen or floating leaf's colour: palette next() mod 5 of (amber, scarlet, crimson, scarlet,
// amber), entry next() mod 3, scaled by 0.5 + 0.45 r. Three draws.
float3 leafColor(SeededRandom& random);

// Where the trees stand: the six placed trees of the foreground, then three rings placed by
// rejection from the world stream (near, middle, far), each keeping clear of the brook (but the
// middle ring) and of every tree before it.
enum class TreeRing { placed, near, middle, far };

struct TreePlacement {
    TreeRing ring = TreeRing::placed;
    float2 place;  // (x, z)
    int kind = 0;  // 0 to 3 broad trees, 4 the pale tree
    float3 lean;
    float scale = 1;
    std::uint64_t seed = 0;

    friend constexpr bool operator==(const TreePlacement&, const TreePlacement&) = default;
};

// The placements in order, drawing the rings from `random` (the world stream): a ring attempt
// draws x and z; an accepted one draws the kind (next() mod 5), the lean and the scale.
std::vector<TreePlacement> treePlacements(SeededRandom& random);

// The whole world (world stream seed 1015): trees, sorted leaves, the ground grid, 64 stones,
// 21000 fallen leaves, 2600 grass blades and 150 floating leaves; no lamps.
GroveWorld world();

}  // namespace AutumnWoods

}  // namespace quill
