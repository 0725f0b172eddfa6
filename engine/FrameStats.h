#pragma once
// Counters of the frame driver and of each surface: totals for the performance report and the
// automatic-quality accumulator. Main thread only: ticks, encodes, finished command buffers
// (collected at the main thread's poll), frames shown and the report all happen there.

#include <utility>

namespace quill {

class FrameStats {
public:
    struct Totals {
        long frames = 0;          // animated frames presented
        long stills = 0;          // still frames presented
        long commandBuffers = 0;  // frame command buffers committed with at least one surface drawn
        double gpuSeconds = 0;    // GPU time of finished command buffers
        double encodeSeconds = 0;  // CPU time encoding after the scene update
        long skippedBusy = 0;      // ticks skipped because too many command buffers were in flight
        long ticks = 0;            // display-link ticks
        double simSeconds = 0;     // CPU time building the frame and updating the scene
        long timedByTimestamps = 0;  // finished command buffers timed by the GPU's timestamps
        long timedByCompletion = 0;  // ... by when the CPU saw them able to start and done
    };

    // The longest GPU time taken as a frame's; longer is a stall (a sleep mid-frame), not work.
    static constexpr double maxFrameSeconds = 10;

    const Totals& totals() const { return state_; }
    // The totals, reset to zero in the same step (for the performance report).
    Totals takeTotals() { return std::exchange(state_, Totals{}); }
    template <class F>
    void update(F&& change) {
        change(state_);
    }

    // GPU seconds since the last measurement.
    double autoSeconds() const { return auto_; }
    // Returns the accumulated seconds and resets them to 0.
    double takeAuto() { return std::exchange(auto_, 0.0); }

    // Adds a GPU time to the totals and to the accumulator when 0 < seconds < maxFrameSeconds. (The
    // software rasteriser takes seconds for a large frame: that is load automatic quality must
    // see.)
    void addGPUTime(double seconds) {
        if (!(seconds > 0 && seconds < maxFrameSeconds)) return;
        state_.gpuSeconds += seconds;
        auto_ += seconds;
    }

private:
    Totals state_;
    double auto_ = 0;
};

}  // namespace quill
