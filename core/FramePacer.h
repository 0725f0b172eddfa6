#pragma once
// FramePacer: decides, on every tick of a display link, whether one display is due for a frame at
// its target rate. It tolerates tick jitter (a frame due within half a tick is drawn) and does not
// try to catch up after a stall: a frame more than a whole interval late restarts the schedule.
// Time is the caller's monotonic clock in seconds.

#include <optional>

namespace quill {

class FramePacer {
public:
    // A target below 1 is taken as 1 frame a second.
    explicit FramePacer(int targetFPS);

    int targetFPS() const { return targetFPS_; }
    // When the next frame is due; none before the first frame and after a reset or target change.
    std::optional<double> nextDue() const { return nextDue_; }

    // A new target clears the schedule (the next call draws at once); the same target keeps it.
    void setTarget(int fps);
    // Clears the schedule: the next call draws at once.
    void reset() { nextDue_.reset(); }

    // Whether to draw on the tick at `now`, with `refreshInterval` seconds between ticks.
    bool shouldRender(double now, double refreshInterval);

    friend bool operator==(const FramePacer&, const FramePacer&) = default;

private:
    int targetFPS_;
    std::optional<double> nextDue_;
};

}  // namespace quill
