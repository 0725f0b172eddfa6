#pragma once
// The display link: a source of ticks on the main thread, each with the target time stamp
// (media-clock seconds) of the frame it is for. One is made for a surface's layer, so that it
// follows that surface's display; tests drive ticks by hand.

#include <functional>
#include <memory>

namespace quill {

class SurfaceLayer;

class DisplayLink {
public:
    virtual ~DisplayLink() = default;
    // The rate range: at least `minimum`, at most `maximum`, `preferred` when the display allows.
    virtual void setPreferredRate(float minimum, float maximum, float preferred) = 0;
    virtual void setPaused(bool paused) = 0;
    // Stops for good; no tick arrives afterwards.
    virtual void invalidate() = 0;
};

using DisplayLinkTick = std::function<void(double targetTimestamp)>;
using DisplayLinkFactory =
    std::function<std::unique_ptr<DisplayLink>(SurfaceLayer& layer, DisplayLinkTick tick)>;

}  // namespace quill
