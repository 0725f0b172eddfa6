/*
 * Paces frames for a set of surfaces from one display link. reconfigure picks the surface whose
 * link drives the ticks and sets the link's rate. tick, called by the link, gathers the due
 * surfaces, skips the tick when the GPU lags, and encodes one command buffer for all of them.
 * collectFinished reaps completed buffers, updates a GPU time estimate and splits each buffer's
 * time over its surfaces by pixel count. measure turns frame counts and GPU time into rates.
 * Surfaces are held by pointer and report changes and removal through the listener the driver
 * installs.
 */
#include "engine/FrameDriver.h"

#include <algorithm>
#include <cmath>

#include "engine/FrameEncoder.h"

namespace quill {

FrameDriver::FrameDriver(SceneHost& host, FrameDriverOptions options)
    : host_(host), options_(std::move(options)) {}

// The installed listeners capture this, so they are cleared before the driver goes. stop first
// drops the link, whose callback calls tick.
FrameDriver::~FrameDriver() {
    stop();
    for (SceneSurfaceView* s : surfaces_) s->setListener({});
}

void FrameDriver::addSurface(SceneSurfaceView& surface) {
    // Adding a surface twice replaces its listener but keeps a single entry in the list.
    surface.setListener({[this] { reconfigure(); }, [this, &surface] { removeSurface(surface); }});
    if (std::find(surfaces_.begin(), surfaces_.end(), &surface) == surfaces_.end())
        surfaces_.push_back(&surface);
    reconfigure();
}

void FrameDriver::removeSurface(SceneSurfaceView& surface) {
    std::erase(surfaces_, &surface);
    // Command buffers still in flight keep the surface's pixels for the split, not the surface.
    for (InFlight& f : inFlight_)
        for (Drawn& d : f.drawn)
            if (d.surface == &surface) d.surface = nullptr;
    rates_.erase(&surface);
    if (QuillScene* scene = host_.scene()) scene->forgetView(surface.id());
    // Losing the link's surface drops the link, and reconfigure below makes one on the new choice.
    if (linkSurface_ == &surface) dropLink();
    surface.setListener({});
    reconfigure();
}

void FrameDriver::dropLink() {
    if (link_) link_->invalidate();
    link_.reset();
    linkSurface_ = nullptr;
    linkPaused_ = false;
}

void FrameDriver::stop() { dropLink(); }

void FrameDriver::pauseLink() {
    if (link_) link_->setPaused(true);
    linkPaused_ = true;
    lastTick_.reset();
}

void FrameDriver::reconfigure() {
    std::vector<SceneSurfaceView*> inWindow, live;
    for (SceneSurfaceView* s : surfaces_) {
        if (!s->inWindow()) continue;
        inWindow.push_back(s);
        if (s->decision().isRendering()) live.push_back(s);
    }
    SceneSurfaceView* chosen = nullptr;
    // Among animating surfaces, the one with the lowest display index drives the link.
    if (!live.empty()) {
        chosen = live.front();
        for (SceneSurfaceView* s : live)
            if (s->displayIndex() < chosen->displayIndex()) chosen = s;
    } else {
        // With nothing animating, only a surface wanting a still frame keeps the link. The first
        // in surfaces_ order wins.
        host_.clearLastStep();
        for (SceneSurfaceView* s : inWindow)
            if (s->wantsStill()) {
                chosen = s;
                break;
            }
        if (!chosen) {
            // Nothing to draw: pause the link rather than drop it, so it can resume on the same
            // surface.
            pauseLink();
            return;
        }
    }
    if (!link_ || linkSurface_ != chosen) {
        dropLink();
        if (options_.makeLink)
            link_ = options_.makeLink(chosen->layer(), [this](double target) { tick(target); });
        linkSurface_ = chosen;
        // Resetting linkFPS_ to 0 forces the rate to be set below for the new link.
        linkFPS_ = 0;
        lastTick_.reset();
    }
    // 30 fps when only still frames are wanted; otherwise the fastest live surface's fps.
    int fps = 30;
    if (!live.empty()) {
        fps = 0;
        for (SceneSurfaceView* s : live) fps = std::max(fps, s->decision().fps());
    }
    if (static_cast<float>(fps) != linkFPS_) {
        const float f = static_cast<float>(fps);
        // At 60 fps the link may run from 48 to 60, preferring 60.
        if (link_) link_->setPreferredRate(0.8f * f, f, f);
        linkFPS_ = f;
        // This seeds the interval; tick then smooths it from real tick gaps.
        tickInterval_ = 1.0 / fps;
    }
    if (link_) link_->setPaused(false);
    linkPaused_ = false;
}

void FrameDriver::tick(double now) {
    stats.update([](FrameStats::Totals& t) { ++t.ticks; });
    if (lastTick_ && now > *lastTick_)
        tickInterval_ = 0.9 * tickInterval_ + 0.1 * (now - *lastTick_);
    lastTick_ = now;

    std::vector<SceneSurfaceView*> due;
    bool animating = false;
    for (SceneSurfaceView* s : surfaces_) {
        if (!s->inWindow()) continue;
        if (!s->decision().isRendering()) {
            if (s->wantsStill()) due.push_back(s);
        } else {
            animating = true;
            if (s->isDue(now, tickInterval_)) due.push_back(s);
        }
    }
    if (due.empty()) {
        // Pausing only when nothing animates keeps the link running between due frames of slower
        // surfaces.
        if (!animating) pauseLink();
        return;
    }
    // Finished buffers are collected first so they do not count as in flight below.
    collectFinished();
    if (gpuBehind()) {
        stats.update([](FrameStats::Totals& t) { ++t.skippedBusy; });
        return;
    }
    if (std::optional<std::string> failure = encodeFrame(due)) {
        // Nothing can be drawn as things are: rest until something changes.
        setDrawFailure(std::move(failure));
        pauseLink();
        return;
    }
    // A still-only frame was just drawn, so the link surface and rate are chosen again.
    if (!animating) reconfigure();
    measure();
}

bool FrameDriver::gpuBehind() const {
    // Behind when maxInFlight buffers are in flight. Behind also when any buffer is in flight and
    // a frame's GPU time exceeds the tick interval, e.g. 25 ms against 16.7 ms.
    if (inFlight_.size() > maxInFlight - 1) return true;
    return !inFlight_.empty() && gpuFrameSeconds_ > tickInterval_;
}

void FrameDriver::setDrawFailure(std::optional<std::string> reason) {
    // The handler is called only when the reason changes, including the change back to none.
    if (reason == drawFailure_) return;
    drawFailure_ = std::move(reason);
    if (onDrawFailure) onDrawFailure(drawFailure_);
}

std::optional<double> FrameDriver::drawnRate(const SceneSurfaceView& surface) const {
    const auto it = rates_.find(&surface);
    return it == rates_.end() ? std::nullopt : it->second.fps;
}

void FrameDriver::collectFinished() {
    host_.metal().device()->poll();
    std::erase_if(inFlight_, [this](InFlight& f) {
        const gpu::CommandBufferStatus status = f.commandBuffer->status();
        // Failed buffers are dropped without timing; unfinished ones stay in the list.
        if (status == gpu::CommandBufferStatus::error) return true;
        if (status != gpu::CommandBufferStatus::completed) return false;
        const double gpu = f.commandBuffer->gpuEndTime() - f.commandBuffer->gpuStartTime();
        const bool byCompletion =
            f.commandBuffer->gpuTimeSource() == gpu::GpuTimeSource::completion;
        stats.addGPUTime(gpu);
        stats.update([&](FrameStats::Totals& t) {
            ++(byCompletion ? t.timedByCompletion : t.timedByTimestamps);
        });
        // One long frame counts at once; shorter ones bring the estimate down over a few frames.
        if (std::isfinite(gpu) && gpu >= 0)
            gpuFrameSeconds_ = std::max(gpu, 0.5 * gpuFrameSeconds_ + 0.5 * gpu);
        long total = 0;
        for (const Drawn& d : f.drawn) total += d.pixels;
        // The time is split by pixels. A 10 ms buffer that drew 1000×1000 and 500×500 gives 8 ms
        // and 2 ms. A removed surface's share is skipped but still counts in the total.
        if (total > 0) {
            for (const Drawn& d : f.drawn) {
                if (!d.surface) continue;
                const double share =
                    gpu * static_cast<double>(d.pixels) / static_cast<double>(total);
                d.surface->stats().addGPUTime(share);
            }
        }
        return true;
    });
}

std::optional<std::string> FrameDriver::encodeFrame(const std::vector<SceneSurfaceView*>& due) {
    // t0 to t1 times the simulation step, and t1 to t2 the encoding.
    const double t0 = options_.clock();
    bool active = false;
    for (SceneSurfaceView* s : due) active = active || s->decision().isRendering();
    const SceneFrame frame = host_.makeFrame(active, t0, minStep);
    const double t1 = options_.clock();

    for (SceneSurfaceView* s : due) {
        if (!s->interactive()) continue;
        // The pointer is read at most once per pointerReadSeconds, and only when some due surface
        // is interactive. The loop stops at the first such surface.
        if (t0 - lastMouseRead_ >= pointerReadSeconds && options_.pointer) {
            if (auto p = options_.pointer()) mouse_ = *p;
            lastMouseRead_ = t0;
        }
        break;
    }

    QuillScene* scene = host_.scene();
    if (!scene)
        return host_.loading() ? std::nullopt : std::optional<std::string>("no scene is loaded");
    // The surfaces that have a drawable this tick, with their views.
    struct Due {
        SceneSurfaceView* surface;
        Drawable drawable;
    };
    std::vector<Due> drawing;
    std::vector<FrameView> views;
    for (SceneSurfaceView* s : due) {
        std::optional<Drawable> drawable = s->layer().nextDrawable();
        if (!drawable) continue;
        const SceneView view =
            s->makeView(*drawable->texture, mouse_, t0, 1.0 / std::max(1, s->pacer().targetFPS()));
        drawing.push_back({s, *drawable});
        views.push_back({view, drawable->texture, &s->mainTargets(),
                         [this, s, now = frame.now](gpu::RenderCommandEncoder& e) {
                             host_.drawFade(e, s->id(), now);
                         }});
    }
    // No drawable free this tick (every one on its way to the screen): try again at the next,
    // without queueing an empty command buffer behind the presentations.
    if (drawing.empty()) return std::nullopt;
    auto commandBuffer = host_.metal().queue()->makeCommandBuffer();
    // A command buffer that cannot be made is not reported; the next tick retries.
    if (!commandBuffer) return std::nullopt;
    commandBuffer->setLabel("Quillmere frame");
    // drew has one entry per view, in the order of drawing.
    const std::vector<bool> drew =
        quill::encodeFrame(*host_.metal().device(), *commandBuffer, *scene, host_.sampleCount(),
                           frame, views, host_.info().title);

    std::vector<Drawn> drawn;
    for (std::size_t i = 0; i < drawing.size(); ++i) {
        // A drawable nothing was drawn into holds undefined contents: it is never shown, and the
        // surface keeps its wish for a still frame.
        if (!drew[i]) continue;
        SceneSurfaceView& s = *drawing[i].surface;
        const gpu::Texture& texture = *drawing[i].drawable.texture;
        // Presentation is scheduled on the command buffer before it is committed.
        s.layer().present(drawing[i].drawable, *commandBuffer);
        s.frameShown(views[i].view);
        if (s.decision().isRendering()) ++rates_[&s].frames;
        drawn.push_back({&s, static_cast<long>(texture.width()) * texture.height()});
    }
    commandBuffer->commit();
    if (drawn.empty()) {
        const std::optional<gpu::Error> error = commandBuffer->error();
        // Nothing drew, so the buffer's error, if any, becomes the failure reason and the buffer
        // is not tracked.
        return "the main pass could not be made" + (error ? ": " + error->message : std::string());
    }
    setDrawFailure(std::nullopt);
    const double t2 = options_.clock();
    inFlight_.push_back({commandBuffer, std::move(drawn)});
    stats.update([&](FrameStats::Totals& t) {
        ++t.commandBuffers;
        t.encodeSeconds += t2 - t1;
        t.simSeconds += t1 - t0;
    });
    return std::nullopt;
}

void FrameDriver::measure() {
    const double now = options_.clock();
    // The first call only sets the baseline and clears the counters, so the first window starts
    // clean.
    if (lastMeasure_ == 0) {
        lastMeasure_ = now;
        for (SceneSurfaceView* s : surfaces_) {
            s->stats().takeAuto();
            rates_[s].frames = 0;
        }
        return;
    }
    if (now - lastMeasure_ < measureSeconds) return;
    const double elapsed = now - lastMeasure_;
    lastMeasure_ = now;
    for (SceneSurfaceView* s : surfaces_) {
        Rate& rate = rates_[s];
        rate.fps = s->decision().isRendering()
                       ? std::optional<double>(static_cast<double>(rate.frames) / elapsed)
                       : std::nullopt;
        rate.frames = 0;
        const double gpu = s->stats().takeAuto();
        // GPU busy percent over the window: 0.5 s of GPU time in 2 s gives 25.
        if (s->decision().isRendering() && onMeasure) onMeasure(*s, gpu / elapsed * 100);
    }
}

}  // namespace quill
