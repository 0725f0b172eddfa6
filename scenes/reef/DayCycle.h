#pragma once
// DayCycle: the reef's light through the day. A moment and a time zone give the sun's elevation;
// the elevation picks and blends two of six looks kept at fixed elevations (smoothstep between
// them), and refraction at the water surface bends the light's direction. Pure functions, single
// precision.

#include <array>

#include "core/Date.h"
#include "core/Math.h"
#include "core/TimeZone.h"

namespace quill {

// How the water looks for one sun elevation. Colours are linear RGB.
struct WaterLook {
    float sunElevation = 0;  // degrees, the elevation the look was made for
    float3 lightDirection;   // unit direction the sunlight travels under water (y < 0)
    float3 sunColor;
    float3 ambientTop;     // ambient light from above
    float3 ambientBottom;  // ambient light from below
    float3 deepColor;      // water far away and deep down
    float3 horizonColor;   // water toward the horizontal
    float3 surfaceColor;   // the surface seen from below
    float caustics = 0;
    float godRays = 0;
    float bioluminescence = 0;
    float exposure = 1;

    float brightness() const {
        return (sunColor.x + sunColor.y + sunColor.z) / 3.0f +
               (ambientTop.x + ambientTop.y + ambientTop.z) / 3.0f;
    }

    friend bool operator==(const WaterLook&, const WaterLook&) = default;
};

struct DayCycle {
    // One look at a fixed sun elevation.
    struct Key {
        float elevation;  // degrees
        float3 sun, ambTop, ambBottom, deep, horizon, surface;
        float caustics, rays, glow, exposure;
    };

    struct SolarTime {
        int dayOfYear;  // 1 for the first of January
        float hour;     // 0 ... 24, daylight saving taken off
    };

    static constexpr float defaultLatitude = 40.7f;

    // The keys in ascending elevation: deep night, dusk, sunrise, morning, day, high sun.
    static const std::array<Key, 6>& keys();

    // The look for a moment in a zone, at a latitude in degrees.
    static WaterLook look(Date date, const TimeZone& zone, float latitude);
    // The sun's elevation in degrees for a moment.
    static float sunElevation(Date date, const TimeZone& zone, float latitude);
    // The look for a solar hour of a day of the year.
    static WaterLook look(float hour, int dayOfYear, float latitude);

    // The zone's clock with daylight saving taken off, used as solar time (no longitude
    // correction), and the day of the year.
    static SolarTime solarTime(Date date, const TimeZone& zone);
    // The sun's elevation in degrees for a day, a solar hour and a latitude.
    static float sunElevation(int dayOfYear, float hour, float latitude);
    // The look for a sun elevation in degrees (not a number counts as deepest night) and a solar
    // hour, which turns the light around the reef.
    static WaterLook look(float elevation, float hour);
};

}  // namespace quill
