#include "core/AlpineLight.h"

#include <cmath>

namespace quill {

namespace {

constexpr float earthRadius = 6'360'000;                 // metres
constexpr float3 rayleigh{5.8e-6f, 13.5e-6f, 33.1e-6f};  // per metre, red, green, blue
constexpr float mie = 2.31e-5f;                          // per metre, every channel

}  // namespace

float3 AlpineLight::transmittance(float metres, float elevation) {
    const float mu0 = std::sin(elevation * floatPi / 180);
    const float a = max(metres, 0.0f);
    const float r = earthRadius / (a + earthRadius);
    // The sine of the horizon's dip below level, seen from that altitude.
    const float dip = std::sqrt(max(1 - r * r, 0.0f));
    if (mu0 < -dip) return {};

    // The elevation's sine remapped so that the dipped horizon reads 0.
    const float mu = clamp((mu0 + dip) / (dip + 1), 0.0f, 1.0f);
    const float zenithDegrees = std::acos(mu) * 180 / floatPi;
    const float airMass =
        1 / (mu + 0.50572f * std::pow(max(96.07995f - zenithDegrees, 0.1f), -1.6364f));
    const float rayleighPath = 8000 * std::exp(-a / 8000) * airMass;
    const float miePath = 1200 * std::exp(-a / 1200) * airMass;
    float3 t;
    for (int c = 0; c < 3; ++c) t[c] = std::exp(-(miePath * mie + rayleighPath * rayleigh[c]));
    return t;
}

AlpineLight AlpineLight::compute(const SkyState& sky, const AlpineWeatherLook& look) {
    const float e = sky.sunElevation, cc = look.cloudCover, dk = look.cloudDarkness;
    const float day = smoothCurve(saturate((e + 10) / 18));
    const float night = 1 - day;

    AlpineLight light;
    light.sunVisible = saturate((e + 0.5f) / 1.5f);

    // Heavy cloud dims the sun, darker cloud more so.
    const float c = saturate((cc - 0.55f) / 0.45f);
    const float sunScale = 1 - 0.82f * smoothCurve(c) * (0.6f + 0.4f * dk);
    light.sun = 3.4f * transmittance(altitude, e) * light.sunVisible * sunScale;

    // From a clear blue toward a grey that darker clouds darken.
    const float3 clearSky{0.13f, 0.19f, 0.30f};
    const float k = 1 - 0.55f * dk;
    const float3 tint = clearSky + cc * (k * float3(0.17f, 0.18f, 0.19f) - clearSky);
    // Twilight glow: strongest with the sun 2 degrees down, gone 8 degrees either side.
    const float glow = max(1 - std::fabs(e + 2) / 8, 0.0f) * (1 - 0.6f * cc);

    const float moonUp = saturate(sky.moonElevation / 4);
    light.moon =
        float3(0.0288f, 0.036f, 0.0504f) * sky.moonIllumination * moonUp * (1 - 0.8f * cc) * night;

    light.ambient = day * day * tint + glow * float3(0.07f, 0.045f, 0.07f) +
                    night * float3(0.005f, 0.007f, 0.014f) + 0.25f * light.moon;
    light.exposure = 1 + 2.4f * night * night + 0.25f * cc;
    return light;
}

}  // namespace quill
