#pragma once
// The Snowy Mountain Railway world: a snowy valley running along z (from the viewer at z = 30 to
// the mountains at z = -175) with a river, firs, a stone viaduct carrying the railway across the
// river along z = -10, three houses, two lamp posts and river stones; the lit train that crosses
// the viaduct, its timetable, and the scene's snowfall and light rules. Pure functions: the world
// and the train are the same on every call.

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "core/Math.h"
#include "core/Mesh.h"
#include "core/SeededRandom.h"
#include "core/SkyClock.h"
#include "scenes/grove/GroveWorld.h"

namespace quill {

namespace SnowRailway {

// The track line the train runs on, the height of the viaduct's deck, and how far along x the
// line runs before it leaves the view.
inline constexpr float trackZ = -10;
inline constexpr float deck = 9.2f;
inline constexpr float portal = 36;

// Where the train is: its x on the track and which way it runs (+1 toward +x, -1 toward -x).
struct TrainPosition {
    float x = 0;
    float direction = 1;

    friend constexpr bool operator==(const TrainPosition&, const TrainPosition&) = default;
};

// The river's centre line x = center(z) and its half width.
float center(float z);
float width(float z);

// Ground height: the river bed at -0.9, snowy banks rising from it, slopes climbing away from
// the river (capped a little above 30), and beyond z = -40 the mountains.
float ground(float x, float z);

// Falling flakes for the "snow" option: "heavy" 2200, "none" 0, anything else 800.
int flakes(std::string_view value);

// The train for the "train" option at a scene clock (seconds): none for "off"; otherwise one run
// every 34 s ("often") or 75 s (anything else). A period starts with 3 s of empty line, then the
// train crosses from x = -70 to 70 at 8.5 units a second; every other run (odd periods) goes the
// other way, from 70 to -70. None between runs.
std::optional<TrainPosition> train(std::string_view value, double clock);

// The sky for the "light" option: "night" a clear moonlit night (sun -24, moon 34 degrees up at
// azimuth 232, nearly full), "dusk" the blue hour (sun -5.5 at azimuth 250, moon down at -20);
// anything else the sky unchanged. Fields not named keep their values.
SkyState sky(SkyState sky, std::string_view light);

// Where firs may stand by position alone: more than 3 units outside the river, more than 5.5
// from the track line, outside the clear corridor in front of the viewer, and more than 4.4 from
// each house and lamp post.
bool firSiteClear(float x, float z);

// A fir chosen by the placement: its foot (0.2 below the ground), height and needle-card
// count, and its own seed.
struct FirSite {
    float3 base;
    float height = 0;
    int cards = 0;
    std::uint64_t seed = 0;

    friend constexpr bool operator==(const FirSite&, const FirSite&) = default;
};

struct FirPlacement {
    std::vector<FirSite> sites;
    int attempts = 0;  // attempts used
};

// The random firs, drawn from `random` (the world stream) by rejection until `maxFirs` stand or
// `maxAttempts` attempts are used. An attempt draws z and x (within 34 units before the track
// while fewer than 120 firs stand, then farther back and wider), and keeps the site when
// firSiteClear holds, no fir stands within 2.3 units in the xz plane (1.8 for the far ones; a
// distance equal to that rejects), the patch noise there is above 0.3 and the ground lies between
// 0.4 and 34; a kept site draws its height. A rejected attempt takes two draws, a kept one three.
FirPlacement placeFirs(SeededRandom& random, int maxFirs = 330, int maxAttempts = 20000);

// One fir of height `height` standing at `base`: a tapering trunk into the solid mesh and
// `cards` needle cards in whorls around it into `leaves`, the outer ones more often snowy, all
// from a stream of its own started at `seed`. A card's crown radius shrinks to 0 at the top of
// the crown (never below: rounding the whorls can put a card a little above the top).
void addFir(float height, float3 base, int cards, std::uint64_t seed, GroveWorld& world);

// The stone viaduct over the river along z = -10: ten piers where the ground lies below the
// springing line, nine arches with their faces, end pieces and undersides, the deck, two
// parapets and seven lantern posts (glowing, but no lamps), into the solid mesh.
void addViaduct(GroveWorld& world);

// A house at (x, z) on the ground, turned by `yaw` about +y and scaled by `scale`: a stone
// plinth, wooden walls and gable, a roof with a layer of snow and a snowy eave, lit windows at
// the front and one end, and a chimney, into the solid mesh.
void addHouse(float x, float z, float yaw, float scale, GroveWorld& world);

// A lamp post on the ground at (x, z) (pole, glowing lantern, cap) and its lamp, whose position
// w is `reach`.
void addLampPost(float x, float z, float reach, GroveWorld& world);

// The whole world (world stream seed 1224): the 231 x 231 ground grid, the random firs, eight
// fixed firs, sorted leaves, the viaduct, three houses, two lamp posts (the world's only lamps)
// and 46 river stones.
GroveWorld world();

// The train, centred on its own origin and running along x: four cars with lit windows, and
// head and marker lamps at both ends; 94 boxes.
Mesh trainMesh();

}  // namespace SnowRailway

}  // namespace quill
