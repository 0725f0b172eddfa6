#include "core/Json.h"

#include <algorithm>
#include <optional>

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
        if (event == json::parse_event_t::object_start ||
            event == json::parse_event_t::array_start) {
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
    while (at < text.size() &&
           (text[at] == ' ' || text[at] == '\t' || text[at] == '\n' || text[at] == '\r'))
        ++at;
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
// brackets; npos when the text ends first. Malformed values are delimited all the same: parsing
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

std::string_view trimmed(std::string_view text) {
    const std::size_t first = skipSpace(text, 0);
    std::size_t last = text.size();
    while (last > first && (text[last - 1] == ' ' || text[last - 1] == '\t' ||
                            text[last - 1] == '\n' || text[last - 1] == '\r'))
        --last;
    return text.substr(first, last - first);
}

// Reads objects member by member, and objects inside them again, down to the depth limit.
class MemberReader {
public:
    MemberReader(JsonLimits limits, std::vector<std::string>& damage)
        : limits_(limits), damage_(damage) {}

    // The object whose '{' is the first thing in `text`: every member that could be read, whatever
    // comes after the damage. `path` names the object in damage lines (empty for the outermost
    // one). `wanted`, when given, names the only members read; the others are passed over unread.
    nlohmann::json readObject(std::string_view text, const std::string& path, int depth,
                              const std::span<const std::string_view>* wanted) {
        nlohmann::json values = nlohmann::json::object();
        std::size_t at = skipSpace(text, skipSpace(text, 0) + 1);
        if (at < text.size() && text[at] == '}')
            return finish(text, at + 1, path, std::move(values));
        while (true) {
            if (at == text.size()) return cut(path, std::move(values));
            if (text[at] != '"') return stop(path, "a member has no name", std::move(values));
            const std::size_t nameEnd = endOfString(text, at);
            if (nameEnd == npos) return cut(path, std::move(values));
            const auto name = parseJson(text.substr(at, nameEnd - at));
            at = skipSpace(text, nameEnd);
            if (at == text.size()) return cut(path, std::move(values));
            if (text[at] != ':') return stop(path, "a member has no value", std::move(values));
            const std::size_t valueEnd = endOfValue(text, at + 1);
            const bool atCut = valueEnd == npos;
            const std::string_view value =
                trimmed(text.substr(at + 1, atCut ? npos : valueEnd - at - 1));

            if (!name || !name->is_string()) {
                note(path, "a member name cannot be read");
            } else if (const std::string& key = name->get_ref<const std::string&>();
                       !wanted || std::find(wanted->begin(), wanted->end(), key) != wanted->end()) {
                const std::string where = (path.empty() ? "" : path + ".") + "\"" + key + "\"";
                auto read = readValue(value, where, depth, atCut);
                if (read) {
                    values[key] = std::move(*read);
                } else {
                    values.erase(key);
                }
            }
            if (atCut) return cut(path, std::move(values));
            if (text[valueEnd] == '}') return finish(text, valueEnd + 1, path, std::move(values));
            at = skipSpace(text, valueEnd + 1);
        }
    }

private:
    // One member's value, or none (with a line of damage). A value that the text's end cuts short
    // is kept only when it shows its own end (a string or an array), or, for an object, as the
    // members that stood whole before the cut; a number or a word may have lost digits or letters.
    std::optional<nlohmann::json> readValue(std::string_view value, const std::string& where,
                                            int depth, bool atCut) {
        if (value.starts_with('{') && value.size() <= limits_.maxBytes &&
            depth + 1 < limits_.maxDepth)
            return readObject(value, where, depth + 1, nullptr);
        if (atCut && !value.starts_with('"') && !value.starts_with('[')) {
            note(where, "cut short");
            return std::nullopt;
        }
        auto parsed = parseJson(value, {limits_.maxBytes, limits_.maxDepth - depth});
        if (!parsed) {
            note(where, atCut ? std::string("cut short") : parsed.error());
            return std::nullopt;
        }
        return std::move(*parsed);
    }

    nlohmann::json finish(std::string_view text, std::size_t at, const std::string& path,
                          nlohmann::json values) {
        if (skipSpace(text, at) != text.size()) note(path, "text follows the object");
        return values;
    }
    nlohmann::json cut(const std::string& path, nlohmann::json values) {
        note(path, "the text ends inside the object");
        return values;
    }
    nlohmann::json stop(const std::string& path, const char* why, nlohmann::json values) {
        note(path, std::string("malformed JSON object: ") + why);
        return values;
    }
    void note(const std::string& where, const std::string& what) {
        damage_.push_back(where.empty() ? what : where + ": " + what);
    }

    JsonLimits limits_;
    std::vector<std::string>& damage_;
};

}  // namespace

Expected<JsonMembers, std::string> parseJsonMembers(std::string_view text,
                                                    std::span<const std::string_view> wanted,
                                                    JsonLimits limits) {
    // A byte-order mark may open the text, as parseJson allows.
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
    if (const std::size_t at = skipSpace(text, 0); at == text.size() || text[at] != '{')
        return Unexpected(std::string("not a JSON object"));
    JsonMembers members;
    MemberReader reader(limits, members.damage);
    members.values = reader.readObject(text, "", 0, &wanted);
    return members;
}

}  // namespace quill
