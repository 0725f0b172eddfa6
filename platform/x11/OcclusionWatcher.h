#pragma once
// Follows whether each display's wallpaper is covered. It listens to the root window (windows
// mapped, unmapped, moved, resized, restacked; the window manager's stacking list rewritten),
// waits a short moment for a burst of changes to settle, then re-reads the stacking list and
// reports every display whose coverage changed. Without events it does nothing: no polling.
// Main thread (Qt).

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>

#include <QObject>
#include <QSocketNotifier>
#include <QTimer>

#include "platform/x11/Occlusion.h"
#include "platform/x11/X11Desktop.h"

namespace quill::x11 {

class OcclusionWatcher final : public QObject {
public:
    // Changes are re-read this long after the first event of a burst (well within half a second).
    static constexpr int settleMs = 120;

    // `desktop` must outlive the watcher; a desktop that failed gives a watcher that never reports.
    explicit OcclusionWatcher(X11Desktop& desktop, QObject* parent = nullptr);
    ~OcclusionWatcher() override;

    // The displays to follow, by key, each with its rectangle in root pixels; re-reads at once.
    // Displays no longer listed are forgotten without a report.
    void setAreas(std::map<std::uint32_t, PixelRect> areas);
    // Windows that never count as covering (our own).
    void setIgnored(std::set<std::uint32_t> windows) { ignored_ = std::move(windows); }

    // Whether the display of `key` is covered (false for a display not followed).
    bool covered(std::uint32_t key) const;

    // Re-reads now and reports changes.
    void refresh();

    // Called for each display whose coverage changed, after the new state is stored.
    std::function<void(std::uint32_t key, bool covered)> onChange;

private:
    void eventsArrived();

    X11Desktop& desktop_;
    std::unique_ptr<QSocketNotifier> notifier_;
    QTimer settle_;
    std::map<std::uint32_t, PixelRect> areas_;
    std::map<std::uint32_t, bool> covered_;
    std::set<std::uint32_t> ignored_;
};

}  // namespace quill::x11
