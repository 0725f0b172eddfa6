/*
 * Computes the per-scene tuning values that the header declares. Each function maps an option
 * string, a clock reading or a display number to a number, a sky or a small struct, and keeps no
 * state, so calls can come in any order. An option string that matches no branch falls through to
 * the last return instead of failing. Each displayOffset multiplies displaySide, and for two
 * scenes displayPlace as well, by that scene's own factor.
 */
#include "core/ShaderLooks.h"

#include <cmath>

#include "core/DisplaySide.h"

namespace quill {

float CozyLibraryLook::rain(std::string_view option) {
    if (option == "light") return 0.4f;
    if (option == "none") return 0.0f;
    return 0.8f;
}

float CozyLibraryLook::displayOffset(int display) { return 0.25f * displaySide(display); }

float HarborCityLook::litFraction(float hour, float daylight) {
    // fmod brings hours past midnight back onto the clock face, so 26.0 is treated as 2.0.
    const float h = std::fmod(hour, 24.0f);
    // Hours apart on the clock face, the short way round.
    const auto apart = [h](float from) {
        const float c = std::fabs(h - from);
        return c > 12.0f ? 24.0f - c : c;
    };
    // At 20:00 the evening term is exp(0) = 1. The morning distance wraps from 13.2 to 10.8 hours,
    // which makes the morning term almost 0. The result is then 0.6 × (1 − 0.72 × daylight), which
    // is 0.6 in full dark.
    const float c = apart(20.0f), m = apart(6.8f);
    const float evening = std::exp(-(c * c) / 11.56f);
    const float morning = std::exp(-(m * m) / 2.56f);
    return std::fmin((1.0f - 0.72f * daylight) * (0.14f + 0.46f * evening + 0.22f * morning), 1.0f);
}

SkyState HarborCityLook::sky(const SkyState& sky, std::string_view light) {
    SkyState s = sky;
    if (light == "night") {
        s.sunElevation = -24;
        s.moonElevation = 17;
        s.moonAzimuth = 246;
        s.moonPhase = 0.46f;
        s.moonIllumination = 0.97f;
        s.hour = 20.5f;
    } else if (light == "dusk") {
        s.sunElevation = -4.2f;
        s.sunAzimuth = 262;
        s.moonElevation = -20;
        s.hour = 18.5f;
    }
    return s;
}

float HarborCityLook::displayOffset(int display) {
    return -5.3f * displaySide(display) * displayPlace(display);
}

NorthernLightsLook::Aurora NorthernLightsLook::aurora(std::string_view option) {
    if (option == "gentle") return {0.55f, 0.45f};
    return {1.0f, 1.0f};
}

float NorthernLightsLook::snowfall(std::string_view option, bool reduceMotion, bool lowPower) {
    if (option == "none" || reduceMotion) return 0.0f;
    const float amount = option == "heavy" ? 2.0f : 1.0f;
    return lowPower ? amount * 0.5f : amount;
}

std::optional<float> NorthernLightsLook::hour(std::string_view option) {
    if (option == "night") return 23.5f;
    return std::nullopt;
}

SkyState NorthernLightsLook::night(const SkyState& atHour) {
    SkyState s = atHour;
    // fmin can only lower the sun: one at −5 degrees becomes −18, and one at −30 is kept.
    s.sunElevation = std::fmin(s.sunElevation, nightSunCeiling);
    return s;
}

float NorthernLightsLook::displayOffset(int display) {
    return 0.75f * displaySide(display) * displayPlace(display);
}

TropicalBeachLook::Sun TropicalBeachLook::sunsetSun(double clock) {
    const double cycle = clock / 600.0;
    // Subtracting the floor keeps t in 0...1 even for a negative clock. Clock −150 gives cycle
    // −0.25 and t 0.75, so the elevation is 1.6, the same as at clock 450.
    const double t = cycle - std::floor(cycle);
    return {static_cast<float>(1.6 + 1.6 * std::cos(2.0 * 3.14159265358979323846 * t)), 262.0f};
}

float TropicalBeachLook::displayOffset(int display) { return 0.8f * displaySide(display); }

}  // namespace quill
