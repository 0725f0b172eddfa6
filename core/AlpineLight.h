#pragma once
// AlpineLight: the sun, sky and moon light of the Alpine Lake scene for a sky state and a weather
// look, with the sunlight filtered by a small model of the atmosphere (Rayleigh and Mie extinction
// along the Kasten-Young air mass, seen from the scene's altitude).

#include "core/AlpineWeatherLook.h"
#include "core/Math.h"
#include "core/SkyClock.h"

namespace quill {

struct AlpineLight {
    float3 sun;            // direct sun radiance, linear RGB
    float3 ambient;        // sky and night fill light
    float3 moon;           // moonlight
    float exposure = 1;    // multiplier the shaders apply
    float sunVisible = 0;  // how much of the sun's disc stands above the horizon, 0...1

    // The altitude, in metres, at which the scene's sunlight is computed.
    static constexpr float altitude = 1250;

    // Fraction of sunlight per colour channel that reaches an altitude of `metres` through the
    // atmosphere with the sun at `elevation` degrees; 0 once the sun is below the horizon as seen
    // from that altitude (about -1.1 degrees at 1250 m).
    static float3 transmittance(float metres, float elevation);

    static AlpineLight compute(const SkyState& sky, const AlpineWeatherLook& look);

    friend constexpr bool operator==(const AlpineLight&, const AlpineLight&) = default;
};

}  // namespace quill
