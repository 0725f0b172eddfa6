#include "scenes/castle/CastleTerrain.h"

#include <array>
#include <cmath>
#include <limits>

#include "core/Noise.h"

namespace quill {

namespace {

// The road's bends in (x, z), from the gate to the jetty.
constexpr std::array<float2, 10> roadBends = {{
    {-12, -398},
    {6, -393},
    {24, -395},
    {40, -391},
    {50, -382},
    {47, -370},
    {55, -359},
    {69, -350},
    {79, -340},
    {86, -329},
}};

// The first stretch of road stays level (the gate's forecourt).
constexpr float forecourtLength = 52.0f;
constexpr float forecourtY = 33.6f;
constexpr float roadDrop = 32.4f;  // down to 1.2 at the jetty

}  // namespace

CastleTerrain::CastleTerrain() {
    std::array<float, roadBends.size()> along{};
    for (std::size_t i = 1; i < roadBends.size(); ++i)
        along[i] = along[i - 1] + length(roadBends[i] - roadBends[i - 1]);
    const float descent = along.back() - forecourtLength;

    path.reserve(roadBends.size());
    for (std::size_t i = 0; i < roadBends.size(); ++i) {
        // An easing curve from the end of the forecourt down to the jetty.
        const float f = std::fmax(along[i] - forecourtLength, 0.0f) / descent;
        const float y = forecourtY - roadDrop * (0.65f * f + 0.35f * f * f);
        path.emplace_back(roadBends[i].x, y, roadBends[i].y);
    }
}

float CastleTerrain::smoothStep(float a, float b, float x) {
    const float t = clamp((x - a) / (b - a), 0.0f, 1.0f);
    return t * t * (3.0f - 2.0f * t);
}

float CastleTerrain::shoreZ(float x) {
    return 28.0f * std::sin(0.006f * x + 1.0f) - 300.0f + 14.0f * std::sin(0.017f * x + 0.4f);
}

CastleTerrain::RoadPoint CastleTerrain::pathDistance(float x, float z) const {
    RoadPoint best{std::numeric_limits<float>::max(), 0.0f};
    const float2 p(x, z);
    for (std::size_t i = 0; i + 1 < path.size(); ++i) {
        const float3 a = path[i], b = path[i + 1];
        const float2 ab(b.x - a.x, b.z - a.z);
        const float t = clamp(dot(p - float2(a.x, a.z), ab) / length_squared(ab), 0.0f, 1.0f);
        const float d = length(p - (float2(a.x, a.z) + ab * t));
        // A later segment wins only when strictly closer.
        if (d < best.distance) best = {d, a.y + t * (b.y - a.y)};
    }
    return best;
}

float CastleTerrain::moundHeight(std::uint32_t s, float x, float z) {
    const float2 q = (float2(x, z) - hillCenter) / float2(104.0f, 82.0f);
    const float r = length(q);
    if (r >= 1.35f) return 0.0f;

    // A wavy, noisy rim.
    const float a = std::atan2(q.y, q.x);
    const float rr = r + 0.045f * std::sin(7.0f * a + 1.3f) + 0.03f * std::sin(13.0f * a + 0.4f) +
                     0.09f * Noise::fbm(float3(0.035f * x, 1.7f, 0.035f * z), 3, s + 3u);
    const float base =
        35.5f * (1.0f - 0.72f * smoothStep(0.44f, 0.6f, rr) - 0.28f * smoothStep(0.6f, 1.08f, rr));
    // Rock roughens the upper slope only.
    const float rock = 2.2f * Noise::fbm(float3(0.11f * x, 3.1f, 0.11f * z), 2, s + 5u) *
                       smoothStep(0.42f, 0.5f, rr) * (1.0f - smoothStep(0.62f, 0.8f, rr));
    return std::fmin(base + rock, 35.5f);
}

float CastleTerrain::height(float x, float z) const {
    const std::uint32_t s = seed;
    const float d = shoreZ(x) - z;

    // Lake floor -7, land 1.5.
    const float base = smoothStep(-25.0f, 25.0f, d) * 8.5f - 7.0f;
    const float g = Noise::fbm(float3(x / 330.0f, 0.5f, z / 330.0f), 4, s);
    const float hills = smoothStep(40.0f, 420.0f, d) * (22.0f + 75.0f * (0.5f * g + 0.5f));
    const float ridge = 1.0f - std::fabs(Noise::fbm(float3(x / 900.0f, 2.0f, 0.3f), 4, s + 9u));
    const float mountains = smoothStep(-1300.0f, -2600.0f, z) * (240.0f + 260.0f * (ridge * ridge));
    float h = base + hills + mountains;

    // Side hills left and right of the lake.
    const float edgeL = 35.0f * std::sin(0.012f * z + 0.5f) - 235.0f;
    const float edgeR = 30.0f * std::sin(0.011f * z + 2.0f) + 265.0f;
    const float w =
        std::fmax(smoothStep(edgeL, edgeL - 70.0f, x), smoothStep(edgeR, edgeR + 70.0f, x));
    const float r = Noise::fbm(float3(x / 140.0f, 4.0f, z / 140.0f), 3, s + 2u);
    const float side = w * (6.0f + 22.0f * (0.5f * r + 0.5f) + 7.0f) - 7.0f;
    h = std::fmax(h, side);

    // The near bank behind the camera.
    h = std::fmax(h, smoothStep(60.0f, 110.0f, z) * 10.0f - 7.0f);

    const float m = moundHeight(s, x, z);
    if (h <= m && m > 0.0f) h = m;

    if (std::fabs(x - hillCenter.x) < 50.0f && std::fabs(z - hillCenter.y) < 36.0f)
        h = std::fmax(h, 33.7f);

    // The road: fully on it within 2.2 of the centre line, 0.1 below the road surface.
    const RoadPoint road = pathDistance(x, z);
    if (road.distance < 6.0f) h += (road.y - 0.1f - h) * smoothStep(6.0f, 2.2f, road.distance);
    return h;
}

float3 CastleTerrain::normal(float x, float z, float e) const {
    return normalize(
        float3(height(x - e, z) - height(x + e, z), 2.0f * e, height(x, z - e) - height(x, z + e)));
}

}  // namespace quill
