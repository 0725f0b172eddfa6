/*
 * Converts scene ids to and from JSON and derives facts of an entry: option validation, predicted
 * frame cost and heaviness.
 */
#include "core/SceneInfo.h"

#include <nlohmann/json.hpp>

#include "core/AutoQuality.h"

namespace quill {

nlohmann::json SceneID::toJson() const { return rawValue; }

Expected<SceneID, std::string> SceneID::fromJson(const nlohmann::json& json) {
    // Reports a non-string as an error value, where from_json below throws instead.
    if (!json.is_string()) return Unexpected(std::string("a scene id must be a string"));
    return SceneID(json.get<std::string>());
}

void to_json(nlohmann::json& json, const SceneID& id) { json = id.rawValue; }

void from_json(const nlohmann::json& json, SceneID& id) {
    id.rawValue = json.get<std::string>();  // throws type_error for anything but a string
}

std::string SceneOption::validated(std::optional<std::string_view> value) const {
    if (value) {
        for (const Choice& choice : choices) {
            if (choice.value == *value) return choice.value;
        }
    }
    return defaultValue;
}

double SceneCost::milliseconds(std::int64_t pixels) const {
    // E.g. 2 ms fixed and 1.5 ms per megapixel at 1920 x 1080 (2,073,600 pixels) gives about 5.11
    // ms.
    return fixedMs + msPerMegapixel * static_cast<double>(pixels) / 1000000.0;
}

std::optional<SceneOption> SceneInfo::option(std::string_view key) const {
    for (const SceneOption& o : options) {
        if (o.key == key) return o;
    }
    return std::nullopt;
}

bool SceneInfo::isHeavy() const {
    // The prediction of automatic quality for a 1920 x 1080 display at 30 frames a second.
    return heavy ||
           AutoQuality::predictedPercent(cost, 1920 * 1080, 30) > AutoQuality::budgetPercent;
}

}  // namespace quill
