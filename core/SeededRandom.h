#pragma once
// SeededRandom: the SplitMix64 generator behind every seeded world. The same seed gives the same
// stream of numbers on every machine and every build; the exact arithmetic (bit operations, the
// order of draws, 32-bit float results) is part of the contract, because generated worlds depend
// on every bit of it.
//
// It is a standard uniform random bit generator, so it can also drive <random> facilities.

#include <cstdint>
#include <limits>

#include "core/Math.h"

namespace quill {

class SeededRandom {
public:
    using result_type = std::uint64_t;

    static constexpr std::uint64_t increment = 0x9E3779B97F4A7C15ull;
    static constexpr std::uint64_t multiplier1 = 0xBF58476D1CE4E5B9ull;
    static constexpr std::uint64_t multiplier2 = 0x94D049BB133111EBull;

    // The state is the seed itself: no warm-up, no mixing.
    constexpr explicit SeededRandom(std::uint64_t seed) : state(seed) {}

    // The next 64-bit output (SplitMix64, all arithmetic modulo 2^64).
    constexpr std::uint64_t next() {
        state += increment;
        std::uint64_t z = state;
        z = (z ^ (z >> 30)) * multiplier1;
        z = (z ^ (z >> 27)) * multiplier2;
        return z ^ (z >> 31);
    }

    // A float in [a, b): u = top 24 bits of one draw times 2^-24, then a + (b - a) * u in 32-bit
    // floats, in that order. One draw, also when a == b.
    constexpr float nextFloat(float a, float b) {
        const float u = static_cast<float>(next() >> 40) * 0x1p-24f;
        return a + (b - a) * u;
    }

    // A point inside the unit ball (rejection sampling, three draws per attempt).
    float3 inBall();
    // A unit vector in a uniformly random direction.
    float3 direction();

    // Uniform random bit generator interface.
    static constexpr result_type min() { return 0; }
    static constexpr result_type max() { return std::numeric_limits<result_type>::max(); }
    constexpr result_type operator()() { return next(); }

    friend constexpr bool operator==(const SeededRandom&, const SeededRandom&) = default;

    std::uint64_t state;
};

}  // namespace quill
