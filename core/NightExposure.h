#pragma once
// Automatic exposure for scenes that follow the real sun. From the sun's elevation it estimates
// how much light falls on the ground, or how bright the sky looks, and turns that into an
// exposure multiplier that rises smoothly from a day value to a brighter night value. The knee
// decides how early in the dusk the exposure opens up (small knees open late).

namespace quill {

namespace NightExposure {

// What a light level is measured for.
enum class Light { ground, sky };

// Relative light: 1 in full daylight down to the light's floor at night (0.01 on the ground,
// 0.0239065 for the sky). Elevation in degrees.
float level(Light light, float sunElevation);

// 0 in full daylight up to 1 at the darkest level: a hyperbolic response to the light level.
float opening(Light light, float sunElevation, float knee);

// An exposure curve: `day` in full daylight, up to `day + extra` at the darkest level.
struct Curve {
    Light light = Light::ground;
    float day = 1;
    float extra = 0;
    float knee = 0.12f;

    float value(float sunElevation) const;

    static constexpr Curve cherryGarden() { return {Light::ground, 0.92f, 1.5f, 0.12f}; }
    static constexpr Curve autumnStream() { return {Light::ground, 0.92f, 3.6f, 0.12f}; }
    static constexpr Curve snowRailway() { return {Light::ground, 0.8f, 2.5f, 0.12f}; }
    static constexpr Curve desertNight() { return {Light::ground, 0.5f, 2.8f, 0.075f}; }
    static constexpr Curve harborCity() { return {Light::sky, 0.84f, 1.26f, 0.04f}; }
    static constexpr Curve seaOfClouds() { return {Light::sky, 1.0f, 4.2f, 0.04f}; }

    friend constexpr bool operator==(const Curve&, const Curve&) = default;
};

}  // namespace NightExposure

}  // namespace quill
