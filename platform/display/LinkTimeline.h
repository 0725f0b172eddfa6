#pragma once
// The schedule of the display-link stand-in: when the next tick is due and which target time
// stamp it reports. The timer that drives it only asks this class; all decisions are here, so
// they can be tried on synthetic timelines.
//
// Ticks fall on a grid of the frame period from the moment the link starts. A tick reports the
// grid time it was meant for (its target time stamp), not the moment the timer fired. After a
// stall the grid is not caught up tick by tick: the next tick is one period after the late one.

#include <optional>

namespace quill {

class LinkTimeline {
public:
    // A rate below 1 is taken as 1 tick a second.
    explicit LinkTimeline(double fps = 60);

    double period() const { return period_; }
    // Changes the rate from the next tick on; the grid is kept until then.
    void setRate(double fps);

    // Starts (or restarts after a pause) the grid at `now`: the first tick is due one period later.
    void start(double now);
    bool running() const { return next_.has_value(); }
    void stop() { next_.reset(); }

    // The time the next tick is due, or none while stopped.
    std::optional<double> nextTarget() const { return next_; }
    // Seconds from `now` until the next tick (0 when it is due or overdue, none while stopped).
    std::optional<double> delay(double now) const;

    // The timer fired at `now`: returns the target time stamp of this tick and schedules the next,
    // or none when it fired early (before the tick is due) or while stopped.
    std::optional<double> fire(double now);

private:
    double period_;
    std::optional<double> next_;
};

}  // namespace quill
