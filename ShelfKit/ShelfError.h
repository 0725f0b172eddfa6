#pragma once
// Why a more-apps feed was refused. Callers in the module treat every error as "no feed"; the
// message of `invalid` only names the first field that broke a rule.

#include <cstdint>
#include <ostream>
#include <string>

namespace quill {

struct ShelfError {
    enum class Kind { schema, count, invalid, tooLarge, notJSON };

    Kind kind = Kind::notJSON;
    std::int64_t number = 0;  // the schema number (schema) or the number of apps (count)
    std::string message;      // the first invalid field (invalid)

    static ShelfError schemaError(std::int64_t value) { return {Kind::schema, value, {}}; }
    static ShelfError countError(std::int64_t apps) { return {Kind::count, apps, {}}; }
    static ShelfError invalidError(std::string what) { return {Kind::invalid, 0, std::move(what)}; }
    static ShelfError tooLarge() { return {Kind::tooLarge, 0, {}}; }
    static ShelfError notJSON() { return {Kind::notJSON, 0, {}}; }

    bool operator==(const ShelfError&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const ShelfError& e) {
    switch (e.kind) {
        case ShelfError::Kind::schema: return out << "schema(" << e.number << ")";
        case ShelfError::Kind::count: return out << "count(" << e.number << ")";
        case ShelfError::Kind::invalid: return out << "invalid(\"" << e.message << "\")";
        case ShelfError::Kind::tooLarge: return out << "tooLarge";
        case ShelfError::Kind::notJSON: return out << "notJSON";
    }
    return out;
}

}  // namespace quill
