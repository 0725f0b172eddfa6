/*
 * Reads, resets and adds to the report totals and the GPU-time accumulator, each guarded by its
 * own mutex.
 */
#include "engine/FrameStats.h"

#include <utility>

namespace quill {

FrameStats::Totals FrameStats::totals() const {
    std::lock_guard lock(stateMutex_);
    return state_;
}

FrameStats::Totals FrameStats::takeTotals() {
    std::lock_guard lock(stateMutex_);
    // exchange reads and zeroes the totals under one lock, so no addition between a read and a
    // reset is lost.
    return std::exchange(state_, Totals{});
}

double FrameStats::autoSeconds() const {
    std::lock_guard lock(autoMutex_);
    return auto_;
}

double FrameStats::takeAuto() {
    std::lock_guard lock(autoMutex_);
    return std::exchange(auto_, 0.0);
}

void FrameStats::addAuto(double seconds) {
    std::lock_guard lock(autoMutex_);
    auto_ += seconds;
}

void FrameStats::addGPUTime(double seconds) {
    // The negated test also turns away NaN.
    if (!(seconds > 0 && seconds < maxFrameSeconds)) return;
    update([&](Totals& t) { t.gpuSeconds += seconds; });
    addAuto(seconds);
}

}  // namespace quill
