#pragma once
// Reading JSON from outside (settings, weather answers, caches, feeds) with limits, so that a
// hostile or damaged document gives a clear failure instead of exhausting the stack or memory.

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/Expected.h"

namespace quill {

struct JsonLimits {
    std::size_t maxBytes = 8u << 20;  // larger documents are refused unread
    int maxDepth = 64;                // deeper nesting is refused
};

// Parses `text` as one JSON document. Fails with a short English reason on malformed input,
// on a document larger than `limits.maxBytes` or nested deeper than `limits.maxDepth`.
Expected<nlohmann::json, std::string> parseJson(std::string_view text, JsonLimits limits = {});

// What parseJsonMembers could read of an object.
struct JsonMembers {
    nlohmann::json values =
        nlohmann::json::object();  // the wanted members whose values could be read
    // What could not be read, one line each: `"<name>": <reason>` for a member whose value was
    // refused (`"<name>"."<inner name>": <reason>` inside an object value), or a reason that
    // concerns an object itself. Empty when all of it was read.
    std::vector<std::string> damage;
};

// Reads a JSON object member by member, and every object among its values member by member
// again, so that damage inside one value (malformed, not UTF-8, larger than `limits.maxBytes`,
// nested deeper than `limits.maxDepth`) costs only the innermost member that holds it. Text cut
// short keeps every member that stood whole before the cut (and a string or array that shows its
// own end); malformed structure keeps the members before it. Only the members named in `wanted`
// are read at the outermost level; the others are passed over unread, so the object as a whole
// has no size limit. A name that appears twice counts with its last value, as in parseJson.
// Fails only when the text is not a JSON object at all.
Expected<JsonMembers, std::string> parseJsonMembers(std::string_view text,
                                                    std::span<const std::string_view> wanted,
                                                    JsonLimits limits = {});

}  // namespace quill
