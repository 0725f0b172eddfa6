#pragma once
// CastleTerrain: the analytic height field of the Fairytale Castle scene. A lake lies between the
// castle's shore (at negative z) and a near bank (at positive z); behind the shore rise hills, far
// mountains and, to either side, side hills; the castle stands on a flat-topped mound with a
// plateau, and a road winds from the castle gate down to a small jetty, pressed into the ground.
//
// y is up; lengths are world units. Everything is 32-bit float arithmetic in the order written,
// so that the field, and every layout and mesh built on it, is bit-identical on every build.

#include <cstdint>
#include <vector>

#include "core/Math.h"

namespace quill {

struct CastleTerrain {
    // Centre (x, z) of the castle mound.
    static constexpr float2 hillCenter{-10.0f, -430.0f};
    // Height of the castle's plateau.
    static constexpr float plateauY = 34.0f;
    // Where the castle is built: the mound's centre at plateau height.
    static constexpr float3 castleOrigin{hillCenter.x, plateauY, hillCenter.y};

    // The road's centre line, from the castle gate down to the jetty: ten points whose y is the
    // road surface there.
    std::vector<float3> path;
    // Noise seed of the height field.
    std::uint32_t seed = 9;

    // The scene's terrain: the built-in road and noise seed 9.
    CastleTerrain();

    // Smooth step from a to b: t * t * (3 - 2t) with t = (x - a) / (b - a) clamped to 0...1.
    // a > b gives a falling step.
    static float smoothStep(float a, float b, float x);

    // z of the lake's shore line at x. Land lies at smaller z (toward the castle), water beyond.
    static float shoreZ(float x);

    // The nearest point of the road to (x, z) in the horizontal plane.
    struct RoadPoint {
        float distance = 0;  // horizontal distance to the road's centre line
        float y = 0;         // the road's height at the nearest point
    };
    // With a single road point: the greatest finite float and height 0. Needs at least one point.
    RoadPoint pathDistance(float x, float z) const;

    // Terrain height at (x, z).
    float height(float x, float z) const;

    // Unit surface normal at (x, z) by central differences of step e.
    float3 normal(float x, float z, float e) const;

    // The castle mound's height at (x, z) for noise seed `seed`; 0 outside the mound. A flat top
    // of 35.5 surrounded by a rock-roughened slope.
    static float moundHeight(std::uint32_t seed, float x, float z);

    friend bool operator==(const CastleTerrain&, const CastleTerrain&) = default;
};

}  // namespace quill
