#pragma once
// The more-apps feed: a format number and the applications in the order they are shown.

#include <cstdint>
#include <string>
#include <vector>

#include "ShelfKit/ShelfEntry.h"

namespace quill {

struct ShelfFeed {
    std::int64_t schema = 1;
    std::vector<ShelfEntry> apps;

    bool operator==(const ShelfFeed&) const = default;

    // The feed as a JSON document with the same keys as the format; optional fields only when
    // present.
    std::string toJson() const;
};

}  // namespace quill
