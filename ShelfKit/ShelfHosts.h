#pragma once
// The hosts that the more-apps list trusts, all in lower case. They are settings of the build:
// the feed endpoint, the links a feed may carry and the texts that name the maker's site all
// derive from them.

#include <string_view>

namespace quill {

struct ShelfHosts {
    // The maker's web site, without a "www." prefix.
    static constexpr std::string_view makerSite = "brambleworth.app";
    // The App Store's web host.
    static constexpr std::string_view appStore = "apps.apple.com";
    // An outside storefront; its subdomains are accepted too.
    static constexpr std::string_view storefront = "gumroad.com";
};

}  // namespace quill
