#include "platform/display/LinkTimeline.h"

#include <algorithm>

namespace quill {

LinkTimeline::LinkTimeline(double fps) : period_(1.0 / std::max(1.0, fps)) {}

void LinkTimeline::setRate(double fps) { period_ = 1.0 / std::max(1.0, fps); }

void LinkTimeline::start(double now) { next_ = now + period_; }

std::optional<double> LinkTimeline::delay(double now) const {
    if (!next_) return std::nullopt;
    return std::max(0.0, *next_ - now);
}

std::optional<double> LinkTimeline::fire(double now) {
    // Timers may fire a little early; up to a millisecond counts as on time.
    constexpr double earlyTolerance = 0.001;
    if (!next_ || now < *next_ - earlyTolerance) return std::nullopt;
    const double target = *next_;
    double next = target + period_;
    // More than a whole period late: start a fresh grid from now instead of bursting to catch up.
    if (next <= now) next = now + period_;
    next_ = next;
    return target;
}

}  // namespace quill
