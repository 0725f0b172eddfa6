#pragma once
// The Desert Night Sky world: dunes under a great ridge running into the distance (from the
// viewer at z = 46 to z = -620), a few rocks and tufts of dry grass in front; no trees, lamps or
// water. Also the scene's shooting-star interval and moonlight rules. Pure functions: the world
// is the same on every call.

#include <string_view>

#include "core/Math.h"
#include "scenes/grove/GroveWorld.h"

namespace quill {

namespace DesertMeteors {

// Seconds between shooting stars for the "meteors" option: "often" 4, "off" 0 (none), anything
// else 11.
float interval(std::string_view value);

}  // namespace DesertMeteors

namespace DesertDunes {

// The camera: eye height, the offset from the eye to the point looked at, vertical field of view
// (radians).
inline constexpr float eyeHeight = 15.2f;
inline constexpr float3 look{0.5f, 2.2f, -12};
inline constexpr float fovY = 1.0122909f;
// The sand's grid; its ground vertex shader thins the far rows out knowing this layout.
inline constexpr GroundGrid groundGrid{561, 581, 46, 666, 400, float3(0.8f, 0.57f, 0.39f), true};

// x of the great ridge's crest line at z.
float crest(float z);

// One dune's cross-section over a phase (period 1): a windward rise up to 1 at phase 0.7 and a
// steep lee face down to 0 at phase 1, joined by a smooth minimum; up to phase 0.53999996 it is
// the rise alone.
float duneProfile(float t);

// Sand height: long and short dunes over a noisy field, with the great ridge (steep on its -x
// side) rising out of it along crest(z) and sinking beyond z = -150.
float ground(float x, float z);

// The moon's light for the scene's "best" sky (0.14, a bright fixed night) or for the real sky:
// 0 with the sun at -4 degrees or higher, growing to 0.025 as it sinks to -11 degrees.
float moonlight(bool best, float sunElevation);

// The whole world (world stream seed 77): the 561 x 581 sand grid with the triangles' normals,
// six rocks (seeds 500 to 505) and 46 tufts of 26 grass blades; sorted (no leaves), no lamps.
GroveWorld world();

}  // namespace DesertDunes

}  // namespace quill
