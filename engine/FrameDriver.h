#pragma once
// The frame loop. One display link, taken from one of the attached surfaces, ticks at the highest
// rate any surface needs. Each tick decides which surfaces are due (their pacers, or a wanted still
// frame), reaps the command buffers the GPU has finished (measuring GPU time), skips the tick when
// the GPU is behind, and otherwise encodes one command buffer that draws the scene into every due
// surface. Every two seconds it reports each surface's GPU load and frame rate. Main thread; it
// never waits for the GPU (committing returns at once, finished work is found by polling).
//
// The GPU is behind when three command buffers are in flight, or one while the GPU takes longer for
// a frame than a tick lasts: frames then follow the rate the GPU sustains, one at a time, with no
// backlog of ticks and no burst once a long frame is done. (One at a time also because the software
// rasteriser draws a frame only when it is presented or its timestamps are read: a second frame
// queued behind it would make the main thread's read of the first one's times wait for a frame.)
//
// A frame that can never be drawn (no scene, or every main pass refused) rests the link: nothing
// ticks until a surface changes (a scene, settings or displays change reaches it) and the driver
// tries again. `drawFailure` tells why while it rests.

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/display/DisplayLink.h"
#include "engine/FrameStats.h"
#include "engine/SceneHost.h"
#include "engine/SceneSurfaceView.h"
#include "platform/display/MediaClock.h"

namespace quill {

struct FrameDriverOptions {
    DisplayLinkFactory makeLink;
    MediaClock clock = systemMediaClock();
    // The pointer's position in screen coordinates (y up); none when it cannot be read.
    std::function<std::optional<ScreenPoint>()> pointer;
};

class FrameDriver {
public:
    static constexpr int maxInFlight = 3;
    static constexpr double measureSeconds = 2;
    static constexpr double pointerReadSeconds = 0.095;
    static constexpr double minStep = 0.004;

    FrameDriver(SceneHost& host, FrameDriverOptions options);
    ~FrameDriver();
    FrameDriver(const FrameDriver&) = delete;
    FrameDriver& operator=(const FrameDriver&) = delete;

    void addSurface(SceneSurfaceView& surface);
    void removeSurface(SceneSurfaceView& surface);
    void reconfigure();
    void stop();

    // One display-link tick for the frame at `targetTimestamp`.
    void tick(double targetTimestamp);

    // Called every two seconds for each attached surface that is not paused, with its GPU load in
    // percent of the elapsed time.
    std::function<void(SceneSurfaceView&, double)> onMeasure;
    // Called when drawing starts failing (with the reason) and when it works again (none).
    std::function<void(const std::optional<std::string>&)> onDrawFailure;

    SceneHost& host() { return host_; }
    FrameStats stats;
    const std::vector<SceneSurfaceView*>& surfaces() const { return surfaces_; }
    bool hasLink() const { return link_ != nullptr; }
    bool linkPaused() const { return linkPaused_; }
    SceneSurfaceView* linkSurface() const { return linkSurface_; }
    float linkFPS() const { return linkFPS_; }
    std::optional<double> lastTick() const { return lastTick_; }
    std::size_t inFlightCount() const { return inFlight_.size(); }
    // Why nothing can be drawn, while the link rests for it.
    const std::optional<std::string>& drawFailure() const { return drawFailure_; }
    // The frames a second the surface was drawn at over the last measurement (none before one).
    std::optional<double> drawnRate(const SceneSurfaceView& surface) const;

private:
    struct Drawn {
        SceneSurfaceView* surface;
        long pixels;
    };
    struct InFlight {
        std::shared_ptr<gpu::CommandBuffer> commandBuffer;
        std::vector<Drawn> drawn;
    };

    void collectFinished();
    // Encodes and commits; returns why nothing could be drawn into any surface that had a drawable.
    std::optional<std::string> encodeFrame(const std::vector<SceneSurfaceView*>& due);
    bool gpuBehind() const;
    void setDrawFailure(std::optional<std::string> reason);
    void measure();
    void pauseLink();
    void dropLink();

    SceneHost& host_;
    FrameDriverOptions options_;
    std::vector<SceneSurfaceView*> surfaces_;
    std::unique_ptr<DisplayLink> link_;
    SceneSurfaceView* linkSurface_ = nullptr;
    bool linkPaused_ = false;
    float linkFPS_ = 0;
    std::vector<InFlight> inFlight_;
    std::optional<double> lastTick_;
    double tickInterval_ = 1.0 / 30;
    double lastMeasure_ = 0;
    ScreenPoint mouse_{-10000, -10000};
    double lastMouseRead_ = 0;
    double gpuFrameSeconds_ = 0;
    std::optional<std::string> drawFailure_;
    struct Rate {
        long frames = 0;  // animated frames since the last measurement
        std::optional<double> fps;
    };
    std::map<const SceneSurfaceView*, Rate> rates_;
};

}  // namespace quill
