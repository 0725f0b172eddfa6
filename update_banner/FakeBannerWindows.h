#pragma once
// A scripted window system for the update bar's tests: windows are records listed front to back,
// and the test closes, minimises, restores and activates them. Work posted to the event loop
// waits until the test runs the next turn.

#include <deque>

#include "update_banner/BannerWindows.h"

namespace quill {

class FakeBannerWindows final : public BannerWindows {
public:
    struct Window {
        UpdateWindowCandidate candidate;
        QRectF frame;
        bool canHoldBar = true;  // false: a window without content to put a bar into
        std::optional<UpdateBannerPlacement> bar;
    };

    // An ordinary visible window with a title bar, at the back.
    WindowId add(QRectF frame, bool titled = true);
    // Any window, at the back; its width and height follow `frame`.
    WindowId add(UpdateWindowCandidate candidate, QRectF frame, bool canHoldBar = true);
    Window* find(WindowId id);

    void close(WindowId id);     // tells the observer, then the window is gone
    void minimise(WindowId id);  // tells the observer
    void restore(WindowId id);   // visible again, tells no one
    void activate(WindowId id);  // to the front as the key window, tells the observer
    void release(WindowId id);   // gone without a word

    // Runs the work posted so far; returns how many pieces ran.
    int runNextTurn();
    bool isObserved() const { return static_cast<bool>(observer_.wentAway); }
    int observeCalls() const { return observeCalls_; }

    std::vector<Window> windows;  // front to back

    std::vector<UpdateWindowCandidate> candidates() const override;
    std::optional<QRectF> frame(WindowId window) const override;
    bool attachBar(WindowId window, UpdateBannerPlacement placement, UpdateBanner& banner) override;
    void detachBar(WindowId window) override;
    void setFrameOrigin(WindowId window, QPointF origin) override;
    void observe(Observer observer) override;
    void stopObserving() override;
    void post(std::function<void()> work) override;

private:
    Observer observer_;
    int observeCalls_ = 0;
    WindowId next_ = 0;
    std::deque<std::function<void()>> posted_;
};

}  // namespace quill
