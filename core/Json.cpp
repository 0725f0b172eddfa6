#include "core/Json.h"

namespace quill {

Expected<nlohmann::json, std::string> parseJson(std::string_view text, JsonLimits limits) {
    using nlohmann::json;
    if (text.size() > limits.maxBytes) {
        return Unexpected(std::string("document is too large"));
    }
    bool tooDeep = false;
    // The callback sees every value with its depth; refusing once the limit is passed stops the
    // parser from building (and later destroying) arbitrarily deep trees.
    json::parser_callback_t guard = [&](int depth, json::parse_event_t event, json&) {
        if (event == json::parse_event_t::object_start || event == json::parse_event_t::array_start) {
            if (depth >= limits.maxDepth) {
                tooDeep = true;
                throw std::runtime_error("nesting");
            }
        }
        return true;
    };
    try {
        json value = json::parse(text.begin(), text.end(), guard, /*allow_exceptions=*/true,
                                 /*ignore_comments=*/false);
        return value;
    } catch (const json::exception& e) {
        return Unexpected(std::string("malformed JSON: ") + e.what());
    } catch (const std::runtime_error&) {
        if (tooDeep) return Unexpected(std::string("document is nested too deeply"));
        throw;
    }
}

}  // namespace quill
