/*
 * Picks a display's resolution scale from a scene's predicted cost at construction and from
 * measured GPU load afterwards. Once the scale is 0.5, or the display is not above bigPanelPixels,
 * observe() just returns it.
 */
#include "core/AutoQuality.h"

namespace quill {

double AutoQuality::predictedPercent(const SceneCost& cost, std::int64_t pixels, int fps) {
    // Dividing by 10 is the same as ms/1000·fps·100. Example: 2 ms at 60 fps gives 2·1.65·60/10 =
    // 19.8%, which is over the 15% budget.
    return cost.milliseconds(pixels) * lowClockFactor * static_cast<double>(fps) / 10.0;
}

float AutoQuality::initialScale(const SceneCost& cost, std::int64_t pixels, int fps) {
    return pixels > bigPanelPixels && predictedPercent(cost, pixels, fps) > budgetPercent ? 0.5f
                                                                                          : 1.0f;
}

AutoQuality::AutoQuality(const SceneCost& cost, std::int64_t pixels, int fps)
    : pixels_(pixels), scale_(initialScale(cost, pixels, fps)) {}

float AutoQuality::observe(double gpuPercent, double now) {
    if (scale_ != 1.0f || pixels_ <= bigPanelPixels) {
        overSince_.reset();
        return scale_;
    }
    // Written as "not above" so that a measurement that is not a number never counts as overload.
    if (!(gpuPercent > budgetPercent)) {
        overSince_.reset();
        return 1.0f;
    }
    if (!overSince_) overSince_ = now;
    // The drop comes only after eight seconds of unbroken overload; any measurement within budget
    // resets the run.
    if (now - *overSince_ < overrunSeconds) return 1.0f;
    scale_ = 0.5f;
    overSince_.reset();
    return 0.5f;
}

}  // namespace quill
