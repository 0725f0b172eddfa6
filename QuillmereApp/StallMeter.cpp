/*
 * Measures how late a precise 50 ms timer on the main thread fires, and keeps the longest lateness
 * until it is taken.
 */
#include "QuillmereApp/StallMeter.h"

#include <algorithm>

namespace quill {

StallMeter::StallMeter() {
    clock_.start();
    last_ = clock_.nsecsElapsed();
    timer_.setTimerType(Qt::PreciseTimer);
    timer_.setInterval(periodMs);
    QObject::connect(&timer_, &QTimer::timeout, [this] {
        const qint64 now = clock_.nsecsElapsed();
        // For example, a firing 180 ms after the last records a 130 ms stall.
        longest_ = std::max(longest_, now - last_ - qint64{periodMs} * 1000000);
        last_ = now;
    });
    timer_.start();
}

double StallMeter::takeLongestMs() {
    // A stall still going on when the report is made counts too.
    const qint64 now = clock_.nsecsElapsed();
    const qint64 longest = std::max(longest_, now - last_ - qint64{periodMs} * 1000000);
    longest_ = 0;
    // An early firing gives a negative value, which is clamped to 0.
    return static_cast<double>(std::max<qint64>(longest, 0)) / 1e6;
}

}  // namespace quill
