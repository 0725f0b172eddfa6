#pragma once
// Reading JSON from outside (settings, weather answers, caches, feeds) with limits, so that a
// hostile or damaged document gives a clear failure instead of exhausting the stack or memory.

#include <cstddef>
#include <string>
#include <string_view>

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

}  // namespace quill
