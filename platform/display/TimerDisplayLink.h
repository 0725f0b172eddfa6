#pragma once
// The display link as a precise main-thread timer: ticks on the grid of LinkTimeline at the
// preferred rate, each reporting its target time stamp on the media clock.

#include <memory>

#include <QTimer>

#include "platform/display/DisplayLink.h"
#include "platform/display/LinkTimeline.h"
#include "platform/display/MediaClock.h"

namespace quill {

class TimerDisplayLink final : public DisplayLink {
public:
    explicit TimerDisplayLink(DisplayLinkTick tick, MediaClock clock = systemMediaClock());
    ~TimerDisplayLink() override;

    void setPreferredRate(float minimum, float maximum, float preferred) override;
    void setPaused(bool paused) override;
    void invalidate() override;

    // A factory for the frame driver.
    static DisplayLinkFactory factory();

private:
    void arm();
    void fire();

    DisplayLinkTick tick_;
    MediaClock clock_;
    LinkTimeline timeline_;
    QTimer timer_;
    bool paused_ = true;
    bool invalid_ = false;
    // Cleared when the link is destroyed, which a tick may do (the driver replaces its link).
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace quill
