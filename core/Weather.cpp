/*
 * Maps each weather condition to a stored name and a title through one table indexed by the enum's
 * value. It also builds preset states, one-line summaries and JSON for WeatherState, and reads
 * weather symbol codes into a condition with an intensity. fixed starts from pleasant and
 * overrides fields per condition. fromJson checks keys in a fixed order and stops at the first bad
 * one. The symbol reader strips one variant suffix, then tests substrings in a priority order that
 * decides mixed codes.
 */
#include "core/Weather.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include <nlohmann/json.hpp>

namespace quill {

namespace {

struct ConditionInfo {
    std::string_view raw;
    std::string_view title;
};

// The rows must stay in WeatherCondition's declaration order, because info reads this table at the
// enum's numeric value.
constexpr std::array<ConditionInfo, 7> conditions = {{
    {"clear", "Clear"},
    {"partlyCloudy", "Partly cloudy"},
    {"cloudy", "Cloudy"},
    {"fog", "Fog"},
    {"rain", "Rain"},
    {"snow", "Snow"},
    {"thunder", "Thunderstorm"},
}};

const ConditionInfo& info(WeatherCondition c) { return conditions[static_cast<std::size_t>(c)]; }

bool contains(std::string_view s, std::string_view part) {
    return s.find(part) != std::string_view::npos;
}

// The rounded temperature as a decimal integer, whatever its size ("-3", never "-0").
std::string roundedDegrees(float temperature) {
    // std::round rounds halves away from zero: 2.5 gives 3, -2.5 gives -3, and -0.4 gives -0.
    double rounded = std::round(static_cast<double>(temperature));  // halves away from zero
    // -0.0 compares equal to 0, so this assignment replaces it with +0 and to_chars writes "0".
    if (rounded == 0) rounded = 0;                                  // drops the sign of -0
    // Fixed notation with no decimals needs at most 39 digits and a sign for any finite float,
    // since the largest is about 3.4e38.
    char buffer[64];
    auto result =
        std::to_chars(buffer, buffer + sizeof buffer, rounded, std::chars_format::fixed, 0);
    return std::string(buffer, result.ptr);
}

// The value is read as a double and narrowed. A double such as 1e39 is finite but becomes infinity
// as a float, so the isfinite check below rejects it as out of range.
Expected<float, std::string> finiteFloat(const nlohmann::json& json, const char* key) {
    auto it = json.find(key);
    if (it == json.end() || !it->is_number()) {
        return Unexpected(std::string("\"") + key + "\" is missing or not a number");
    }
    auto value = static_cast<float>(it->get<double>());
    if (!std::isfinite(value)) return Unexpected(std::string("\"") + key + "\" is out of range");
    return value;
}

}  // namespace

std::string_view rawValue(WeatherCondition condition) { return info(condition).raw; }

std::optional<WeatherCondition> weatherConditionFromRaw(std::string_view raw) {
    // A linear, exact and case-sensitive search over the seven conditions.
    for (WeatherCondition c : allWeatherConditions) {
        if (rawValue(c) == raw) return c;
    }
    return std::nullopt;
}

std::string_view title(WeatherCondition condition) { return info(condition).title; }

bool isPrecipitation(WeatherCondition condition) {
    return condition == WeatherCondition::rain || condition == WeatherCondition::snow ||
           condition == WeatherCondition::thunder;
}

// Built once, on the first call. Its time is Date{0}, zero seconds from the date's reference.
const WeatherState& WeatherState::pleasant() {
    static const WeatherState state{
        WeatherCondition::partlyCloudy, 0, 0.3f, 0, 2.5f, 250, 14, "fair_day", Date{0}};
    return state;
}

WeatherState WeatherState::fixed(WeatherCondition condition) {
    // Any field a case does not set keeps pleasant's value. Partly cloudy changes only the symbol,
    // and fog keeps 0 precipitation and 14 degrees.
    WeatherState s = pleasant();
    s.condition = condition;
    switch (condition) {
        case WeatherCondition::clear:
            s.cloudCover = 0.05f;
            s.symbol = "clearsky_day";
            break;
        case WeatherCondition::partlyCloudy: s.symbol = "fair_day"; break;
        case WeatherCondition::cloudy:
            s.cloudCover = 0.92f;
            s.windSpeed = 4;
            s.symbol = "cloudy";
            break;
        case WeatherCondition::fog:
            s.cloudCover = 0.7f;
            s.fog = 0.85f;
            s.windSpeed = 0.8f;
            s.symbol = "fog";
            break;
        case WeatherCondition::rain:
            s.precipitation = 0.6f;
            s.cloudCover = 1.0f;
            s.windSpeed = 5;
            s.temperature = 9;
            s.symbol = "rain";
            break;
        case WeatherCondition::snow:
            s.precipitation = 0.55f;
            s.cloudCover = 1.0f;
            s.windSpeed = 2;
            s.temperature = -3;
            s.symbol = "snow";
            break;
        case WeatherCondition::thunder:
            s.precipitation = 0.95f;
            s.cloudCover = 1.0f;
            s.windSpeed = 8;
            s.temperature = 18;
            s.symbol = "heavyrainandthunder";
            break;
    }
    return s;
}

std::string WeatherState::summary() const {
    std::string_view prefix;
    // Only rain and snow get an intensity word; thunder ignores precipitation. Amounts from 0.4 to
    // 0.8 inclusive get no prefix.
    if (condition == WeatherCondition::rain || condition == WeatherCondition::snow) {
        if (precipitation < 0.4f) {
            prefix = "Light ";
        } else if (precipitation > 0.8f) {
            prefix = "Heavy ";
        }
    }
    std::string text(prefix);
    std::string_view name = title(condition);
    if (prefix.empty()) {
        text += name;
    } else {
        // After a prefix the title is lowercased letter by letter. Rain at 0.3 and 9.4 degrees
        // gives "Light rain, 9 °C".
        for (char c : name) text += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    }
    if (std::isfinite(temperature)) {
        text += ", " + roundedDegrees(temperature) + " \u00B0C";
    }
    return text;
}

nlohmann::json WeatherState::toJson() const {
    return nlohmann::json{
        {"condition", rawValue(condition)},
        {"precipitation", precipitation},
        {"cloudCover", cloudCover},
        {"fog", fog},
        {"windSpeed", windSpeed},
        {"windFrom", windFrom},
        {"temperature", temperature},
        {"symbol", symbol},
        {"time", time.secondsSinceReference()},
    };
}

// Keys not named here are ignored. Checks run in order (condition, the six floats, symbol, time),
// and the first failure's reason is returned.
Expected<WeatherState, std::string> WeatherState::fromJson(const nlohmann::json& json) {
    if (!json.is_object()) return Unexpected(std::string("weather is not an object"));
    WeatherState s;
    auto condition = json.find("condition");
    if (condition == json.end() || !condition->is_string()) {
        return Unexpected(std::string("\"condition\" is missing or not a text"));
    }
    auto parsed = weatherConditionFromRaw(condition->get_ref<const std::string&>());
    if (!parsed) return Unexpected(std::string("\"condition\" is not a known condition"));
    s.condition = *parsed;

    // Member pointers let one loop read and validate all six float fields.
    struct Field {
        const char* key;
        float WeatherState::*member;
    };
    static constexpr Field floatFields[] = {
        {"precipitation", &WeatherState::precipitation},
        {"cloudCover", &WeatherState::cloudCover},
        {"fog", &WeatherState::fog},
        {"windSpeed", &WeatherState::windSpeed},
        {"windFrom", &WeatherState::windFrom},
        {"temperature", &WeatherState::temperature},
    };
    for (const Field& f : floatFields) {
        auto value = finiteFloat(json, f.key);
        if (!value) return Unexpected(value.error());
        s.*f.member = *value;
    }

    auto symbol = json.find("symbol");
    if (symbol == json.end() || !symbol->is_string()) {
        return Unexpected(std::string("\"symbol\" is missing or not a text"));
    }
    s.symbol = symbol->get<std::string>();

    auto time = json.find("time");
    if (time == json.end() || !time->is_number() || !std::isfinite(time->get<double>())) {
        return Unexpected(std::string("\"time\" is missing or not a finite number"));
    }
    s.time = Date::fromReferenceSeconds(time->get<double>());
    return s;
}

namespace WeatherSymbols {

// At most one suffix is removed, and only at the end: "rain_day" gives "rain".
std::string_view base(std::string_view code) {
    for (std::string_view suffix : {"_day", "_night", "_polartwilight"}) {
        if (code.ends_with(suffix)) return code.substr(0, code.size() - suffix.size());
    }
    return code;
}

Reading condition(std::string_view code, float temperature) {
    std::string_view s = base(code);
    // The intensity comes from the prefix after the suffix is stripped.
    // "heavyrainandthunder_night" has the base "heavyrainandthunder", which gives 0.9.
    float intensity = s.starts_with("light") ? 0.3f : s.starts_with("heavy") ? 0.9f : 0.6f;

    // Order decides mixed codes: a code with both thunder and snow counts as snow. Thunder
    // otherwise gets at least 0.7, so "lightrainandthunder" gives 0.7, not 0.3.
    if (contains(s, "thunder")) {
        if (contains(s, "snow")) return {WeatherCondition::snow, intensity};
        return {WeatherCondition::thunder, std::max(intensity, 0.7f)};
    }
    if (contains(s, "snow")) return {WeatherCondition::snow, intensity};
    // Sleet at exactly 0.5 degrees counts as snow, and at 0.6 as rain.
    if (contains(s, "sleet")) {
        return {temperature <= 0.5f ? WeatherCondition::snow : WeatherCondition::rain, intensity};
    }
    if (contains(s, "rain")) return {WeatherCondition::rain, intensity};

    // These names need an exact match after the suffix is stripped. Anything unmatched falls
    // through to partly cloudy with intensity 0.
    if (s == "fog") return {WeatherCondition::fog, 0};
    if (s == "cloudy") return {WeatherCondition::cloudy, 0};
    if (s == "clearsky") return {WeatherCondition::clear, 0};
    return {WeatherCondition::partlyCloudy, 0};  // "partlycloudy", "fair" and anything unknown
}

}  // namespace WeatherSymbols

}  // namespace quill
