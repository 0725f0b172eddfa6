/*
 * Holds a named coordinate pair, cuts coordinates to four decimals when built from values, checks
 * their ranges and converts to and from JSON.
 */
#include "core/Place.h"

#include <cmath>

#include <nlohmann/json.hpp>

namespace quill {

Place::Place(std::string name_, double latitude_, double longitude_)
    : name(std::move(name_)),
      latitude(truncated(latitude_, 4)),
      longitude(truncated(longitude_, 4)) {}

double Place::truncated(double value, int decimals) {
    const double scale = std::pow(10.0, decimals);
    // Cuts toward zero: -74.005974 * 10000 = -740059.74 becomes -740059, and dividing back gives
    // the nearest double to -74.0059.
    return std::trunc(value * scale) / scale;
}

bool Place::isValid() const {
    // Written so that a not-a-number coordinate fails both comparisons.
    return std::fabs(latitude) <= 90.0 && std::fabs(longitude) <= 180.0;
}

nlohmann::json Place::toJson() const {
    return nlohmann::json{{"name", name}, {"latitude", latitude}, {"longitude", longitude}};
}

Expected<Place, std::string> Place::fromJson(const nlohmann::json& json) {
    if (!json.is_object()) return Unexpected(std::string("a place must be a JSON object"));
    const auto name = json.find("name");
    const auto latitude = json.find("latitude");
    const auto longitude = json.find("longitude");
    // Keys other than the three are ignored.
    if (name == json.end() || !name->is_string()) {
        return Unexpected(std::string("a place needs a \"name\" string"));
    }
    if (latitude == json.end() || !latitude->is_number() || longitude == json.end() ||
        !longitude->is_number()) {
        return Unexpected(std::string("a place needs numeric \"latitude\" and \"longitude\""));
    }
    // The range is not checked here; an out-of-range coordinate decodes, and only `isValid`
    // rejects it.
    Place place;
    place.name = name->get<std::string>();
    place.latitude = latitude->get<double>();
    place.longitude = longitude->get<double>();
    return place;
}

}  // namespace quill
