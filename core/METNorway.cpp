/*
 * Turns a forecast answer into one WeatherState, builds the request URL and User-Agent, saves and
 * restores fetch bookkeeping, and decides when to ask again. parse runs parseJson, then readSteps,
 * which checks every time-series item in full and rejects the document if any is malformed, then
 * maps the latest begun step onto the state with fixed defaults for missing fields. CacheState
 * stores dates as seconds since the Date reference, and FetchPolicy reads those dates and the
 * cached place.
 */
#include "core/METNorway.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <vector>

#include "core/DateFormats.h"
#include "core/Json.h"

namespace quill::METNorway {

namespace {

using nlohmann::json;

// A member that may be missing or null: nullptr then.
const json* optionalMember(const json& object, const char* key) {
    // Absent and JSON null are treated alike, so a null field reads as missing.
    auto it = object.find(key);
    if (it == object.end() || it->is_null()) return nullptr;
    return &*it;
}

// A member that must be present as an object.
const json* requiredObject(const json& object, const char* key) {
    // A present member of another type also yields nullptr; callers then reject the whole item or
    // document.
    auto it = object.find(key);
    if (it == object.end() || !it->is_object()) return nullptr;
    return &*it;
}

// Reads an optional number into `out`; false when the member has the wrong type. A number that
// does not fit a 32-bit float is left out, as if the answer had not sent it.
bool optionalNumber(const json& object, const char* key, std::optional<double>& out) {
    const json* value = optionalMember(object, key);
    if (!value) return true;
    if (!value->is_number()) return false;
    double d = value->get<double>();
    // The cast tests the float range: 1e39 is finite as a double but infinite as a float, so it is
    // skipped.
    if (std::isfinite(static_cast<float>(d))) out = d;
    return true;
}

struct Period {
    std::optional<std::string> symbol;
    std::optional<double> precipitationAmount;
};

struct Step {
    Date time;
    std::optional<double> airTemperature, cloudAreaFraction, fogAreaFraction, windSpeed,
        windFromDirection;
    std::optional<Period> next1Hours, next6Hours;
};

// An optional period; false when it is present but not of the expected shape.
bool readPeriod(const json& data, const char* key, std::optional<Period>& out) {
    const json* value = optionalMember(data, key);
    if (!value) return true;
    if (!value->is_object()) return false;
    Period period;
    // A summary, once present, must carry a text symbol_code; a missing summary just leaves the
    // symbol empty.
    if (const json* summary = optionalMember(*value, "summary")) {
        if (!summary->is_object()) return false;
        auto code = summary->find("symbol_code");
        if (code == summary->end() || !code->is_string()) return false;
        period.symbol = code->get<std::string>();
    }
    if (const json* details = optionalMember(*value, "details")) {
        if (!details->is_object()) return false;
        if (!optionalNumber(*details, "precipitation_amount", period.precipitationAmount)) {
            return false;
        }
    }
    out = std::move(period);
    return true;
}

std::optional<Step> readStep(const json& item) {
    if (!item.is_object()) return std::nullopt;
    auto time = item.find("time");
    if (time == item.end() || !time->is_string()) return std::nullopt;
    auto parsedTime = parseISO8601(time->get_ref<const std::string&>());
    if (!parsedTime) return std::nullopt;
    const json* data = requiredObject(item, "data");
    if (!data) return std::nullopt;
    const json* instant = requiredObject(*data, "instant");
    if (!instant) return std::nullopt;
    const json* details = requiredObject(*instant, "details");
    if (!details) return std::nullopt;

    Step step;
    step.time = *parsedTime;
    // The checks short-circuit: the first member of the wrong type ends the item as unreadable.
    if (!optionalNumber(*details, "air_temperature", step.airTemperature) ||
        !optionalNumber(*details, "cloud_area_fraction", step.cloudAreaFraction) ||
        !optionalNumber(*details, "fog_area_fraction", step.fogAreaFraction) ||
        !optionalNumber(*details, "wind_speed", step.windSpeed) ||
        !optionalNumber(*details, "wind_from_direction", step.windFromDirection) ||
        !readPeriod(*data, "next_1_hours", step.next1Hours) ||
        !readPeriod(*data, "next_6_hours", step.next6Hours)) {
        return std::nullopt;
    }
    return step;
}

// Every step of the document, each checked in full; none when the document is not of the
// expected shape.
std::optional<std::vector<Step>> readSteps(const json& document) {
    if (!document.is_object()) return std::nullopt;
    const json* properties = requiredObject(document, "properties");
    if (!properties) return std::nullopt;
    auto series = properties->find("timeseries");
    if (series == properties->end() || !series->is_array()) return std::nullopt;
    const auto& items = series->get_ref<const json::array_t&>();
    std::vector<Step> steps;
    steps.reserve(items.size());
    for (const json& item : items) {
        auto step = readStep(item);
        // One unreadable item fails the series as a whole; no partial list is returned.
        if (!step) return std::nullopt;
        steps.push_back(std::move(*step));
    }
    return steps;
}

float clamp01(float v) { return std::min(std::max(v, 0.0f), 1.0f); }

}  // namespace

// Accepts only bytes 0x20 to 0x7E, whatever the signedness of char; empty text passes.
bool isHeaderSafe(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return c >= 0x20 && c < 0x7f; });
}

nlohmann::json CacheState::toJson() const {
    json object = json::object();
    if (place) object["place"] = place->toJson();
    if (lastAttempt) object["lastAttempt"] = lastAttempt->secondsSinceReference();
    if (lastSuccess) object["lastSuccess"] = lastSuccess->secondsSinceReference();
    if (expires) object["expires"] = expires->secondsSinceReference();
    // A value with bytes outside the printable range is left out rather than written.
    if (lastModified && isHeaderSafe(*lastModified)) object["lastModified"] = *lastModified;
    return object;
}

Expected<CacheState, std::string> CacheState::fromJson(const nlohmann::json& object) {
    if (!object.is_object()) return Unexpected(std::string("the cache state is not an object"));
    CacheState state;
    // A malformed place fails the whole state, while one with non-finite coordinates is merely
    // dropped.
    if (const json* place = optionalMember(object, "place")) {
        auto parsed = Place::fromJson(*place);
        if (!parsed) return Unexpected(parsed.error());
        if (std::isfinite(parsed->latitude) && std::isfinite(parsed->longitude)) {
            state.place = std::move(*parsed);
        }
    }
    // Pointers to members let one loop read the three dates with the same checks.
    struct DateField {
        const char* key;
        std::optional<Date> CacheState::*member;
    };
    static constexpr DateField dateFields[] = {{"lastAttempt", &CacheState::lastAttempt},
                                               {"lastSuccess", &CacheState::lastSuccess},
                                               {"expires", &CacheState::expires}};
    for (const DateField& f : dateFields) {
        const json* value = optionalMember(object, f.key);
        if (!value) continue;
        if (!value->is_number()) {
            return Unexpected(std::string("\"") + f.key + "\" is not a number");
        }
        double seconds = value->get<double>();
        // Non-finite seconds leave the date empty instead of failing the state.
        if (std::isfinite(seconds)) state.*f.member = Date::fromReferenceSeconds(seconds);
    }
    if (const json* value = optionalMember(object, "lastModified")) {
        if (!value->is_string()) return Unexpected(std::string("\"lastModified\" is not a text"));
        const auto& text = value->get_ref<const std::string&>();
        // Text outside the printable range is dropped, not treated as an error, matching toJson.
        if (isHeaderSafe(text)) state.lastModified = text;
    }
    return state;
}

std::string endpoint(std::string_view host) {
    return "https://" + std::string(host) + std::string(endpointPath);
}

std::string coordinateText(double value) {
    // Truncates toward zero at four decimals: 59.91397 gives 599139.7, then 599139, then 59.9139;
    // -0.00004 truncates to -0, which the next line makes 0.
    double t = std::trunc(value * 10000) / 10000;
    if (t == 0) t = 0;  // no "-0" for a coordinate just south of the equator or west of Greenwich
    char buffer[512];   // wide enough for any double in fixed notation
    auto result = std::to_chars(buffer, buffer + sizeof buffer, t, std::chars_format::fixed, 4);
    std::string s(buffer, result.ptr);
    // Trailing zeros go: 10.5 prints as "10.5000" and becomes "10.5", while 10 prints as "10.0000"
    // and becomes "10".
    if (s.find('.') != std::string::npos) {
        while (s.ends_with('0')) s.pop_back();
        if (s.ends_with('.')) s.pop_back();
    }
    return s;
}

std::string url(const Place& place, std::string_view host) {
    return endpoint(host) + "?lat=" + coordinateText(place.latitude) +
           "&lon=" + coordinateText(place.longitude);
}

std::string userAgent(std::string_view app, std::string_view version, std::string_view contactURL) {
    // Builds "app/version (+contact)" from the three parts as given, without checking them.
    return std::string(app) + "/" + std::string(version) + " (+" + std::string(contactURL) + ")";
}

Expected<WeatherState, ParseError> parse(std::string_view data, Date now) {
    auto document = parseJson(data);
    // Malformed JSON and a wrong shape both map to invalid; only a well-formed but empty time
    // series gives empty.
    if (!document) return Unexpected(ParseError::invalid);
    auto steps = readSteps(*document);
    if (!steps) return Unexpected(ParseError::invalid);
    if (steps->empty()) return Unexpected(ParseError::empty);

    // The latest step that has begun; the first one when all lie ahead.
    const Step* step = &steps->front();
    // Scans from the end, so with items in ascending time the first hit is the latest begun: steps
    // at 12:00 and 13:00 with now 13:30 pick 13:00; with now 11:00, 12:00 stays.
    for (auto it = steps->rbegin(); it != steps->rend(); ++it) {
        if (it->time <= now) {
            step = &*it;
            break;
        }
    }

    // A missing air temperature is taken as 10, and that value also feeds the symbol lookup below.
    float temperature = step->airTemperature ? static_cast<float>(*step->airTemperature) : 10.0f;
    bool hourly = step->next1Hours.has_value();
    // Prefers the one-hour period; a six-hour amount is divided by 6 below.
    const Period* period = hourly             ? &*step->next1Hours
                           : step->next6Hours ? &*step->next6Hours
                                              : nullptr;
    std::string symbol = period && period->symbol ? *period->symbol : "partlycloudy_day";
    auto [condition, intensity] = WeatherSymbols::condition(symbol, temperature);
    bool falling = isPrecipitation(condition);

    // Example: an hourly 2 mm gives 0.5, which intensity 0.5 (times 0.6 is 0.3) does not raise; a
    // six-hour 3 mm gives 0.5 an hour, then 0.125, lifted to the 0.15 floor.
    float precipitation = intensity;
    if (period && period->precipitationAmount && falling) {
        double amount = *period->precipitationAmount;
        double perHour = hourly ? amount : amount / 6;
        precipitation = static_cast<float>(std::min(perHour * 0.25, 1.0));
        precipitation = std::max(precipitation, intensity * 0.6f);
        precipitation = std::max(precipitation, 0.15f);
        precipitation = std::min(precipitation, 1.0f);
    }

    // cloud_area_fraction is a percentage, 75 becoming 0.75; absent, it is 0.5, and falling
    // weather lifts it to at least 0.85.
    float cloudCover =
        step->cloudAreaFraction ? static_cast<float>(*step->cloudAreaFraction / 100) : 0.5f;
    if (falling) cloudCover = std::max(cloudCover, 0.85f);
    float fog = step->fogAreaFraction ? static_cast<float>(*step->fogAreaFraction / 100) : 0.0f;
    // A fog condition lifts fog to at least 0.8 whatever fog_area_fraction said.
    if (condition == WeatherCondition::fog) fog = std::max(fog, 0.8f);

    WeatherState state;
    state.condition = condition;
    // Precipitation is zero whenever the condition is not falling, even if the symbol gave an
    // intensity.
    state.precipitation = falling ? precipitation : 0.0f;
    state.cloudCover = clamp01(cloudCover);
    state.fog = clamp01(fog);
    state.windSpeed = step->windSpeed ? static_cast<float>(*step->windSpeed) : 2.0f;
    state.windFrom =
        step->windFromDirection ? static_cast<float>(*step->windFromDirection) : 250.0f;
    state.temperature = temperature;
    state.symbol = std::move(symbol);
    state.time = step->time;
    return state;
}

std::optional<Date> httpDate(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    return parseHTTPDate(*text);
}

namespace FetchPolicy {

namespace {
bool holdsPlace(const CacheState& cache, const Place& place) {
    return cache.place && *cache.place == place;
}
}  // namespace

// A missing, non-finite or invalid place never fetches; no recorded attempt fetches at once. The
// cached place waits for minInterval and expiry, a new place only for newPlaceInterval.
bool shouldFetch(Date now, const std::optional<Place>& place, const CacheState& cache) {
    if (!place || !std::isfinite(place->latitude) || !std::isfinite(place->longitude) ||
        !place->isValid()) {
        return false;
    }
    if (!cache.lastAttempt) return true;
    double elapsed = now.timeIntervalSince(*cache.lastAttempt);
    if (elapsed < 0) return true;  // an attempt "in the future": the clock was set back
    if (holdsPlace(cache, *place)) {
        if (elapsed < minInterval) return false;
        return !cache.expires || now >= *cache.expires;
    }
    return elapsed >= newPlaceInterval;
}

// Gives now when nothing was attempted, else lastAttempt plus the interval for same or new place,
// moved to a later expiry for the same place, and never earlier than now.
std::optional<Date> nextFetch(Date now, const std::optional<Place>& place,
                              const CacheState& cache) {
    if (!place) return std::nullopt;
    if (!cache.lastAttempt) return now;
    bool same = holdsPlace(cache, *place);
    Date due = cache.lastAttempt->addingTimeInterval(same ? minInterval : newPlaceInterval);
    if (same && cache.expires && *cache.expires > due) due = *cache.expires;
    return std::max(due, now);
}

}  // namespace FetchPolicy

}  // namespace quill::METNorway
