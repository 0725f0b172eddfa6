#pragma once
// How hard it rains on the café window, whether lightning may flash, and which side of the
// window the user looks from, from the scene's options and the live weather.

#include <optional>
#include <string_view>

#include "core/Settings.h"
#include "core/Weather.h"

namespace quill {

// Which way the window is seen: from inside the café out to the street, or into the café.
enum class RainView { street, cafe };

namespace RainyWindowLook {

// The option value of a view: "cafe" for the café, any other text the street (the default).
RainView view(std::string_view option);
// "street" or "cafe": the name the light layouts and their buffers go by.
std::string_view name(RainView view);

// Rain strength for the "rain" option: "light" 0.25, "steady" 0.55, "heavy" 0.95; any other
// value follows the weather: 0.42 without weather, 0.38 when cloudy or foggy, 0.5 + 0.5 x
// precipitation (at most 1) in rain or thunder, 0.3 otherwise (a light rain still falls).
float intensity(std::string_view option, const std::optional<WeatherState>& weather);

// Whether lightning may flash: always for "heavy", for "weather" only in a thunderstorm.
bool lightning(std::string_view option, const std::optional<WeatherState>& weather);

// The value of option `key`, or `fallback` when the options do not hold it.
std::string_view option(const SceneOptionValues& options, std::string_view key,
                        std::string_view fallback);

}  // namespace RainyWindowLook

}  // namespace quill
