/*
 * Reads, writes and corrects the user's settings record and resolves scene option values.
 * decodeReporting() parses only the known keys and hands them to fromJson(), which fills each
 * field on its own from typed readers and keeps defaults for the rest, then applies sanitized().
 * encoded() goes the other way through toJson() and refuses text too large to read back. Option
 * values are stored flat under scene id + "." + option key, only when they differ from the
 * default.
 */
#include "core/Settings.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include <nlohmann/json.hpp>

#include "core/Json.h"

namespace quill {

using nlohmann::json;

std::string_view rawValue(Quality q) {
    switch (q) {
        case Quality::auto_: return "auto";
        case Quality::full: return "full";
        case Quality::half: return "half";
    }
    // Reached only for a value outside the enum's cases; falls back to auto.
    return "auto";
}

std::string_view title(Quality q) {
    switch (q) {
        case Quality::auto_: return "Auto";
        case Quality::full: return "Full resolution";
        case Quality::half: return "Half resolution";
    }
    return "Auto";
}

float scale(Quality q) { return q == Quality::half ? 0.5f : 1.0f; }

std::optional<Quality> qualityFromRawValue(std::string_view raw) {
    for (Quality q : allQualities) {
        if (rawValue(q) == raw) return q;
    }
    return std::nullopt;
}

std::optional<std::string> SceneOptionValues::operator[](std::string_view key) const {
    // The transparent comparator lets find() take the string_view without building a string.
    const auto it = values.find(key);
    if (it == values.end()) return std::nullopt;
    return it->second;
}

namespace {

// Per-key readers: each gives the value when the key holds one of the right type, none otherwise
// (missing, null, wrong type), so that one bad key never costs another.

std::optional<bool> readBool(const json& object, const char* key) {
    const auto it = object.find(key);
    if (it == object.end() || !it->is_boolean()) return std::nullopt;
    return it->get<bool>();
}

// Whole numbers, also when written with a fraction of zero (30.0). Values beyond what an int
// holds are pinned to its ends, which sanitising then treats like any other value out of range.
std::optional<int> readInt(const json& object, const char* key) {
    const auto it = object.find(key);
    if (it == object.end()) return std::nullopt;
    constexpr double limit = 9.2e18;  // inside the 64-bit range
    double value;
    // Unsigned is tested first because a large unsigned value read as int64 would turn negative.
    if (it->is_number_integer() && it->is_number_unsigned()) {
        value = static_cast<double>(it->get<std::uint64_t>());
    } else if (it->is_number_integer()) {
        value = static_cast<double>(it->get<std::int64_t>());
    } else if (it->is_number_float()) {
        value = it->get<double>();
        // 30.0 passes as 30; 30.5, infinity or NaN give none.
        if (!std::isfinite(value) || std::trunc(value) != value) return std::nullopt;
    } else {
        return std::nullopt;
    }
    // Beyond the limit gives none; within it, values outside int are clamped: 3e9 becomes
    // 2147483647, which sanitized() then turns into fpsCap 30.
    if (std::fabs(value) > limit) return std::nullopt;
    return static_cast<int>(std::clamp(value, static_cast<double>(std::numeric_limits<int>::min()),
                                       static_cast<double>(std::numeric_limits<int>::max())));
}

std::optional<std::string> readString(const json& object, const char* key) {
    const auto it = object.find(key);
    if (it == object.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
}

// Each entry on its own: one of the wrong type costs only itself.
std::optional<std::map<std::string, std::string>> readStringMap(const json& object,
                                                                const char* key) {
    const auto it = object.find(key);
    if (it == object.end() || !it->is_object()) return std::nullopt;
    std::map<std::string, std::string> map;
    for (const auto& [k, v] : it->items()) {
        // Non-string entries are dropped one by one; the map keeps the rest.
        if (v.is_string()) map.emplace(k, v.get<std::string>());
    }
    return map;
}

template <class T>
void assign(T& field, std::optional<T> value) {
    // None leaves the field at its default.
    if (value) field = std::move(*value);
}

}  // namespace

Expected<QuillSettings, std::string> QuillSettings::fromJson(const json& object) {
    if (!object.is_object())
        return Unexpected(std::string("the settings record is not a JSON object"));
    QuillSettings s;
    if (auto scene = readString(object, "scene")) s.scene = SceneID(std::move(*scene));
    assign(s.userPaused, readBool(object, "userPaused"));
    // An unknown quality text leaves auto in place.
    if (auto raw = readString(object, "quality")) assign(s.quality, qualityFromRawValue(*raw));
    assign(s.fpsCap, readInt(object, "fpsCap"));
    assign(s.runOnBattery, readBool(object, "runOnBattery"));
    assign(s.batterySaver, readBool(object, "batterySaver"));
    assign(s.batterySaverOnBattery, readBool(object, "batterySaverOnBattery"));
    assign(s.parallax, readBool(object, "parallax"));
    // "fishReactToPointer" is the key's older name.
    if (auto reacts = readBool(object, "pointerReacts")) {
        s.pointerReacts = *reacts;
    } else {
        assign(s.pointerReacts, readBool(object, "fishReactToPointer"));
    }
    assign(s.idleSceneEnabled, readBool(object, "idleSceneEnabled"));
    assign(s.idleMinutes, readInt(object, "idleMinutes"));
    assign(s.secondaryFullRate, readBool(object, "secondaryFullRate"));
    assign(s.shuffleDaily, readBool(object, "shuffleDaily"));
    assign(s.sceneOptions, readStringMap(object, "sceneOptions"));
    if (const auto it = object.find("place"); it != object.end()) {
        // A place that fails to decode leaves none; validity is checked later by sanitized().
        if (auto place = Place::fromJson(*it)) s.place = std::move(*place);
    }
    assign(s.useLocation, readBool(object, "useLocation"));
    return s;
}

json QuillSettings::toJson() const {
    json object = {
        {"scene", scene.rawValue},
        {"userPaused", userPaused},
        {"quality", std::string(rawValue(quality))},
        {"fpsCap", fpsCap},
        {"runOnBattery", runOnBattery},
        {"batterySaver", batterySaver},
        {"batterySaverOnBattery", batterySaverOnBattery},
        {"parallax", parallax},
        {"pointerReacts", pointerReacts},
        {"idleSceneEnabled", idleSceneEnabled},
        {"idleMinutes", idleMinutes},
        {"secondaryFullRate", secondaryFullRate},
        {"shuffleDaily", shuffleDaily},
        {"sceneOptions", json(sceneOptions)},
        {"useLocation", useLocation},
    };
    // No place writes no key, which reads back as none.
    if (place) object["place"] = place->toJson();
    return object;
}

namespace {
// Every key the record reads; other members of a stored object are passed over unread.
constexpr std::string_view storedKeys[] = {
    "scene",
    "userPaused",
    "quality",
    "fpsCap",
    "runOnBattery",
    "batterySaver",
    "batterySaverOnBattery",
    "parallax",
    "pointerReacts",
    "fishReactToPointer",
    "idleSceneEnabled",
    "idleMinutes",
    "secondaryFullRate",
    "shuffleDaily",
    "sceneOptions",
    "place",
    "useLocation",
};
}  // namespace

QuillSettings QuillSettings::decode(std::optional<std::string_view> data) {
    return decodeReporting(data).settings;
}

DecodedSettings QuillSettings::decodeReporting(std::optional<std::string_view> data) {
    // Missing or empty data is not damage: the defaults come back with no report.
    if (!data || data->empty()) return {};
    const auto members = parseJsonMembers(*data, storedKeys);
    // Unparsable text yields the defaults with the parser's error as the report.
    if (!members) return {QuillSettings(), members.error()};
    // fromJson() fails only on a non-object, and the defaults are used then; either way the result
    // is sanitised.
    DecodedSettings decoded{fromJson(members->values).value_or(QuillSettings()).sanitized(),
                            std::nullopt};
    if (!members->damage.empty()) {
        std::string damage;
        for (const std::string& line : members->damage)
            damage += (damage.empty() ? "" : "; ") + line;
        decoded.damage = std::move(damage);
    }
    return decoded;
}

Expected<std::string, std::string> QuillSettings::encoded() const {
    std::string text;
    try {
        // Catching here turns a throwing dump() into an error value.
        text = toJson().dump();
    } catch (const json::exception& e) {
        // For instance a name or a value that is not valid UTF-8.
        return Unexpected(std::string("the settings could not be written as JSON: ") + e.what());
    }
    // Text over the reader's byte limit would not read back whole, so it is refused before it can
    // replace a stored record.
    if (text.size() > JsonLimits().maxBytes) {
        return Unexpected(std::string("the settings record is too large to be read back"));
    }
    return text;
}

QuillSettings QuillSettings::sanitized() const {
    QuillSettings s = *this;
    if (s.place && !s.place->isValid()) s.place.reset();
    // E.g. a cap of 60 becomes 30.
    if (std::find(fpsChoices.begin(), fpsChoices.end(), s.fpsCap) == fpsChoices.end())
        s.fpsCap = 30;
    // 0 becomes 1 and 500 becomes 120; values need not be among idleChoices.
    s.idleMinutes = std::clamp(s.idleMinutes, 1, 120);
    return s;
}

namespace {
std::string optionKey(const SceneOption& option, const SceneID& scene) {
    // Scene "deepReef" with option key "light" gives "deepReef.light".
    return scene.rawValue + "." + option.key;
}
}  // namespace

std::string QuillSettings::option(const SceneOption& option, const SceneID& sceneID) const {
    const auto it = sceneOptions.find(optionKey(option, sceneID));
    if (it == sceneOptions.end()) return option.defaultValue;
    // A stored value that is no longer a choice yields the default through validated().
    return option.validated(it->second);
}

void QuillSettings::setOption(const SceneOption& option, const SceneID& sceneID,
                              std::string_view value) {
    const std::string key = optionKey(option, sceneID);
    std::string v = option.validated(value);
    // Erasing on default keeps sceneOptions holding only real differences, so an invalid value
    // also clears the key.
    if (v == option.defaultValue) {
        sceneOptions.erase(key);
    } else {
        sceneOptions[key] = std::move(v);
    }
}

SceneOptionValues QuillSettings::options(const SceneInfo& info) const {
    SceneOptionValues values;
    for (const SceneOption& o : info.options) {
        // Each option resolves through option(), so stale or missing values come back as defaults.
        values.values.emplace(o.key, option(o, info.id));
    }
    return values;
}

}  // namespace quill
