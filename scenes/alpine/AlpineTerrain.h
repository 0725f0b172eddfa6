#pragma once
// AlpineTerrain: the Alpine Lake scene's analytic height field: a lake in a noisy elliptical
// basin, foothills of warped ridged noise growing away from it, two massifs, hills and shore
// boulders. Metres; x to the right of the view, y up, z toward the viewer (the scene looks along
// -z); 0 is the lake's water level. The GPU bakes the two height-map regions from the same
// functions, so everything here is plain 32-bit float and wrapping 32-bit integer arithmetic.

#include <cstdint>

#include "core/Math.h"

namespace quill {

namespace AlpineTerrain {

// A square region of the ground baked into a height map.
struct MapRegion {
    float2 origin;   // the corner at minimum x and minimum z
    float size = 0;  // side length in metres
    int texels = 0;  // texels per side

    friend constexpr bool operator==(const MapRegion&, const MapRegion&) = default;
};

inline constexpr MapRegion nearMap{{-1700, -3100}, 3400, 1024};    // about 3.3 m per texel
inline constexpr MapRegion farMap{{-15000, -24000}, 30000, 2048};  // about 14.6 m per texel

inline constexpr float2 lakeCenter{-60, -1000};
inline constexpr float2 lakeAxes{500, 980};
inline constexpr float2 mainMassifCenter{1100, -5500};
inline constexpr float2 mainMassifAxes{2100, 1800};
inline constexpr float mainMassifPeak = 2650;
inline constexpr float2 secondMassifCenter{-1900, -3700};
inline constexpr float2 secondMassifAxes{1500, 1300};
inline constexpr float secondMassifPeak = 1750;

// Lattice value noise in 0...1 with the terrain's own corner hash (corner values over 2^24).
float noise(float x, float y);
// Four octaves of signed noise (amplitude 0.5 halving, frequency times 2.03), about -0.94...0.94.
float fbm(float x, float y);
// Five octaves of ridged noise, each octave weighted by the one before.
float ridged(float x, float y);

// A signed distance-like value to the lake shore, negative over the lake. The camera's ground
// point (0, 0) lies about 50 units inside, near the lake's south end.
float shoreDistance(float x, float z);
// Ground height in metres; the lake bed lies below 0, down to 16.6 m.
float height(float x, float z);
// Unit normal by central differences `e` metres apart.
float3 normal(float x, float z, float e);

}  // namespace AlpineTerrain

}  // namespace quill
