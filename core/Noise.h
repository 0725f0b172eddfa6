#pragma once
// Noise: hashed three-dimensional value noise and its fractal sum, for terrains, surfaces and
// everything else a seeded world roughens. Pure functions of the point and the seed, 32-bit float
// and 32-bit wrapping integer arithmetic throughout, so that worlds are bit-identical everywhere.

#include <cstdint>

#include "core/Math.h"

namespace quill {

struct Noise {
    // The lattice cell of a floored coordinate as a 32-bit signed integer, clamped to that range
    // (and 0 for not a number), so that a wild coordinate cannot make the conversion undefined.
    static std::int32_t cell(float floored);

    // The hash of the lattice point (a, b, c) for `seed`, before it is scaled to [0, 1]: the full
    // 32-bit mixed value (its low 24 bits make the corner value).
    static std::uint32_t latticeHash(std::int32_t a, std::int32_t b, std::int32_t c,
                                     std::uint32_t seed);
    // The value at the lattice point (a, b, c): the hash's low 24 bits over 16777215, in [0, 1].
    static float corner(std::int32_t a, std::int32_t b, std::int32_t c, std::uint32_t seed);

    // Value noise at p, in [0, 1]: the eight surrounding lattice values blended with smoothstep
    // weights, along x, then y, then z. Cells whose floor leaves the 32-bit range are clamped to
    // it.
    static float value(float3 p, std::uint32_t seed);
    // Two-dimensional value noise: value at (x, 0.5, y).
    static float value(float x, float y, std::uint32_t seed);

    // Fractal sum of `octaves` layers of value noise, in [-1, 1]: amplitude 0.5 halving per
    // octave, frequency times 2.03 per octave, seed + 1 per octave. With no octaves the sum is
    // 0 / 0 (not a number): callers pass at least one.
    static float fbm(float3 p, int octaves, std::uint32_t seed);
};

}  // namespace quill
