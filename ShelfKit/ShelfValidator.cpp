/*
 * Turns raw feed bytes into a checked ShelfFeed in two stages. decode applies a size limit, parses
 * JSON and builds entries; the decoding helpers throw Undecodable on any missing or mistyped
 * member, and decode reports that as notJSON. validate then checks the schema number, the entry
 * count and each entry's fields in order, returning the first failure and naming the entry by its
 * id. Texts go through isValidText, which uses the Unicode helpers. Links go through
 * isAllowedLink, which parses them with ShelfUrl and accepts only https links to a fixed set of
 * hosts.
 */
#include "ShelfKit/ShelfValidator.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "ShelfKit/ShelfHosts.h"
#include "ShelfKit/ShelfText.h"
#include "ShelfKit/ShelfUrl.h"
#include "core/Json.h"

namespace quill {

namespace {

using nlohmann::json;

// Thrown inside decoding only; turned into notJSON at the boundary.
struct Undecodable {};

const json& member(const json& object, const char* key) {
    // A missing key yields this null value, so the callers treat an absent member and an explicit
    // null alike.
    static const json absent;
    const auto it = object.find(key);
    return it == object.end() ? absent : *it;
}

std::string requiredString(const json& object, const char* key) {
    const json& v = member(object, key);
    if (!v.is_string()) throw Undecodable{};
    return v.get<std::string>();
}

std::optional<std::string> optionalString(const json& object, const char* key) {
    const json& v = member(object, key);
    // Null or missing means not set. Any other non-string type is a decoding failure.
    if (v.is_null()) return std::nullopt;
    if (!v.is_string()) throw Undecodable{};
    return v.get<std::string>();
}

std::int64_t requiredInt64(const json& object, const char* key) {
    const json& v = member(object, key);
    // Signed integers pass as they are, and unsigned ones only up to the int64 maximum.
    if (v.is_number_integer() && !v.is_number_unsigned()) return v.get<std::int64_t>();
    if (v.is_number_unsigned()) {
        const auto u = v.get<std::uint64_t>();
        if (u <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
            return static_cast<std::int64_t>(u);
        }
    }
    if (v.is_number_float()) {
        // A whole number written with a fraction or exponent ("1.0", "1e0") still counts.
        const double d = v.get<double>();
        // The ±9.2e18 bounds keep the value inside the int64 range before the cast. "1.5" or 1e19
        // fall through and fail.
        if (std::trunc(d) == d && d >= -9.2e18 && d <= 9.2e18) return static_cast<std::int64_t>(d);
    }
    throw Undecodable{};
}

ShelfEntry decodeEntry(const json& e) {
    if (!e.is_object()) throw Undecodable{};
    // All six strings are required. localized is filled below only when the member is present and
    // not null.
    ShelfEntry entry{requiredString(e, "id"),       requiredString(e, "name"),
                     requiredString(e, "detail"),   requiredString(e, "symbol"),
                     requiredString(e, "tint"),     requiredString(e, "url"),
                     optionalString(e, "bundleId"), std::nullopt};
    const json& localized = member(e, "localized");
    if (!localized.is_null()) {
        if (!localized.is_object()) throw Undecodable{};
        std::map<std::string, ShelfEntry::Localized> map;
        for (const auto& [code, texts] : localized.items()) {
            if (!texts.is_object()) throw Undecodable{};
            // Each language entry may give a name, a detail, both or neither. The codes themselves
            // are checked later, in validate.
            map[code] = {optionalString(texts, "name"), optionalString(texts, "detail")};
        }
        entry.localized = std::move(map);
    }
    return entry;
}

bool allBytesIn(std::string_view s, bool (*allowed)(char)) {
    return std::all_of(s.begin(), s.end(), allowed);
}

bool isLowerDigitHyphen(char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
}
bool isBundleChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
           c == '-';
}
bool isSymbolChar(char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.'; }
bool isLower(char c) { return c >= 'a' && c <= 'z'; }

Unexpected<ShelfError> invalid(std::string what) {
    return Unexpected<ShelfError>(ShelfError::invalidError(std::move(what)));
}

}  // namespace

const std::set<std::string, std::less<>>& ShelfValidator::tints() {
    static const std::set<std::string, std::less<>> names{
        "red",  "orange", "yellow", "green", "mint",  "teal", "cyan",
        "blue", "indigo", "purple", "pink",  "brown", "gray"};
    return names;
}

// For example, "my-app" passes, while "-app", "My-app" and a 61-byte id fail.
bool ShelfValidator::isIdentifier(std::string_view text) {
    // Only ASCII passes the alphabet, so bytes and characters count alike.
    return !text.empty() && text.size() <= 60 && text.front() != '-' &&
           allBytesIn(text, isLowerDigitHyphen);
}

bool ShelfValidator::isValidText(std::string_view text, std::size_t maxLength) {
    // Ill-formed UTF-8 fails before any counting.
    const auto scalars = shelftext::scalars(text);
    if (!scalars) return false;
    if (shelftext::characterCount(*scalars) > maxLength) return false;
    // An empty text also fails here, since every scalar of an empty sequence counts as trimmed
    // space.
    if (std::all_of(scalars->begin(), scalars->end(), shelftext::isTrimmedSpace)) return false;
    return std::none_of(scalars->begin(), scalars->end(), shelftext::isForbiddenInText);
}

bool ShelfValidator::isAllowedLink(std::string_view link) {
    const auto scalars = shelftext::scalars(link);
    if (!scalars || shelftext::characterCount(*scalars) > 200) return false;
    // Any '?' or '#' fails, so an allowed link never carries a query or a fragment.
    if (link.find_first_of("?#") != std::string_view::npos) return false;
    if (std::any_of(scalars->begin(), scalars->end(),
                    [](char32_t c) { return c < 0x20 || shelftext::isWhiteSpace(c); })) {
        return false;
    }
    const auto url = ShelfUrl::parse(link);
    if (!url || url->scheme != "https") return false;
    const auto host = url->lowerHost();
    if (!host) return false;
    // Credentials and an explicit port are refused even with an allowed host.
    if (url->user || url->password || url->port || url->query || url->fragment) return false;
    const std::string storefront(ShelfHosts::storefront);
    if (*host == ShelfHosts::makerSite || *host == "www." + std::string(ShelfHosts::makerSite) ||
        *host == ShelfHosts::appStore || *host == storefront) {
        return true;
    }
    const std::string suffix = "." + storefront;
    // Subdomains of the storefront host are accepted. The size check stops the bare suffix, with
    // its leading dot, from matching.
    return host->size() > suffix.size() && host->ends_with(suffix);
}

Expected<ShelfFeed, ShelfError> ShelfValidator::decode(std::string_view data) {
    // The size limit is checked first, so oversized input is never parsed.
    if (data.size() > maxBytes) return Unexpected<ShelfError>(ShelfError::tooLarge());
    const auto document = parseJson(data);
    if (!document || !document->is_object()) return Unexpected<ShelfError>(ShelfError::notJSON());
    ShelfFeed feed;
    try {
        feed.schema = requiredInt64(*document, "schema");
        const json& apps = member(*document, "apps");
        if (!apps.is_array()) throw Undecodable{};
        feed.apps.reserve(apps.size());
        // A decoding failure in any entry rejects the whole feed.
        for (const json& e : apps) feed.apps.push_back(decodeEntry(e));
    } catch (const Undecodable&) {
        return Unexpected<ShelfError>(ShelfError::notJSON());
    }
    // A decoded feed is returned only after validate accepts it.
    if (auto valid = validate(feed); !valid) return Unexpected<ShelfError>(valid.error());
    return feed;
}

Expected<void, ShelfError> ShelfValidator::validate(const ShelfFeed& feed) {
    if (feed.schema != schema) return Unexpected<ShelfError>(ShelfError::schemaError(feed.schema));
    const auto n = static_cast<std::int64_t>(feed.apps.size());
    // An empty feed fails, as does one with more than maxApps entries.
    if (n < 1 || n > maxApps) return Unexpected<ShelfError>(ShelfError::countError(n));

    std::set<std::string, std::less<>> seen;
    for (const ShelfEntry& e : feed.apps) {
        // A bad id is reported by at most its first 60 characters, which keeps the message
        // bounded.
        if (!isIdentifier(e.id)) return invalid("id " + shelftext::prefix(e.id, 60));
        // Ids must be unique, and the second use of an id is the one reported.
        if (!seen.insert(e.id).second) return invalid("duplicate id " + e.id);
        // A bundleId, when given, must be 1 to 100 ASCII letters, digits, dots or hyphens.
        if (e.bundleId && (e.bundleId->empty() || e.bundleId->size() > 100 ||
                           !allBytesIn(*e.bundleId, isBundleChar))) {
            return invalid("bundleId of " + e.id);
        }
        if (!isValidText(e.name, 40)) return invalid("name of " + e.id);
        if (!isValidText(e.detail, 120)) return invalid("detail of " + e.id);
        if (e.symbol.empty() || e.symbol.size() > 60 || !allBytesIn(e.symbol, isSymbolChar)) {
            return invalid("symbol of " + e.id);
        }
        if (!tints().contains(e.tint)) return invalid("tint of " + e.id);
        if (!isAllowedLink(e.url)) return invalid("url of " + e.id);
        if (e.localized) {
            for (const auto& [code, texts] : *e.localized) {
                // Language codes must be exactly two lower-case ASCII letters. For example, "es"
                // passes, while "ES" or "es-MX" fail.
                if (code.size() != 2 || !allBytesIn(code, isLower))
                    return invalid("language of " + e.id);
                // Localized texts keep the same limits as the main name (40) and detail (120).
                if (texts.name && !isValidText(*texts.name, 40))
                    return invalid(code + " name of " + e.id);
                if (texts.detail && !isValidText(*texts.detail, 120)) {
                    return invalid(code + " detail of " + e.id);
                }
            }
        }
    }
    return {};
}

}  // namespace quill
