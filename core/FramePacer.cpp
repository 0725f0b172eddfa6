/*
 * Keeps one optional due time and moves it forward by one target interval each time a tick is told
 * to draw.
 */
#include "core/FramePacer.h"

#include <algorithm>

namespace quill {

FramePacer::FramePacer(int targetFPS) : targetFPS_(std::max(targetFPS, 1)) {}

void FramePacer::setTarget(int fps) {
    const int t = std::max(fps, 1);
    if (t == targetFPS_) return;
    targetFPS_ = t;
    nextDue_.reset();
}

bool FramePacer::shouldRender(double now, double refreshInterval) {
    const double interval = 1.0 / static_cast<double>(targetFPS_);
    if (!nextDue_) {
        nextDue_ = now + interval;
        return true;
    }
    // At 30 fps on 60 Hz ticks, a frame due at 1.0333 draws at 1.03, since 1.0333 <= 1.03 +
    // 0.0083.
    if (*nextDue_ <= now + refreshInterval * 0.5) {
        // More than a whole interval late: restart the schedule rather than catch up.
        if (now - *nextDue_ > interval) {
            nextDue_ = now + interval;
        } else {
            *nextDue_ += interval;
        }
        return true;
    }
    return false;
}

}  // namespace quill
