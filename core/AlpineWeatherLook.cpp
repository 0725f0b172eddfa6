/*
 * Turns a weather state and a calendar month into the mountain scenes' look. from() starts from
 * the month's seasonal snow line and the raw fog and wind, then lets the weather condition
 * override cloud cover, cloud darkness, precipitation and, for rain, thunder and snow, the snow
 * line. forOption() chooses between a named fixed weather and the live weather before calling
 * from(). moved() eases one look toward another field by field.
 */
#include "core/AlpineWeatherLook.h"

#include <algorithm>
#include <cmath>

#include "core/Math.h"

namespace quill {

float AlpineWeatherLook::seasonalSnowLine(int month) {
    const float m = static_cast<float>(std::clamp(month, 1, 12));
    // A cosine over the year that peaks between July and August. Example: April gives 0.5 −
    // 0.5·cos(2π·2.5/12) ≈ 0.371, so 700 + 1500·0.371 ≈ 1256 m.
    return 700 + 1500 * (0.5f - 0.5f * std::cos(2 * floatPi * (m - 1.5f) / 12));
}

AlpineWeatherLook AlpineWeatherLook::from(const WeatherState& weather, int month) {
    const float seasonal = seasonalSnowLine(month);
    const float cc = weather.cloudCover, fog = weather.fog, precipitation = weather.precipitation;
    // Rain falls as snow higher up: the line sinks toward 900 m as it gets colder.
    const float rainSnowLine = min(900 + 120 * max(weather.temperature, 0.0f), seasonal);

    AlpineWeatherLook look;
    look.wind = min(weather.windSpeed / 12, 1.0f);
    look.windFrom = weather.windFrom;
    look.snowLine = seasonal;
    look.fog = fog;
    // Fields a case does not set keep the defaults of a fresh look: rain, snow, wetness and
    // lightning stay 0 outside their own conditions.
    switch (weather.condition) {
        case WeatherCondition::clear:
            look.cloudCover = min(cc, 0.12f);
            look.cloudDarkness = 0.2f;
            break;
        case WeatherCondition::partlyCloudy:
            // Forces a visibly partial sky: a cover of 0.1 reads 0.25, and 0.9 reads 0.6.
            look.cloudCover = clamp(cc, 0.25f, 0.6f);
            look.cloudDarkness = 0.2f;
            break;
        case WeatherCondition::cloudy:
            look.cloudCover = max(cc, 0.85f);
            look.cloudDarkness = 0.45f;
            break;
        case WeatherCondition::fog:
            look.cloudCover = max(cc, 0.6f);
            look.cloudDarkness = 0.35f;
            look.fog = max(fog, 0.8f);
            break;
        case WeatherCondition::rain:
        case WeatherCondition::thunder:
            look.cloudCover = 1;
            // Darkness runs from 0.55 with no precipitation to 0.9 at full precipitation.
            look.cloudDarkness = 0.55f + 0.35f * precipitation;
            look.rain = max(precipitation, 0.2f);
            look.fog = max(fog, 0.25f);
            look.snowLine = rainSnowLine;
            look.wetness = 1;
            look.lightning = weather.condition == WeatherCondition::thunder ? 1 : 0;
            break;
        case WeatherCondition::snow:
            look.cloudCover = 1;
            look.cloudDarkness = 0.4f;
            look.snow = max(precipitation, 0.2f);
            look.fog = max(fog, 0.2f);
            // At 1 °C or colder, snow whitens the ground all the way down. Otherwise the line
            // drops to 500 m at most.
            look.snowLine = weather.temperature <= 1 ? 0 : min(seasonal, 500.0f);
            break;
    }
    return look;
}

AlpineWeatherLook AlpineWeatherLook::forOption(std::string_view option,
                                               const std::optional<WeatherState>& weather,
                                               int month) {
    // Any option other than "live" that names a condition gives that fixed weather. Unknown names
    // fall through to the live weather, like "live" itself.
    if (option != "live") {
        if (const auto condition = weatherConditionFromRaw(option))
            return from(WeatherState::fixed(*condition), month);
    }
    return from(weather ? *weather : WeatherState::pleasant(), month);
}

AlpineWeatherLook AlpineWeatherLook::moved(const AlpineWeatherLook& target, float amount) const {
    const float t = saturate(amount);
    // The short way round, however many turns the two directions are apart (exactly 180 stays).
    float d = std::fmod(target.windFrom - windFrom, 360.0f);
    if (d > 180) d -= 360;
    else if (d < -180) d += 360;

    AlpineWeatherLook r;
    r.cloudCover = mix(cloudCover, target.cloudCover, t);
    r.cloudDarkness = mix(cloudDarkness, target.cloudDarkness, t);
    r.rain = mix(rain, target.rain, t);
    r.snow = mix(snow, target.snow, t);
    r.fog = mix(fog, target.fog, t);
    r.wind = mix(wind, target.wind, t);
    r.windFrom = windFrom + d * t;
    r.snowLine = mix(snowLine, target.snowLine, t);
    r.wetness = mix(wetness, target.wetness, t);
    r.lightning = mix(lightning, target.lightning, t);
    return r;
}

}  // namespace quill
