#pragma once
// AutoQuality: one display's automatic resolution scale, 1.0 or 0.5. A very large display starts
// at half resolution when the scene's predicted GPU load is over budget, and drops to half once its
// measured load has stayed over budget for a sustained time. Half is final: the owner makes a new
// value when the scene or the display's size changes. Time is seconds on a monotonic clock.

#include <cstdint>
#include <optional>

#include "core/SceneInfo.h"

namespace quill {

class AutoQuality {
public:
    static constexpr double budgetPercent = 15.0;   // GPU load budget, percent of each second
    static constexpr double lowClockFactor = 1.65;  // applied to the measured cost in predictions
    static constexpr std::int64_t bigPanelPixels = 6000000;  // only larger displays are scaled down
    static constexpr double overrunSeconds = 8.0;            // sustained overload before the drop

    // Predicted GPU load in percent of each second: the frame cost in milliseconds, times
    // lowClockFactor, times the frame rate, over 1000 ms, times 100.
    static double predictedPercent(const SceneCost& cost, std::int64_t pixels, int fps);
    // 0.5 for a display above bigPanelPixels whose predicted load is over budget, else 1.0.
    static float initialScale(const SceneCost& cost, std::int64_t pixels, int fps);

    // `pixels`: the surface's size in device pixels at full scale.
    AutoQuality(const SceneCost& cost, std::int64_t pixels, int fps);

    std::int64_t pixels() const { return pixels_; }
    float scale() const { return scale_; }
    // When the current run of over-budget measurements began; none otherwise.
    std::optional<double> overSince() const { return overSince_; }

    // Takes one measurement of the display's GPU load (percent of wall time) at `now` and returns
    // the scale after it. A measurement that is not a number counts as not over budget.
    float observe(double gpuPercent, double now);

    friend bool operator==(const AutoQuality&, const AutoQuality&) = default;

private:
    std::int64_t pixels_;
    float scale_;
    std::optional<double> overSince_;
};

}  // namespace quill
