/*
 * Answers questions about one feed entry from its stored fields. The two host tests compare the
 * lower-cased host that ShelfUrl::parse gives for the entry's URL. The text lookups fall back to
 * the base texts. link() rebuilds the URL and tags maker-site links with campaign parameters.
 */
#include "ShelfKit/ShelfEntry.h"

#include "ShelfKit/ShelfHosts.h"
#include "ShelfKit/ShelfUrl.h"
#include "ShelfKit/ShelfValidator.h"

namespace quill {

namespace {

// None when the URL does not parse or has no host, so both host tests answer false for such an
// entry.
std::optional<std::string> hostOf(const std::string& url) {
    const auto parsed = ShelfUrl::parse(url);
    return parsed ? parsed->lowerHost() : std::nullopt;
}

bool isMakerHost(const std::string& host) {
    return host == ShelfHosts::makerSite || host == "www." + std::string(ShelfHosts::makerSite);
}

}  // namespace

bool ShelfEntry::isAppStore() const {
    const auto host = hostOf(url);
    return host && *host == ShelfHosts::appStore;
}

bool ShelfEntry::isMakerSite() const {
    const auto host = hostOf(url);
    return host && isMakerHost(*host);
}

std::string ShelfEntry::localizedName(std::string_view language) const {
    // Falls back to the base name both when the language is missing and when its translation has
    // no name.
    if (localized) {
        if (const auto it = localized->find(std::string(language));
            it != localized->end() && it->second.name) {
            return *it->second.name;
        }
    }
    return name;
}

std::string ShelfEntry::localizedDetail(std::string_view language) const {
    if (localized) {
        if (const auto it = localized->find(std::string(language));
            it != localized->end() && it->second.detail) {
            return *it->second.detail;
        }
    }
    return detail;
}

std::optional<std::string> ShelfEntry::link(std::string_view utmSource) const {
    auto parsed = ShelfUrl::parse(url);
    if (!parsed) return std::nullopt;
    const auto host = parsed->lowerHost();
    // The query is replaced whole, not appended to. For example, source "quill" yields the query
    // "utm_source=quill&utm_medium=mac-app&utm_campaign=more-apps". A source failing isIdentifier
    // leaves the parsed link as it was.
    if (host && isMakerHost(*host) && ShelfValidator::isIdentifier(utmSource)) {
        parsed->query =
            "utm_source=" + std::string(utmSource) + "&utm_medium=mac-app&utm_campaign=more-apps";
    }
    return parsed->string();
}

}  // namespace quill
