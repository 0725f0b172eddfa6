#pragma once
// The present weather as the scenes draw it, and the mapping from MET Norway symbol codes
// (such as "lightrainshowers_day") to a coarse condition and a precipitation intensity.

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "core/Date.h"
#include "core/Expected.h"

namespace quill {

enum class WeatherCondition { clear, partlyCloudy, cloudy, fog, rain, snow, thunder };

inline constexpr std::array<WeatherCondition, 7> allWeatherConditions = {
    WeatherCondition::clear,  WeatherCondition::partlyCloudy, WeatherCondition::cloudy,
    WeatherCondition::fog,    WeatherCondition::rain,         WeatherCondition::snow,
    WeatherCondition::thunder};

// The stored name, which is the case name ("partlyCloudy").
std::string_view rawValue(WeatherCondition condition);
// The condition of a stored name; none for any other text (matching is exact).
std::optional<WeatherCondition> weatherConditionFromRaw(std::string_view raw);
// The display name ("Partly cloudy", "Thunderstorm").
std::string_view title(WeatherCondition condition);
// Rain, snow and thunder.
bool isPrecipitation(WeatherCondition condition);

struct WeatherState {
    WeatherCondition condition = WeatherCondition::partlyCloudy;
    float precipitation = 0;  // 0...1, 0 when nothing falls
    float cloudCover = 0;     // 0...1
    float fog = 0;            // 0...1
    float windSpeed = 0;      // metres per second
    float windFrom = 0;       // degrees clockwise from north, where the wind blows from
    float temperature = 0;    // degrees Celsius
    std::string symbol;       // the symbol code it was made from, variant suffix included
    Date time;                // the forecast step's time

    // Fair weather, drawn while no forecast is known.
    static const WeatherState& pleasant();
    // A typical state for a condition (fixed weather choices and the developer override).
    static WeatherState fixed(WeatherCondition condition);

    // One line such as "Light rain, 9 °C". A temperature that is not a finite number is left out.
    std::string summary() const;

    // An object with the nine field names as keys; "time" in seconds since 2001-01-01.
    nlohmann::json toJson() const;
    // Every key is required; a number that is not finite as a 32-bit float, an unknown condition
    // or a value of the wrong type fails with a reason.
    static Expected<WeatherState, std::string> fromJson(const nlohmann::json& json);

    friend bool operator==(const WeatherState&, const WeatherState&) = default;
};

namespace WeatherSymbols {

struct Reading {
    WeatherCondition condition;
    float intensity;  // 0 when nothing falls; 0.3 light, 0.6 moderate, 0.9 heavy
    friend bool operator==(const Reading&, const Reading&) = default;
};

// The code without one variant suffix ("_day", "_night" or "_polartwilight").
std::string_view base(std::string_view symbolCode);

// The condition and intensity of a symbol code; sleet counts as snow at 0.5 °C and below.
// Unknown codes give partly cloudy with nothing falling.
Reading condition(std::string_view symbolCode, float temperature);

}  // namespace WeatherSymbols

}  // namespace quill
