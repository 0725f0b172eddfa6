#pragma once
// AlpineWeatherLook: what the weather looks like in the mountain scenes (cloud cover and darkness,
// rain, snow, fog, wind, snow line, wet ground, lightning), made from a weather state and the
// month, and eased from one weather to the next. The Alpine Lake and Harbor City scenes share it.

#include <optional>
#include <string_view>

#include "core/Weather.h"

namespace quill {

struct AlpineWeatherLook {
    float cloudCover = 0;     // fraction of the sky under cloud, 0...1
    float cloudDarkness = 0;  // how dark the cloud base is, 0.2...0.9
    float rain = 0;           // 0, or 0.2 and more
    float snow = 0;           // 0, or 0.2 and more
    float fog = 0;            // 0...1
    float wind = 0;           // wind speed / 12 m/s, at most 1
    float windFrom = 0;       // degrees; eased looks may leave 0...360
    float snowLine = 0;       // metres above which the ground is white, 0...2200
    float wetness = 0;        // 0 or 1
    float lightning = 0;      // 0 or 1

    // The snow line of a calendar month when no weather lowers it: lowest in January and
    // February (about 726 m), highest in July and August (about 2174 m). Months outside 1...12
    // count as the nearest of them.
    static float seasonalSnowLine(int month);

    // The look of a weather state in a calendar month (clamped like the snow line's).
    static AlpineWeatherLook from(const WeatherState& weather, int month);

    // The look a scene's weather option asks for: a weather condition's name ("clear", "rain",
    // ...) gives that condition's fixed weather; anything else ("live") the given weather, or the
    // fair weather when none is known.
    static AlpineWeatherLook forOption(std::string_view option,
                                       const std::optional<WeatherState>& weather, int month);

    // This look moved toward `target` by `amount` (clamped to 0...1) in every field. The wind
    // direction turns the short way round and is not wrapped back into 0...360 (it may read 365).
    AlpineWeatherLook moved(const AlpineWeatherLook& target, float amount) const;

    friend constexpr bool operator==(const AlpineWeatherLook&, const AlpineWeatherLook&) = default;
};

}  // namespace quill
