/*
 * Turns the scene's option strings and the live weather into a view, a rain strength and a
 * lightning permission; the three named strengths win over any weather.
 */
#include "scenes/rainywindow/RainyWindowLook.h"

#include <cmath>

namespace quill::RainyWindowLook {

RainView view(std::string_view option) {
    return option == "cafe" ? RainView::cafe : RainView::street;
}

std::string_view name(RainView view) { return view == RainView::cafe ? "cafe" : "street"; }

float intensity(std::string_view option, const std::optional<WeatherState>& weather) {
    if (option == "light") return 0.25f;
    if (option == "steady") return 0.55f;
    if (option == "heavy") return 0.95f;
    // 0.42 matches the strength RainyWindowState starts with.
    if (!weather) return 0.42f;
    switch (weather->condition) {
        case WeatherCondition::cloudy:
        case WeatherCondition::fog: return 0.38f;
        case WeatherCondition::rain:
        case WeatherCondition::thunder:
            // Precipitation 0.6 gives 0.8; from 1 up the result stays at 1.
            return std::fmin(0.5f + 0.5f * weather->precipitation, 1.0f);
        case WeatherCondition::clear:
        case WeatherCondition::partlyCloudy:
        // These conditions, and any value the switch does not list, fall through to 0.3.
        case WeatherCondition::snow: break;
    }
    return 0.3f;
}

bool lightning(std::string_view option, const std::optional<WeatherState>& weather) {
    if (option == "heavy") return true;
    // So "light" and "steady" never flash, even in a thunderstorm.
    return option == "weather" && weather && weather->condition == WeatherCondition::thunder;
}

std::string_view option(const SceneOptionValues& options, std::string_view key,
                        std::string_view fallback) {
    const auto it = options.values.find(key);
    return it == options.values.end() ? fallback : std::string_view(it->second);
}

}  // namespace quill::RainyWindowLook
