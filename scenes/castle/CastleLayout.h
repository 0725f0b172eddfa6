#pragma once
// CastleLayout: the seeded plan of the Fairytale Castle scene on its terrain: lanterns along the
// road, at the jetty's end and along the shore, the jetty's planks, and every tree of the forest.
// A plain value; the meshes and the renderer read it.
//
// Every random value comes from one SeededRandom stream in a fixed order (a rejected tree cell
// consumes exactly the draws made before its rejection), with 32-bit float arithmetic: the same
// seed gives the same layout on every build.

#include <cstdint>
#include <vector>

#include "core/Math.h"
#include "scenes/castle/CastleTerrain.h"

namespace quill {

struct CastleLayout {
    struct Tree {
        float3 position;  // foot of the tree, 0.4 below the ground
        float height = 0;
        float width = 0;  // crown width
        int kind = 0;     // 0 conifer, 1 round tree
        float tint = 0;   // 0...1, colour variation
        float phase = 0;  // 0...6.28, wind sway phase

        friend constexpr bool operator==(const Tree&, const Tree&) = default;
    };

    // One jetty plank: an axis-aligned box.
    struct Plank {
        float3 center;
        float3 size;

        friend constexpr bool operator==(const Plank&, const Plank&) = default;
    };

    CastleTerrain terrain;
    std::vector<float3> lanterns;  // lamp centres: road, jetty end, shore, in that order
    std::vector<Tree> trees;       // in generation order
    std::vector<Plank> dock;       // jetty planks from the road's end outward

    // No lanterns, trees or planks on the scene's terrain.
    CastleLayout() = default;
    // The whole layout for `seed` (the scene uses 1888). Pure: the same seed gives an equal layout.
    explicit CastleLayout(std::uint64_t seed);

    // The forest's scan: for every grid cell in order, its corner (x, z) and its size c. Rows of
    // 26 far back, 15 in the middle distance and 11 near the lake.
    template <class Visit>
    static void forEachTreeCell(Visit&& visit) {
        for (float z = -1500.0f; z < 80.0f;) {
            const float c = z < -800.0f ? 26.0f : (z < -500.0f ? 15.0f : 11.0f);
            for (float x = -1100.0f; x < 1100.0f; x += c) visit(x, z, c);
            z += c;
        }
    }

    friend bool operator==(const CastleLayout&, const CastleLayout&) = default;
};

}  // namespace quill
