#include "core/NightExposure.h"

#include <algorithm>
#include <cmath>

namespace quill::NightExposure {

namespace {

constexpr float pi32 = 3.1415925f;
constexpr float groundFloor = 0.01f;
// The sky's night brightness relative to its daylight brightness (0.0135 / 0.5647).
constexpr float skyFloor = 0.0239065f;

float floorOf(Light light) { return light == Light::ground ? groundFloor : skyFloor; }

// Daylight: 0 at -10 degrees and below, 1 at +8 degrees and above, smooth between.
float daylight(float e) {
    float a = std::min((e + 10) / 18, 1.0f);
    if (a <= 0) a = 0;
    return a * a * (3 - 2 * a);
}

}  // namespace

float level(Light light, float e) {
    const float s = daylight(e);
    if (light == Light::ground) return 0.99f * s + 0.01f;

    const float c = std::sin(e * pi32 / 180);
    const float g = 4 * c + 0.6f;
    const float tint = g <= 0 ? 0.03625f : (std::min(g, 1.0f) * 0.75f + 0.25f) * 0.199f - 0.0135f;
    // A twilight glow that peaks with the sun at the horizon.
    const float q = c / 0.16f;
    const float glow = std::min(1.4f * std::exp(-(q * q)), 1.0f);
    const float night = 0.0135f + glow * (1 - 0.85f * s) * tint;
    float t = (s - 0.35f) / 0.65f;
    t = std::clamp(t, 0.0f, 1.0f);
    const float w = t * t * (3 - 2 * t);
    return (night + (0.5647f - night) * w) / 0.5647f;
}

float opening(Light light, float e, float knee) {
    const float l = level(light, e);
    const float d = knee / (knee + 1);
    const float span = knee / (floorOf(light) + knee) - d;
    return (knee / (knee + l) - d) / span;
}

float Curve::value(float sunElevation) const {
    return day + extra * opening(light, sunElevation, knee);
}

}  // namespace quill::NightExposure
