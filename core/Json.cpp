#include "core/Json.h"

#include <algorithm>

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
        // The parser's message quotes what it read last, which may be most of a long string.
        constexpr std::size_t maxReason = 200;
        return Unexpected("malformed JSON: " + std::string(e.what()).substr(0, maxReason));
    } catch (const std::runtime_error&) {
        if (tooDeep) return Unexpected(std::string("document is nested too deeply"));
        throw;
    }
}

namespace {

constexpr std::size_t npos = std::string_view::npos;

std::size_t skipSpace(std::string_view text, std::size_t at) {
    while (at < text.size() && (text[at] == ' ' || text[at] == '\t' || text[at] == '\n' || text[at] == '\r')) ++at;
    return at;
}

// Just past the string that opens with the quote at `at`, or npos when it never closes. Quotes and
// backslashes are single bytes in UTF-8 and never part of another character, so damaged text
// inside the string cannot hide its end.
std::size_t endOfString(std::string_view text, std::size_t at) {
    for (std::size_t i = at + 1; i < text.size(); ++i) {
        if (text[i] == '\\') {
            ++i;
        } else if (text[i] == '"') {
            return i + 1;
        }
    }
    return npos;
}

// The ',' or '}' that ends the member value starting at `at`, passing over strings and nested
// brackets; npos when the object never ends. Malformed values are delimited all the same: parsing
// the value then tells what is wrong with it.
std::size_t endOfValue(std::string_view text, std::size_t at) {
    std::size_t depth = 0;
    for (std::size_t i = at; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '"') {
            const std::size_t end = endOfString(text, i);
            if (end == npos) return npos;
            i = end - 1;
        } else if (c == '{' || c == '[') {
            ++depth;
        } else if ((c == '}' || c == ']') && depth > 0) {
            --depth;
        } else if ((c == '}' || c == ',') && depth == 0) {
            return i;
        }
    }
    return npos;
}

}  // namespace

Expected<JsonMembers, std::string> parseJsonMembers(std::string_view text, std::span<const std::string_view> wanted,
                                                    JsonLimits limits) {
    const auto malformed = [](const char* why) { return Unexpected(std::string(why)); };
    // A byte-order mark may open the text, as parseJson allows.
    std::size_t at = skipSpace(text, text.starts_with("\xEF\xBB\xBF") ? 3 : 0);
    if (at == text.size() || text[at] != '{') return malformed("not a JSON object");
    JsonMembers members;
    at = skipSpace(text, at + 1);
    bool closed = at < text.size() && text[at] == '}';
    if (closed) ++at;
    while (!closed) {
        if (at == text.size() || text[at] != '"') return malformed("malformed JSON object: a member has no name");
        const std::size_t nameEnd = endOfString(text, at);
        if (nameEnd == npos) return malformed("malformed JSON object: a member name never ends");
        const auto name = parseJson(text.substr(at, nameEnd - at));
        at = skipSpace(text, nameEnd);
        if (at == text.size() || text[at] != ':') return malformed("malformed JSON object: a member has no value");
        const std::size_t valueEnd = endOfValue(text, at + 1);
        if (valueEnd == npos) return malformed("malformed JSON object: it never ends");

        if (!name || !name->is_string()) {
            members.damage.push_back("a member name cannot be read");
        } else if (const std::string& key = name->get_ref<const std::string&>();
                   std::find(wanted.begin(), wanted.end(), key) != wanted.end()) {
            auto value = parseJson(text.substr(at + 1, valueEnd - at - 1), limits);
            if (value) {
                members.values[key] = std::move(*value);
            } else {
                members.values.erase(key);
                members.damage.push_back("\"" + key + "\": " + value.error());
            }
        }
        closed = text[valueEnd] == '}';
        at = skipSpace(text, valueEnd + 1);
    }
    if (skipSpace(text, at) != text.size()) {
        members.damage.push_back("text follows the object");
    }
    return members;
}

}  // namespace quill
