#pragma once
// What the update bar's window host needs of the window system: the application's windows as the
// pick rule sees them, front to back; their frames; putting a bar into a window and taking it out;
// moving a window; word of windows that go away or become active; and a turn of the event loop.
//
// `QtBannerWindows` (QtBannerWindows.h) serves the Qt widget windows of this process;
// `FakeBannerWindows` (FakeBannerWindows.h) is a scripted stand-in for tests. Main thread.

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include <QPointF>
#include <QRectF>

#include "update_banner/UpdateBannerLogic.h"

namespace quill {

class UpdateBanner;

class BannerWindows {
public:
    using WindowId = std::int64_t;

    struct Observer {
        std::function<void(WindowId)> wentAway;  // a window closed, was hidden or was minimised
        std::function<void()> becameKey;         // a window became the active window
    };

    virtual ~BannerWindows() = default;

    // The application's windows, front to back.
    virtual std::vector<UpdateWindowCandidate> candidates() const = 0;
    // The window's frame in screen points; none when the window no longer exists.
    virtual std::optional<QRectF> frame(WindowId window) const = 0;
    // Puts a new bar showing `banner` into the window, as a strip above its content
    // (titlebarAccessory) or over the top of its content (overlay). False when the window is gone
    // or cannot hold a bar.
    virtual bool attachBar(WindowId window, UpdateBannerPlacement placement,
                           UpdateBanner& banner) = 0;
    // Takes the bar out of the window, if it holds one.
    virtual void detachBar(WindowId window) = 0;
    virtual void setFrameOrigin(WindowId window, QPointF origin) = 0;
    // Starts telling `observer` of window changes (replacing an earlier observer), or stops.
    virtual void observe(Observer observer) = 0;
    virtual void stopObserving() = 0;
    // Runs `work` at the next turn of the main event loop.
    virtual void post(std::function<void()> work) = 0;
};

}  // namespace quill
