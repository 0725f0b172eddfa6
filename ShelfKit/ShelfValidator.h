#pragma once
// The strict reader of the more-apps feed. Whatever its source, a feed is shown or cached only
// after it decodes and every entry passes every rule; one broken entry refuses the whole feed.

#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>

#include "ShelfKit/ShelfError.h"
#include "ShelfKit/ShelfFeed.h"
#include "core/Expected.h"

namespace quill {

struct ShelfValidator {
    static constexpr std::int64_t schema = 1;
    static constexpr std::int64_t maxApps = 60;
    static constexpr std::size_t maxBytes = 262144;

    // The thirteen colour names an icon may have.
    static const std::set<std::string, std::less<>>& tints();

    // Bytes to a validated feed.
    static Expected<ShelfFeed, ShelfError> decode(std::string_view data);
    // The rules, in order; the first broken rule is the error.
    static Expected<void, ShelfError> validate(const ShelfFeed& feed);
    // An https link without user, port, query or fragment to one of the trusted hosts.
    static bool isAllowedLink(std::string_view link);
    // A shown text: at most `maxLength` characters, not blank, no controls, separators other
    // than spaces, format, private-use or unassigned characters.
    static bool isValidText(std::string_view text, std::size_t maxLength);
    // Identifiers and campaign sources: 1 to 60 of "a"-"z", "0"-"9" and "-", not starting
    // with "-".
    static bool isIdentifier(std::string_view text);
};

}  // namespace quill
