#pragma once
// The per-frame rules of four shader scenes without textures or extra data of their own: the
// fireplace library, the harbour city, the northern-lights cabin and the tropical beach. Each
// gives its sky hook and its parameter vectors; the harbour and the cabin keep a little state.
//
// Parameters:
//   library   (parallax x, parallax y, display offset, rain)
//   harbour   (parallax x, parallax y, display offset, lit windows), (cloud cover, rain, snow,
//             fog), (cloud darkness, wind, 0.35 under reduce motion else 1, 1 in low power
//             else 0), (cloud drift, snow drift, exposure, 0): each drift reduced by the period
//             of the pattern it moves
//   cabin     (aurora strength, snowfall, display offset, aurora clock mod 3600),
//             (0.6 x parallax x, 0.15 x parallax y + 2.8, 0, 0.06)
//   beach     (0.4 x parallax x, 0.1 x parallax y + 1.55, display offset, 1 for rolling waves)

#include <cmath>
#include <concepts>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/NightExposure.h"
#include "core/ShaderLooks.h"
#include "core/TimeZone.h"
#include "scenes/shader/ShaderSceneRules.h"

namespace quill {

namespace CozyLibraryModel {

inline constexpr ShaderSceneClass sceneClass{"CozyLibrary"};

// "outside" at "night" keeps the evening: the sun 20 degrees below the horizon.
SkyState adjustSky(const ShaderSceneState& state, const SkyState& sky);
std::vector<float4> parameters(const ShaderSceneState& state, const ShaderView& view);

}  // namespace CozyLibraryModel

namespace TropicalBeachModel {

inline constexpr ShaderSceneClass sceneClass{"TropicalBeach", TropicalBeachLook::facing};

// Unless "sky" is "clock", the endless sunset at the scene clock.
SkyState adjustSky(const ShaderSceneState& state, const SkyState& sky);
std::vector<float4> parameters(const ShaderSceneState& state, const ShaderView& view);

}  // namespace TropicalBeachModel

// What the harbour needs of a weather look (the alpine scenes' AlpineWeatherLook has it): the
// look of a "weather" option for the given weather and month, a look moved toward another, and
// the values the shader reads.
template <class Look>
concept HarborWeatherLook = requires(const Look& look, std::string_view option,
                                     const std::optional<WeatherState>& weather) {
    { Look::forOption(option, weather, 6) } -> std::same_as<Look>;
    { look.moved(look, 0.5f) } -> std::same_as<Look>;
    { look.cloudCover } -> std::convertible_to<float>;
    { look.cloudDarkness } -> std::convertible_to<float>;
    { look.rain } -> std::convertible_to<float>;
    { look.snow } -> std::convertible_to<float>;
    { look.fog } -> std::convertible_to<float>;
    { look.wind } -> std::convertible_to<float>;
};

// The harbour's weather look and the drift of its clouds and snow. The look eases toward the
// weather's look (a time constant of 45 s) and snaps to it on the first frame, on a still frame
// and when the user picks another "weather" choice. The harbour keeps June's look all year.
// The drifts are summed in double and sent reduced by the period of the pattern each moves (the
// shader's cloud layer repeats every `cloudPeriod` of drift, its snowfall every `snowPeriod`), so
// a 32-bit float carries them as finely after weeks as in the first minute and the reduction
// never shows.
template <HarborWeatherLook Look>
class HarborCityModel {
public:
    static constexpr ShaderSceneClass sceneClass{"HarborCity", 265};
    static constexpr int month = 6;
    static constexpr double easeSeconds = 45;
    static constexpr double cloudPeriod = 32;
    static constexpr double snowPeriod = 128;

    // `initial`: the look of the fair weather in June.
    explicit HarborCityModel(Look initial) : look(std::move(initial)) {}

    // The "light" option (default "clock").
    static SkyState adjustSky(const ShaderSceneState& state, const SkyState& sky) {
        return HarborCityLook::sky(sky, state.option("light", "clock"));
    }

    // One frame of `step` seconds.
    void prepareFrame(const ShaderSceneState& state, double step) {
        const std::string choice = state.option("weather", "live");
        const Look target = Look::forOption(choice, state.weather, month);
        if (settled && step != 0 && choice == lastChoice) {
            look = look.moved(target, static_cast<float>(step / easeSeconds));
        } else {
            look = target;
            settled = true;
            lastChoice = choice;
        }
        const double wind = look.wind;
        cloudDrift += step * 0.006 * (2.0 * wind + 1.0);
        const double snowStep = step * (wind + 0.35);
        snowDrift += state.reduceMotion ? snowStep * 0.35 : snowStep;
    }

    std::vector<float4> parameters(const ShaderSceneState& state, const ShaderView& view) const {
        const SkyState& sky = state.sky;
        const auto reduced = [](double drift, double period) {
            return static_cast<float>(std::fmod(drift, period));
        };
        return {{view.parallax.x, view.parallax.y, HarborCityLook::displayOffset(view.displayIndex),
                 HarborCityLook::litFraction(sky.hour, sky.daylight())},
                {look.cloudCover, look.rain, look.snow, look.fog},
                {look.cloudDarkness, look.wind, state.reduceMotion ? 0.35f : 1.0f,
                 state.lowPower ? 1.0f : 0.0f},
                {reduced(cloudDrift, cloudPeriod), reduced(snowDrift, snowPeriod),
                 NightExposure::Curve::harborCity().value(sky.sunElevation), 0}};
    }

    Look look;              // the look drawn now
    double cloudDrift = 0;  // summed, never wrapped
    double snowDrift = 0;
    bool settled = false;    // the look has been set once
    std::string lastChoice;  // the "weather" option of the last frame
};

class NorthernLightsModel {
public:
    static constexpr ShaderSceneClass sceneClass{"NorthernLights", 355,
                                                 ShaderLayerSettings{0.5f, 0}};

    // With "sky" at "night", the night of the sky's date at its place (23:30 in `zone`, the sun
    // kept well below the horizon), made once per moment of the sky and kept; with "clock" (the
    // default) the real sky.
    SkyState adjustSky(const ShaderSceneState& state, const SkyState& sky, const TimeZone& zone);

    // The aurora runs at the "aurora" option's speed (0.3 of it under reduce motion).
    void prepareFrame(const ShaderSceneState& state, double step);

    std::vector<float4> parameters(const ShaderSceneState& state, const ShaderView& view) const;

    double auroraClock = 0;
    // The sky's moment and the night made for it.
    std::optional<std::pair<Date, SkyState>> cachedNight;
};

}  // namespace quill
