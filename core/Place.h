#pragma once
// A named place on Earth: where the sky is computed and the weather is asked for.

#include <string>

#include <nlohmann/json_fwd.hpp>

#include "core/Expected.h"

namespace quill {

struct Place {
    std::string name;        // as shown to the user
    double latitude = 0.0;   // degrees, north positive
    double longitude = 0.0;  // degrees, east positive

    Place() = default;
    // Both coordinates are cut toward zero to four decimals (about 11 m): 40.712776 becomes
    // 40.7127 and -74.005974 becomes -74.0059. The name is kept as given.
    Place(std::string name_, double latitude_, double longitude_);

    // trunc(value * 10^decimals) / 10^decimals.
    static double truncated(double value, int decimals);

    // |latitude| <= 90 and |longitude| <= 180; a not-a-number coordinate is invalid.
    bool isValid() const;

    // JSON: {"name": string, "latitude": number, "longitude": number}. Decoding needs all three
    // and keeps the coordinates as stored (no second truncation).
    nlohmann::json toJson() const;
    static Expected<Place, std::string> fromJson(const nlohmann::json& json);

    friend bool operator==(const Place&, const Place&) = default;
};

}  // namespace quill
