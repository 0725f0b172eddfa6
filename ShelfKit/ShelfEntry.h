#pragma once
// One application of the maker's list, as the feed describes it.

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace quill {

struct ShelfEntry {
    // A translated name and detail; either may be missing.
    struct Localized {
        std::optional<std::string> name;
        std::optional<std::string> detail;
        bool operator==(const Localized&) const = default;
    };

    std::string id;      // short identifier, unique in the feed
    std::string name;    // display name
    std::string detail;  // one-line description
    std::string symbol;  // name of the icon's symbol
    std::string tint;    // colour name of the icon
    std::string url;     // the link that the row opens
    std::optional<std::string> bundleId;
    std::optional<std::map<std::string, Localized>> localized;  // by two-letter language code

    bool operator==(const ShelfEntry&) const = default;

    // The link goes to the App Store.
    bool isAppStore() const;
    // The link goes to the maker's site (with or without "www.").
    bool isMakerSite() const;

    // The name and detail in a language, falling back to the base texts.
    std::string localizedName(std::string_view language) const;
    std::string localizedDetail(std::string_view language) const;

    // The link to open: a maker-site link gains campaign parameters for a valid `utmSource`;
    // other links come back as they are. None when the link does not parse.
    std::optional<std::string> link(std::string_view utmSource) const;
};

}  // namespace quill
