/*
 * Drives a display link with a single-shot precise QTimer. Unpausing starts the timeline at the
 * clock's current time and arms the timer. Each firing asks the timeline for a target time, passes
 * it to the tick and re-arms. Pausing or invalidating stops both the timer and the timeline, and
 * after invalidate setPaused does nothing. The link starts paused, so it ticks only after
 * setPaused(false).
 */
#include "platform/display/TimerDisplayLink.h"

#include <cmath>

namespace quill {

TimerDisplayLink::TimerDisplayLink(DisplayLinkTick tick, MediaClock clock)
    : tick_(std::move(tick)), clock_(std::move(clock)) {
    // Single-shot because each firing re-arms with a fresh delay from the timeline, so ticks
    // follow its grid rather than a fixed interval.
    timer_.setSingleShot(true);
    timer_.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer_, &QTimer::timeout, [this] { fire(); });
}

TimerDisplayLink::~TimerDisplayLink() {
    *alive_ = false;
    timer_.stop();
}

// Only the preferred rate reaches the timeline; the minimum and maximum are dropped.
void TimerDisplayLink::setPreferredRate(float, float, float preferred) {
    timeline_.setRate(preferred);
}

void TimerDisplayLink::setPaused(bool paused) {
    if (invalid_ || paused == paused_) return;
    paused_ = paused;
    if (paused) {
        timer_.stop();
        timeline_.stop();
    } else {
        timeline_.start(clock_());
        arm();
    }
}

void TimerDisplayLink::invalidate() {
    invalid_ = true;
    timer_.stop();
    timeline_.stop();
}

void TimerDisplayLink::arm() {
    auto delay = timeline_.delay(clock_());
    if (!delay) return;
    // The delay is in seconds and is rounded up to whole milliseconds so the timer never fires
    // early, e.g. 0.0162 s becomes 17 ms.
    timer_.start(static_cast<int>(std::ceil(*delay * 1000)));
}

void TimerDisplayLink::fire() {
    if (invalid_ || paused_) return;
    // This local copy keeps the flag alive even if the tick destroys the link, so the check below
    // never reads a destroyed member.
    const std::shared_ptr<bool> alive = alive_;
    if (auto target = timeline_.fire(clock_())) tick_(*target);
    // The tick may have paused, invalidated or destroyed the link.
    if (!*alive) return;
    if (!invalid_ && !paused_) arm();
}

DisplayLinkFactory TimerDisplayLink::factory() {
    return [](SurfaceLayer&, DisplayLinkTick tick) {
        return std::make_unique<TimerDisplayLink>(std::move(tick));
    };
}

}  // namespace quill
