#pragma once
// How an application that shows the more-apps list describes itself.

#include <optional>
#include <string>

namespace quill {

struct ShelfConfig {
    std::string thisApp;    // the feed id of the showing application; its entry is hidden
    std::string utmSource;  // campaign source of maker-site links
    bool isDirect =
        true;  // sold outside the App Store: every entry shows; else App Store links only
    std::optional<std::string> bundleID;  // the entry with this bundle identifier is hidden
    bool allowsNetwork = false;           // whether the list may refresh from the network

    // A missing campaign source is the application's own id.
    ShelfConfig(std::string thisApp_, std::optional<std::string> utmSource_, bool isDirect_,
                std::optional<std::string> bundleID_, bool allowsNetwork_)
        : thisApp(std::move(thisApp_)),
          utmSource(utmSource_ ? std::move(*utmSource_) : thisApp),
          isDirect(isDirect_),
          bundleID(std::move(bundleID_)),
          allowsNetwork(allowsNetwork_) {}
};

}  // namespace quill
