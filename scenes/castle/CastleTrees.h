#pragma once
// CastleTrees: the two unit-size tree meshes of the Fairytale Castle scene, drawn instanced, one
// instance per tree of the layout, scaled and placed from its record. The foot is at the origin,
// y is up and the top is at about y = 1.
//
// Lanes: position w is the height weight the sway animation reads (0 on the trunk, rising with
// height on the foliage); normal w is u, the arc length along a ring (on the round crown the lump
// builder's value); colour w is 1 on the trunk and 0 on the foliage.

#include "core/Mesh.h"

namespace quill {

struct CastleTrees {
    static constexpr float3 trunkColor{0.1f, 0.07f, 0.05f};
    static constexpr float3 coniferColor{0.05f, 0.11f, 0.07f};

    // A trunk under five stacked foliage cones of `sides` sides (the scene uses 7); empty when
    // sides is below 1.
    static Mesh conifer(int sides);
    // A trunk under a gently noisy round crown (the scene uses 5 rings, 8 segments); empty when
    // either count is below 1.
    static Mesh round(int rings, int segments);

    // The same trees for the ones only a few pixels tall on the screen: every cone (the tiers,
    // the trunk) meets its point in one triangle a side instead of two, one of them without area,
    // and the trunk has three sides. The scene's plain trees have tiers of 5 sides and crowns of
    // 5 rings of 6 segments.
    static constexpr int plainTrunkSides = 3;
    static Mesh plainConifer(int sides);
    static Mesh plainRound(int rings, int segments);
};

}  // namespace quill
