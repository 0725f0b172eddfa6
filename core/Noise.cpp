/*
 * Hashes integer lattice points into values in [0, 1], blends the eight corners around a point
 * into smooth value noise, and sums octaves of that noise into a fractal value. `cell` guards the
 * float-to-integer step that both `value` overloads depend on.
 */
#include "core/Noise.h"

#include <cmath>

namespace quill {

std::int32_t Noise::cell(float floored) {
    // The range test runs before the cast because converting an out-of-range float is undefined.
    // Not a number fails every comparison here and falls through to 0.
    if (floored >= -2147483648.0f && floored < 2147483648.0f)
        return static_cast<std::int32_t>(floored);
    if (floored > 0.0f) return INT32_MAX;
    if (floored < 0.0f) return INT32_MIN;
    return 0;
}

std::uint32_t Noise::latticeHash(std::int32_t a, std::int32_t b, std::int32_t c,
                                 std::uint32_t seed) {
    // Each axis gets its own multiplier before the xor, so swapping coordinates changes the hash;
    // unsigned arithmetic wraps instead of overflowing.
    std::uint32_t v = (static_cast<std::uint32_t>(a) * 0x8DA6B343u) ^
                      (static_cast<std::uint32_t>(b) * 0xD8163841u) ^
                      (static_cast<std::uint32_t>(c) * 0xCB1AB31Fu) ^ (seed * 374761393u);
    v ^= v >> 15;
    v *= 0x2C1B3C6Du;
    v ^= v >> 12;
    v *= 0x297A2D39u;
    v ^= v >> 15;
    return v;
}

float Noise::corner(std::int32_t a, std::int32_t b, std::int32_t c, std::uint32_t seed) {
    // 24 bits fit a float's significand exactly, so both 0 and 1 are reachable.
    return static_cast<float>(latticeHash(a, b, c, seed) & 0xFFFFFFu) / 16777215.0f;
}

float Noise::value(float3 p, std::uint32_t seed) {
    const float flx = std::floor(p.x), fly = std::floor(p.y), flz = std::floor(p.z);
    const std::int32_t i = cell(flx), j = cell(fly), k = cell(flz);
    // The floor is a whole float, so this equals p - cell inside the range, and stays in [0, 1)
    // for far coordinates whose cell was clamped.
    const float fx = p.x - flx, fy = p.y - fly, fz = p.z - flz;
    const float sx = smoothCurve(fx), sy = smoothCurve(fy), sz = smoothCurve(fz);
    // Neighbours wrap like the rest of the lattice arithmetic.
    const auto up = [](std::int32_t n) {
        return static_cast<std::int32_t>(static_cast<std::uint32_t>(n) + 1u);
    };
    // Blends the four corners at height kk: along x first, then y.
    const auto layer = [&](std::int32_t kk) {
        const float r0 = mix(corner(i, j, kk, seed), corner(up(i), j, kk, seed), sx);
        const float r1 = mix(corner(i, up(j), kk, seed), corner(up(i), up(j), kk, seed), sx);
        return mix(r0, r1, sy);
    };
    const float near = layer(k);
    const float far = layer(up(k));
    return near + (far - near) * sz;
}

float Noise::value(float x, float y, std::uint32_t seed) { return value(float3(x, 0.5f, y), seed); }

float Noise::fbm(float3 p, int octaves, std::uint32_t seed) {
    float total = 0.0f, sum = 0.0f, amplitude = 0.5f;
    for (int i = 0; i < octaves; ++i) {
        const float v = value(p, seed + static_cast<std::uint32_t>(i));
        total += amplitude * (2.0f * v - 1.0f);
        sum += amplitude;
        p = float3(p.x * 2.03f, p.y * 2.03f, p.z * 2.03f);
        amplitude *= 0.5f;
    }
    // Dividing by the sum of amplitudes keeps the result in [-1, 1]; two octaves, for example, sum
    // to 0.75.
    return total / sum;
}

}  // namespace quill
