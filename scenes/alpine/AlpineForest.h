#pragma once
// AlpineForest: the spruce forest in front of the Alpine Lake camera (seeded placement on any
// height function) and the mesh of one spruce of unit height that every tree instance draws.

#include <cstdint>
#include <functional>
#include <vector>

#include "core/Math.h"
#include "core/Mesh.h"

namespace quill {

namespace AlpineForest {

// The mean tree line, metres.
inline constexpr float treeLine = 1250;

struct Tree {
    float3 position;   // foot of the trunk
    float height = 0;  // metres
    float width = 0;   // crown diameter, metres
    float tint = 0;    // colour variation, 0...1
    float phase = 0;   // sway phase, 0...6.28

    friend constexpr bool operator==(const Tree&, const Tree&) = default;
};

// Ground height at (x, z).
using HeightFunction = std::function<float(float x, float z)>;

// Trees on a jittered grid of rows from z = 60 toward -radius (8 m apart within 400 m of the
// camera, 12 m within 1200 m, 17 m beyond), kept where they stand in front of the camera, more
// than 25 m from it and within `radius`, on dry ground below a noisy tree line, in the noise's
// groves and on gentle slopes. Every random number comes from one SeededRandom stream started at
// `seed`. With more than `limit` trees the list is shuffled with the same stream and cut to
// `limit`; otherwise it is in placement order.
std::vector<Tree> place(std::uint64_t seed, float radius, int limit, const HeightFunction& height);

// One spruce of unit height standing on the origin: a trunk of 5 segments with its underside cap,
// then four needle tiers of `sides` segments, each a cone with an underside fan. Lanes w:
// position.w is 0 on the trunk and the tier's base height on a tier (plus 0.35 at its apex);
// normal.w is the arc length along the ring; colour.w is 1 on bark and 0 on needles. Fewer than
// one side gives an empty mesh.
Mesh spruce(int sides);

// The same spruce for trees only a few pixels tall: a trunk of three sides and four tiers of four,
// each side one triangle from the rim to the tip (the tip repeated per side, with the normal of
// the side's middle), with no undersides. The tiers' rims are wider by 6 sin(pi/6) / (4 sin(pi/4)),
// so that a tier seen from any bearing is on average as wide as the six-sided one. Lanes w as in
// `spruce`.
Mesh plainSpruce();

}  // namespace AlpineForest

}  // namespace quill
