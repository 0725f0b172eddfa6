#pragma once
// The observable model behind the more-apps list: filled at once from the process-wide memory,
// the cache file or the resource copy, filtered for the showing application, and refreshed from
// the network on request when the configuration allows it. Main thread only.

#include <optional>
#include <vector>

#include <QObject>

#include "ShelfKit/ShelfConfig.h"
#include "ShelfKit/ShelfFeed.h"
#include "ShelfKit/ShelfLoader.h"
#include "ShelfKit/ShelfSource.h"

namespace quill {

class ShelfList : public QObject {
    Q_OBJECT
public:
    // The last feed any list found in this process, and its source.
    struct Remembered {
        ShelfFeed feed;
        ShelfSource source;
    };
    static std::optional<Remembered>& memory();

    ShelfList(ShelfConfig config, ShelfLoader loader, bool useMemory, QObject* parent = nullptr);

    const std::vector<ShelfEntry>& apps() const { return apps_; }
    ShelfSource source() const { return source_; }
    const ShelfConfig& config() const { return config_; }
    const ShelfLoader& loader() const { return loader_; }

    // When the network is allowed and a request is due, asks for a newer feed; returns whether
    // a refresh was started. A started refresh ends with refreshFinished().
    bool refresh();

    // The entries this application shows, in feed order.
    static std::vector<ShelfEntry> visible(const std::vector<ShelfEntry>& apps,
                                           const ShelfConfig& config);
    void apply(const ShelfFeed& feed, ShelfSource source);

signals:
    void appsChanged();
    void sourceChanged();
    void refreshFinished();

private:
    std::vector<ShelfEntry> apps_;
    ShelfSource source_ = ShelfSource::none;
    ShelfConfig config_;
    ShelfLoader loader_;
    bool refreshing_ = false;
};

}  // namespace quill
