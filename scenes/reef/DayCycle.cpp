/*
 * Turns a moment into the reef's underwater light. solarTime reads the zone's calendar fields and
 * takes off daylight saving. sunElevation turns a day, an hour and a latitude into degrees above
 * the horizon. look(elevation, hour) finds the two table keys around that elevation, blends every
 * field with a smoothstep weight, and bends the sun's direction through the water surface. The
 * date and hour overloads only chain these steps, and no state is kept apart from the key table.
 */
#include "scenes/reef/DayCycle.h"

#include <cmath>

namespace quill {

namespace {

constexpr float pi = 3.14159274f;  // pi rounded to float
// Multiplying by this turns degrees into radians, and dividing by it turns radians back into
// degrees.
constexpr float degrees = pi / 180.0f;

}  // namespace

// The table is built once, on the first call, as a function-local static. Its elevations must rise
// from entry to entry, because look() searches adjacent pairs and divides by their difference.
const std::array<DayCycle::Key, 6>& DayCycle::keys() {
    static const std::array<Key, 6> table = {{
        {-18.0f,
         {0.03f, 0.045f, 0.09f},
         {0.012f, 0.026f, 0.06f},
         {0.003f, 0.006f, 0.014f},
         {0.001f, 0.004f, 0.012f},
         {0.003f, 0.01f, 0.03f},
         {0.01f, 0.028f, 0.065f},
         0.1f,
         0.15f,
         1.0f,
         1.9f},
        {-6.0f,
         {0.12f, 0.13f, 0.26f},
         {0.035f, 0.05f, 0.11f},
         {0.006f, 0.011f, 0.026f},
         {0.003f, 0.009f, 0.026f},
         {0.009f, 0.024f, 0.062f},
         {0.04f, 0.065f, 0.15f},
         0.25f,
         0.35f,
         0.55f,
         1.6f},
        {2.0f,
         {0.8f, 0.5f, 0.3f},
         {0.09f, 0.13f, 0.2f},
         {0.014f, 0.026f, 0.045f},
         {0.004f, 0.017f, 0.042f},
         {0.016f, 0.055f, 0.11f},
         {0.15f, 0.2f, 0.26f},
         0.55f,
         0.9f,
         0.1f,
         1.25f},
        {12.0f,
         {1.15f, 0.95f, 0.72f},
         {0.15f, 0.24f, 0.34f},
         {0.02f, 0.04f, 0.07f},
         {0.003f, 0.022f, 0.062f},
         {0.01f, 0.075f, 0.16f},
         {0.15f, 0.32f, 0.46f},
         0.85f,
         1.0f,
         0.0f,
         1.1f},
        {35.0f,
         {1.3f, 1.28f, 1.2f},
         {0.2f, 0.34f, 0.46f},
         {0.026f, 0.055f, 0.09f},
         {0.002f, 0.024f, 0.075f},
         {0.008f, 0.085f, 0.19f},
         {0.14f, 0.38f, 0.56f},
         1.0f,
         1.0f,
         0.0f,
         0.9f},
        {70.0f,
         {1.42f, 1.42f, 1.34f},
         {0.22f, 0.37f, 0.5f},
         {0.028f, 0.06f, 0.095f},
         {0.002f, 0.026f, 0.08f},
         {0.008f, 0.09f, 0.2f},
         {0.15f, 0.4f, 0.58f},
         1.0f,
         0.95f,
         0.0f,
         0.86f},
    }};
    return table;
}

DayCycle::SolarTime DayCycle::solarTime(Date date, const TimeZone& zone) {
    const CalendarComponents c = zone.components(date);
    float hour = static_cast<float>(c.hour) + static_cast<float>(c.minute) / 60.0f +
                 (static_cast<float>(c.second) + static_cast<float>(c.nanosecond) / 1e9f) / 3600.0f;
    // The offset is in seconds, so an hour of daylight saving takes 1.0 off: 00:30 under an hour
    // of saving becomes -0.5, which the next line wraps to 23.5.
    hour -= static_cast<float>(zone.daylightSavingTimeOffset(date)) / 3600.0f;
    if (hour < 0.0f) hour += 24.0f;
    return {c.dayOfYear, hour};
}

float DayCycle::sunElevation(int dayOfYear, float hour, float latitude) {
    // The declination swings between -23.44 and +23.44 degrees with the day of the year.
    const float declination = -23.44f * std::cos(static_cast<float>(dayOfYear + 10) * 0.017214205f);
    const float phi = latitude * degrees;
    const float delta = declination * degrees;
    // x is the sine of the elevation, and the hour angle grows 15 degrees per hour from 12.0. At
    // 12.0 the cosine is 1 and the result is 90 minus the gap between latitude and declination:
    // 49.3 degrees at latitude 40.7 with declination 0.
    const float x = std::sin(phi) * std::sin(delta) +
                    std::cos(phi) * std::cos(delta) * std::cos((hour - 12.0f) * 15.0f * degrees);
    // Rounding can carry x just past 1 when the sun stands straight overhead.
    return std::asin(clamp(x, -1.0f, 1.0f)) / degrees;
}

float DayCycle::sunElevation(Date date, const TimeZone& zone, float latitude) {
    const SolarTime t = solarTime(date, zone);
    return sunElevation(t.dayOfYear, t.hour, latitude);
}

WaterLook DayCycle::look(Date date, const TimeZone& zone, float latitude) {
    const SolarTime t = solarTime(date, zone);
    return look(sunElevation(t.dayOfYear, t.hour, latitude), t.hour);
}

WaterLook DayCycle::look(float hour, int dayOfYear, float latitude) {
    return look(sunElevation(dayOfYear, hour, latitude), hour);
}

WaterLook DayCycle::look(float elevation, float hour) {
    const auto& k = keys();
    std::size_t lo = 0, hi = 0;
    float s = 0.0f;
    // A NaN elevation fails every comparison, so it lands here with the deepest-night key, as does
    // any elevation at or below -18. In both clamped branches s stays 0 and a and b are the same
    // key.
    if (!(elevation > k.front().elevation)) {
        lo = hi = 0;
    } else if (elevation >= k.back().elevation) {
        lo = hi = k.size() - 1;
    } else {
        for (std::size_t i = 0; i + 1 < k.size(); ++i) {
            if (k[i].elevation <= elevation && elevation <= k[i + 1].elevation) {
                lo = i;
                hi = i + 1;
                const float u =
                    (elevation - k[i].elevation) / (k[i + 1].elevation - k[i].elevation);
                // u is the position between the two keys, from 0 to 1, eased by smoothstep.
                // Between 2 and 12, an elevation of 4.5 gives u = 0.25 and s = 0.15625. An
                // elevation lying exactly on an inner key matches the lower pair first, with u =
                // 1.
                s = u * u * (3.0f - 2.0f * u);
                break;
            }
        }
    }
    const Key& a = k[lo];
    const Key& b = k[hi];

    WaterLook look;
    look.sunElevation = elevation;
    look.sunColor = mix(a.sun, b.sun, s);
    look.ambientTop = mix(a.ambTop, b.ambTop, s);
    look.ambientBottom = mix(a.ambBottom, b.ambBottom, s);
    look.deepColor = mix(a.deep, b.deep, s);
    look.horizonColor = mix(a.horizon, b.horizon, s);
    look.surfaceColor = mix(a.surface, b.surface, s);
    look.caustics = mix(a.caustics, b.caustics, s);
    look.godRays = mix(a.rays, b.rays, s);
    look.bioluminescence = mix(a.glow, b.glow, s);
    look.exposure = mix(a.exposure, b.exposure, s);

    // The sun's bearing on the reef: east in the morning, south-ish at noon, west at evening.
    const float turn = (hour - 12.0f) / 12.0f * pi;
    // Hour 6 gives turn -pi/2 and a bearing along -x, hour 12 gives a bearing along -z, and hour
    // 18 gives one along +x. The 0.35 shortens the z part before normalizing.
    const float3 flat{std::sin(turn), 0.0f, -0.35f * std::cos(turn)};
    const float3 bearing = length(flat) > 0.001f ? normalize(flat) : float3(0.0f, 0.0f, -1.0f);

    // Snell's law at the surface; a sun at or below the horizon lights the water as from 3 degrees.
    const float zenithInAir = (90.0f - max(elevation, 3.0f)) * degrees;
    // Dividing the sine by 1.333 refracts the ray. With the elevation floored at 3 degrees the
    // zenith angle is 87 degrees and theta is about 48.5, so the underwater light never runs
    // flatter than that. A sun at 90 gives theta 0, straight down.
    const float theta = std::asin(std::sin(zenithInAir) / 1.333f);
    look.lightDirection = normalize(
        float3(std::sin(theta) * bearing.x, -std::cos(theta), std::sin(theta) * bearing.z));
    return look;
}

}  // namespace quill
