/*
 * The list model fills itself in its constructor, either from a process-wide memory slot or from
 * the loader's cache-then-resource lookup. apply() runs every feed through visible() before
 * storing it and signals only on real changes. refresh() hands the loader a completion that
 * applies a network feed and updates the shared memory. refreshing_ keeps each list to one request
 * in flight.
 */
#include "ShelfKit/ShelfList.h"

#include "ShelfKit/ShelfResources.h"
#include "ShelfKit/ShelfValidator.h"

namespace quill {

std::optional<ShelfList::Remembered>& ShelfList::memory() {
    // A function-local static, so every list in the process shares this one slot.
    static std::optional<Remembered> slot;
    return slot;
}

ShelfList::ShelfList(ShelfConfig config, ShelfLoader loader, bool useMemory, QObject* parent)
    : QObject(parent), config_(std::move(config)), loader_(std::move(loader)) {
    // With useMemory false the slot is neither read nor written here.
    if (useMemory && memory()) {
        apply(memory()->feed, memory()->source);
        return;
    }
    auto [feed, source] = loader_.current();
    // With no feed anywhere, apps stay empty and the source stays none, with no signals.
    if (!feed) return;
    apply(*feed, source);
    if (useMemory) memory() = Remembered{std::move(*feed), source};
}

std::vector<ShelfEntry> ShelfList::visible(const std::vector<ShelfEntry>& apps,
                                           const ShelfConfig& config) {
    std::vector<ShelfEntry> shown;
    for (const ShelfEntry& e : apps) {
        if (e.id == config.thisApp) continue;
        // Hidden only when both bundle identifiers are set and equal; a missing identifier on
        // either side keeps the entry.
        if (config.bundleID && e.bundleId && *config.bundleID == *e.bundleId) continue;
        if (!config.isDirect && !e.isAppStore()) continue;
        shown.push_back(e);
    }
    return shown;
}

void ShelfList::apply(const ShelfFeed& feed, ShelfSource source) {
    auto shown = visible(feed.apps, config_);
    // Entries are compared whole, so reapplying an unchanged feed emits nothing.
    if (shown != apps_) {
        apps_ = std::move(shown);
        emit appsChanged();
    }
    if (source != source_) {
        source_ = source;
        emit sourceChanged();
    }
}

bool ShelfList::refresh() {
    if (!config_.allowsNetwork || refreshing_) return false;
    refreshing_ = true;
    // The completion is dropped with this list when the list goes first.
    loader_.refreshIfDue(this, [this](std::optional<ShelfFeed> feed) {
        if (feed) {
            apply(*feed, ShelfSource::network);
            // The new feed now lies in the cache file, which is where a later list finds it.
            memory() = Remembered{std::move(*feed), ShelfSource::cache};
        }
        // Cleared before the signal, so a slot reacting to refreshFinished can start another
        // refresh.
        refreshing_ = false;
        emit refreshFinished();
    });
    return true;
}

}  // namespace quill
