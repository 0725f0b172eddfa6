/*
 * Names the four places a shown feed can come from, and converts each one to and from a fixed
 * lower-case word at compile time or at run time.
 */
#pragma once
// Where the shown more-apps feed came from.

#include <optional>
#include <string_view>

namespace quill {

enum class ShelfSource { network, cache, bundled, none };

constexpr std::string_view rawValue(ShelfSource source) {
    switch (source) {
        case ShelfSource::network: return "network";
        case ShelfSource::cache: return "cache";
        case ShelfSource::bundled: return "bundled";
        case ShelfSource::none: return "none";
    }
    // Reached only for a value outside the four enumerators, which maps to "none".
    return "none";
}

// Any text that is not one of the four words gives no value, which is distinct from "none".
constexpr std::optional<ShelfSource> shelfSourceFromRaw(std::string_view raw) {
    for (ShelfSource s :
         {ShelfSource::network, ShelfSource::cache, ShelfSource::bundled, ShelfSource::none}) {
        if (rawValue(s) == raw) return s;
    }
    return std::nullopt;
}

}  // namespace quill
