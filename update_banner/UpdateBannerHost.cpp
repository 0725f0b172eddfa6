/*
 * Moves the bar between the windows BannerWindows reports. attach places it with the placement the
 * window's title bar calls for, while detach and remove take it out. observeWindows sends
 * window-gone and key-window events to handlers that put the bar back through reattachIfNeeded
 * while the banner has an offer.
 */
#include "update_banner/UpdateBannerHost.h"

#include <algorithm>

#include "update_banner/UpdateBanner.h"

namespace quill {

UpdateBannerHost::UpdateBannerHost(UpdateBanner& banner, BannerWindows& windows)
    : banner_(banner), windows_(windows) {}

// Destroying the host takes the bar out and stops observation.
UpdateBannerHost::~UpdateBannerHost() { remove(); }

void UpdateBannerHost::attach(WindowId window) {
    const auto candidates = windows_.candidates();
    const auto found =
        std::find_if(candidates.begin(), candidates.end(),
                     [window](const UpdateWindowCandidate& c) { return c.id == window; });
    // A window no longer listed among the candidates is ignored.
    if (found == candidates.end()) return;
    const UpdateBannerPlacement placement = UpdateBannerLogic::placement(found->hasTitleBar);
    // If attachBar fails, window_ and placement_ keep their previous values.
    if (!windows_.attachBar(window, placement, banner_)) return;
    window_ = window;
    placement_ = placement;
}

void UpdateBannerHost::detach() {
    if (window_) windows_.detachBar(*window_);
    window_.reset();
    placement_.reset();
}

void UpdateBannerHost::remove() {
    detach();
    if (observing_) windows_.stopObserving();
    observing_ = false;
}

void UpdateBannerHost::observeWindows() {
    if (observing_) return;
    observing_ = true;
    windows_.observe(
        {[this](WindowId window) { windowWentAway(window); }, [this] { windowBecameKey(); }});
}

void UpdateBannerHost::windowWentAway(WindowId window) {
    if (window_ != window) return;
    detach();
    // The reattach waits one event-loop turn. The weak_ptr to alive_ skips it if the host has been
    // destroyed by then.
    windows_.post([this, alive = std::weak_ptr<bool>(alive_)] {
        if (alive.lock()) reattachIfNeeded();
    });
}

void UpdateBannerHost::windowBecameKey() {
    if (!window()) reattachIfNeeded();
}

void UpdateBannerHost::reattachIfNeeded() {
    if (!banner_.offer() || window()) return;
    if (const auto best = bestWindow()) attach(*best);
}

std::optional<UpdateBannerHost::WindowId> UpdateBannerHost::bestWindow() const {
    return UpdateBannerLogic::pickWindow(windows_.candidates());
}

std::optional<UpdateBannerHost::WindowId> UpdateBannerHost::window() const {
    // A recorded window counts only while BannerWindows still reports a frame for it.
    if (window_ && windows_.frame(*window_)) return window_;
    return std::nullopt;
}

void UpdateBannerHost::recentreUpdaterWindows(const QRectF& rect) {
    for (const UpdateWindowCandidate& c : windows_.candidates()) {
        // Only visible updater windows move. For example, a rect of (0,0,800,600) puts a 400×200
        // window's origin at (200,200).
        if (c.isVisible && c.isUpdaterWindow)
            windows_.setFrameOrigin(
                c.id, UpdateBannerLogic::centredOrigin(rect, QSizeF(c.width, c.height)));
    }
}

}  // namespace quill
