#include "scenes/alpine/AlpineTerrain.h"

#include <cmath>

#include "core/Noise.h"

namespace quill::AlpineTerrain {

namespace {

// The lattice hash is the shared noise's with only two coordinates and no seed; the corner value
// takes its low 24 bits over 2^24, so it never quite reaches 1.
float corner(std::int32_t i, std::int32_t j) {
    return static_cast<float>(Noise::latticeHash(i, j, 0, 0) & 0xFFFFFFu) / 16777216.0f;
}

std::int32_t next(std::int32_t n) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(n) + 1u);
}

// Signed noise, -1...1.
float signedNoise(float x, float y) { return 2 * noise(x, y) - 1; }

// |(p - center) / axes|: 1 on the ellipse.
float ellipse(float x, float z, float2 center, float2 axes) {
    return length(float2((x - center.x) / axes.x, (z - center.y) / axes.y));
}

}  // namespace

float noise(float x, float y) {
    const float flx = std::floor(x), fly = std::floor(y);
    const std::int32_t i = Noise::cell(flx), j = Noise::cell(fly);
    const float sx = smoothCurve(x - flx), sy = smoothCurve(y - fly);
    return mix(mix(corner(i, j), corner(next(i), j), sx),
               mix(corner(i, next(j)), corner(next(i), next(j)), sx), sy);
}

float fbm(float x, float y) {
    float sum = 0, amplitude = 0.5f, frequency = 1;
    for (int k = 0; k < 4; ++k) {
        const float fk = static_cast<float>(k);
        sum += amplitude * signedNoise(x * frequency + 31.7f * fk, y * frequency + 11.3f * fk);
        amplitude *= 0.5f;
        frequency *= 2.03f;
    }
    return sum;
}

float ridged(float x, float y) {
    float sum = 0, amplitude = 0.5f, frequency = 1, weight = 1;
    for (int k = 0; k < 5; ++k) {
        const float fk = static_cast<float>(k);
        const float ridge =
            1 - std::fabs(signedNoise(x * frequency + 17.3f * fk, y * frequency - 9.1f * fk));
        const float q = ridge * ridge;
        sum += weight * amplitude * q;
        weight = q;
        amplitude *= 0.5f;
        frequency *= 2.1f;
    }
    return sum;
}

float shoreDistance(float x, float z) {
    return 520 * (ellipse(x, z, lakeCenter, lakeAxes) - 1 + 0.09f * signedNoise(x / 260, z / 260) +
                  0.04f * signedNoise(x / 90 + 7, z / 90));
}

float height(float x, float z) {
    const float s = shoreDistance(x, z);
    // The lake bed falls to 16.6 m below the surface 260 units inside the shore.
    if (s < 0) return -0.6f - 16 * smoothCurve(saturate(-s / 260));

    const float wx = x + 520 * fbm(x / 3100, z / 3100);
    const float wz = z + 520 * fbm(x / 3100 + 5.2f, z / 3100 - 1.3f);
    const float r1 = ridged(wx / 3300, wz / 3300);
    const float r2 = ridged(wx / 1150 + 5, wz / 1150 - 3);

    // A 4 m rise at the shore, then foothills growing with the distance from the lake.
    const float base =
        4 * smoothCurve(saturate(s / 70)) +
        (560 * smoothCurve(saturate(s / 1000)) + 1250 * smoothCurve(saturate((s - 600) / 3600))) *
            (0.8f * r1 + 0.25f + 0.35f * r2);
    const float m1 =
        mainMassifPeak *
        std::pow(max(1 - ellipse(x, z, mainMassifCenter, mainMassifAxes), 0.0f), 1.75f) *
        (0.2f * r1 + 0.42f * r2 + 0.68f);
    const float m2 =
        secondMassifPeak *
        std::pow(max(1 - ellipse(x, z, secondMassifCenter, secondMassifAxes), 0.0f), 1.6f) *
        (0.45f * r2 + 0.7f);
    const float hills = 38 * fbm(x / 320, z / 320) * smoothCurve(saturate((s - 60) / 440));
    const float boulders =
        1.4f * (noise(x / 7, z / 7) - 0.5f) * smoothCurve(saturate((s - 4) / 36));
    // The massifs rise out of the foothills rather than stacking on them.
    return base + max(m1 - 0.55f * base, 0.0f) + max(m2 - 0.6f * base, 0.0f) + hills + boulders;
}

float3 normal(float x, float z, float e) {
    return normalize(
        float3(height(x - e, z) - height(x + e, z), 2 * e, height(x, z - e) - height(x, z + e)));
}

}  // namespace quill::AlpineTerrain
