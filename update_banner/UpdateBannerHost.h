#pragma once
// Puts the update bar into an application window and takes it out again. The best window is the
// pick rule's choice among the windows front to back; a window with a title bar gets the bar as a
// strip above its content, any other as an overlay over the top of its content. While an offer
// is on show, the host follows window changes: when the bar's window closes or is minimised, the
// bar leaves it at once and, one turn of the event loop later, goes to the best window left;
// without one it waits until a window becomes active. A window becoming active while the bar is
// elsewhere changes nothing. Made by its UpdateBanner, which it refers to without owning.
// Main thread.

#include <memory>
#include <optional>

#include <QRectF>

#include "update_banner/BannerWindows.h"

namespace quill {

class UpdateBannerHost {
public:
    using WindowId = BannerWindows::WindowId;

    UpdateBannerHost(UpdateBanner& banner, BannerWindows& windows);
    ~UpdateBannerHost();
    UpdateBannerHost(const UpdateBannerHost&) = delete;
    UpdateBannerHost& operator=(const UpdateBannerHost&) = delete;

    // Puts a new bar into the window (the window is recorded only when it takes one).
    void attach(WindowId window);
    // Takes the bar out of its window and forgets the window.
    void detach();
    // detach, and stops following window changes.
    void remove();
    // Starts following window changes; once.
    void observeWindows();
    void windowWentAway(WindowId window);
    void windowBecameKey();
    // Attaches the bar to the best window when an offer is on show and the bar has no window.
    void reattachIfNeeded();

    // The window the pick rule chooses now, or none.
    std::optional<WindowId> bestWindow() const;
    // The window that carries the bar, while it exists.
    std::optional<WindowId> window() const;
    std::optional<QRectF> frame(WindowId window) const { return windows_.frame(window); }
    // How the bar is attached; none while detached.
    std::optional<UpdateBannerPlacement> placement() const {
        return window() ? placement_ : std::nullopt;
    }
    bool isObserving() const { return observing_; }

    // Moves each visible window of the updater so that it is centred on `rect` (whole points).
    void recentreUpdaterWindows(const QRectF& rect);

private:
    UpdateBanner& banner_;
    BannerWindows& windows_;
    std::optional<WindowId> window_;
    std::optional<UpdateBannerPlacement> placement_;
    bool observing_ = false;
    // Work posted to the event loop runs only while the host exists.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace quill
