#pragma once
// The Cherry Blossom Garden world: cherry trees around a pond in front of the viewer (z = 9) with
// an inlet running back from it, which an arched wooden bridge crosses at z = -8.9; stones along
// the water's edge, a stone lantern, grass, fallen and floating petals and four lamps. Also the
// scene's falling-petal count and the sky presets of its "light" option. Pure functions: the
// world is the same on every call.

#include <array>
#include <string_view>

#include "core/Math.h"
#include "core/SkyClock.h"
#include "scenes/grove/GroveTrees.h"
#include "scenes/grove/GroveWorld.h"

namespace quill {

namespace CherryGarden {

// The blossom palette, deepest pink first.
inline constexpr std::array<float3, 4> pinks = {
    float3(0.74f, 0.28f, 0.4f), float3(0.84f, 0.43f, 0.53f), float3(0.9f, 0.58f, 0.65f),
    float3(0.92f, 0.71f, 0.75f)};

// Falling petals for the "petals" option: "many" 420, "few" 70, anything else 200.
int petals(std::string_view value);

// The sky for the "light" option: "morning" puts the sun at 24 degrees up, azimuth 128; "night"
// puts it at -24 and shows a nearly full moon at 30 degrees up, azimuth 205; anything else leaves
// the sky as it is. Fields not named stay as they are.
SkyState sky(SkyState sky, std::string_view light);

// Ground height without the rise at the back: -0.55 on the water bed, banks around the pond and
// the inlet, gently rolling land beyond.
float basin(float x, float z);
// Ground height: the basin, rising by 0.1 per unit beyond z = -14 up to 2.4.
float ground(float x, float z);

// The cherry recipe with the given leaf cards per point, card size and deepest drawn level.
GroveTreeSpec cherryTree(int leavesPerPoint, float leafSize, int drawn);

// A stone lantern standing at p: six lathe sections (foot, shaft, platform, glowing light
// chamber, roof, finial) and six pillars around the light chamber, 584 vertices, into `solid`.
void addLantern(float3 p, GroveWorld& world);
// The arched bridge over the inlet: 26 planks along the arch, and on each side a hand rail, a
// beam and six upright posts, into `solid`.
void addBridge(GroveWorld& world);

// The whole world (world stream seed 20261122): 19 cherries, sorted leaves, the ground grid, 46
// stones, the lantern, the bridge, 9000 grass blades, 9000 fallen petals, the floating petals
// that 1500 attempts place, and four lamps.
GroveWorld world();

}  // namespace CherryGarden

}  // namespace quill
