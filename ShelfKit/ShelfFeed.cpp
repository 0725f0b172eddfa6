/*
 * Turns a feed back into the feed's JSON format through nlohmann::json. The six required entry
 * fields are always written. bundleId and localized are written only when set, and inside each
 * translation only the texts present.
 */
#include "ShelfKit/ShelfFeed.h"

#include <nlohmann/json.hpp>

namespace quill {

std::string ShelfFeed::toJson() const {
    using nlohmann::json;
    json apps_ = json::array();
    for (const ShelfEntry& e : apps) {
        json entry = {{"id", e.id},         {"name", e.name}, {"detail", e.detail},
                      {"symbol", e.symbol}, {"tint", e.tint}, {"url", e.url}};
        if (e.bundleId) entry["bundleId"] = *e.bundleId;
        if (e.localized) {
            json localized = json::object();
            for (const auto& [code, texts] : *e.localized) {
                json t = json::object();
                if (texts.name) t["name"] = *texts.name;
                if (texts.detail) t["detail"] = *texts.detail;
                // A translation with neither text still appears, as an empty object under its
                // language code.
                localized[code] = std::move(t);
            }
            entry["localized"] = std::move(localized);
        }
        apps_.push_back(std::move(entry));
    }
    // dump() without an indent gives compact JSON, and nlohmann's default object type orders keys
    // alphabetically.
    return json{{"schema", schema}, {"apps", std::move(apps_)}}.dump();
}

}  // namespace quill
