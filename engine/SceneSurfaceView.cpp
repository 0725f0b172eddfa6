/*
 * Keeps one surface's drawable in step with its window, view size, backing scale and render scale,
 * and tells its listener when whether or how often it must be drawn may have changed. Platform
 * calls and apply lead to updateDrawableSize, which resizes the layer and clears hasFrame_. A
 * paused surface that lost its frame then raises wantsStill_ through requestStill. The frame
 * driver calls makeView and, once the frame is presented, frameShown, which sets hasFrame_ again
 * and, when paused, clears wantsStill_.
 */
#include "engine/SceneSurfaceView.h"

#include <algorithm>
#include <cmath>

#include "platform/log/EventLog.h"

namespace quill {

SceneSurfaceView::SceneSurfaceView(std::shared_ptr<SurfaceLayer> layer, double screenScale)
    : layer_(std::move(layer)), screenScale_(screenScale) {}

SceneSurfaceView::~SceneSurfaceView() {
    // Taken out first: the driver that hears it lets go of the surface, listener included.
    const Listener listener = std::move(listener_);
    if (listener.gone) listener.gone();
}

void SceneSurfaceView::changed() {
    if (listener_.changed) listener_.changed();
}

double SceneSurfaceView::backingScale() const {
    // Inside a window the window's backing scale is used; outside one, the screen scale given at
    // construction is used.
    if (window_) return window_->backingScale;
    return screenScale_;
}

void SceneSurfaceView::moveToWindow(std::optional<SurfaceWindow> window) {
    window_ = window;
    updateDrawableSize();
    // Only entering a window asks for a still, and only while no frame is shown; changed() is
    // called on leaving too.
    if (window_ && !hasFrame_) requestStill();
    changed();
}

void SceneSurfaceView::setFrameSize(double width, double height) {
    width_ = width;
    height_ = height;
    updateDrawableSize();
}

void SceneSurfaceView::setWindowGeometry(SurfaceWindow window) {
    // Geometry reports made outside a window are ignored, so only moveToWindow can put the surface
    // into one.
    if (!window_) return;
    window_ = window;
    updateDrawableSize();
}

void SceneSurfaceView::apply(const RenderDecision& next) {
    const RenderDecision old = decision_;
    decision_ = next;
    if (!next.isRendering()) {
        if (!hasFrame_) requestStill();
    } else {
        // An fps of zero or less still gives the pacer a target of 1.
        pacer_.setTarget(std::max(1, next.fps()));
        // Only a switch from paused to rendering resets the pacer; a new fps while already
        // rendering keeps its state.
        if (!old.isRendering()) pacer_.reset();
        // A rendering decision must carry a scale, since it is dereferenced without a check.
        const float nextScale = *next.scale();
        if (scale_ != nextScale) {
            scale_ = nextScale;
            updateDrawableSize();
        }
    }
    // Pacer and scale are updated above even for an unchanged decision; only logging and notifying
    // are skipped.
    if (next == old) return;
    logEvent("display " + std::to_string(displayIndex_) + ": " + next.label());
    changed();
}

void SceneSurfaceView::updateDrawableSize() {
    const double b = backingScale();
    layer_->setContentsScale(b);
    // Example: 400 points wide, backing scale 2 and render scale 0.5 give round(400) = 400 pixels;
    // a result of 0 is raised to 1.
    const int w = std::max(static_cast<int>(std::round(width_ * b * scale_)), 1);
    const int h = std::max(static_cast<int>(std::round(height_ * b * scale_)), 1);
    // A width of one point or less (or NaN), or an unchanged size, leaves the drawable, hasFrame_
    // and wantsStill_ as they are.
    if ((w == layer_->drawableWidth() && h == layer_->drawableHeight()) || !(width_ > 1)) return;
    layer_->setDrawableSize(w, h);
    hasFrame_ = false;
    if (!decision_.isRendering() && inWindow()) requestStill();
}

void SceneSurfaceView::requestStill() {
    // With no window or no real drawable, nothing is asked; updateDrawableSize asks again once the
    // size is set.
    if (!inWindow() || layer_->drawableWidth() <= 1) return;
    wantsStill_ = true;
    changed();
}

long SceneSurfaceView::fullPixelCount() const {
    const double b = backingScale();
    // Each side is truncated before multiplying: 1440 by 900 points at scale 2 gives 2880 times
    // 1800 = 5,184,000.
    return static_cast<long>(width_ * b) * static_cast<long>(height_ * b);
}

SceneView SceneSurfaceView::makeView(const gpu::Texture& texture, ScreenPoint mouse, double now,
                                     double dt) {
    std::optional<float2> pointer;
    bool active = false;
    if (interactive_ && window_) {
        const ScreenRect& f = window_->frame;
        // lastMouse_ starts at (-1, -1), so the first real position counts as a move and opens the
        // 2.5-second activity window.
        if (mouse != lastMouse_) {
            lastMouse_ = mouse;
            lastMouseMove_ = now;
        }
        float2 target{0, 0};
        // The target is the pointer's offset from the window centre in half-sizes, clamped: frame
        // x 0, width 1000 and mouse x 750 give (750 - 500) / 500 = 0.5.
        if (parallaxEnabled_) {
            target = float2(
                static_cast<float>(std::clamp((mouse.x - f.midX()) / (f.width / 2), -1.0, 1.0)),
                static_cast<float>(std::clamp((mouse.y - f.midY()) / (f.height / 2), -1.0, 1.0)));
        }
        // Easing that does not depend on frame rate: at dt = 1/60, k ≈ 0.013; steps over 0.2 s
        // count as 0.2 s, so k never exceeds about 0.148.
        const double k = dt <= 0.2 ? 1 - std::exp(-0.8 * dt) : 1 - std::exp(-0.16);
        const float kf = static_cast<float>(k);
        parallax_ = float2(parallax_.x + (target.x - parallax_.x) * kf,
                           parallax_.y + (target.y - parallax_.y) * kf);
        // The pointer is set only inside the frame and runs from -1 at the left and bottom edges
        // to just under 1 at the right and top edges.
        if (f.contains(mouse)) {
            pointer = float2(static_cast<float>((mouse.x - f.x) / f.width) * 2 - 1,
                             static_cast<float>((mouse.y - f.y) / f.height) * 2 - 1);
            active = now - lastMouseMove_ < 2.5;
        }
    } else {
        parallax_ = float2(0, 0);
    }
    SceneView view;
    view.id = id();
    view.displayIndex = displayIndex_;
    view.width = texture.width();
    view.height = texture.height();
    view.pixelScale = scale_;
    view.parallax = parallaxEnabled_ && interactive_ ? parallax_ : float2(0, 0);
    view.pointer = pointer;
    view.pointerActive = active && pointerReacts_;
    view.reactsToPointer = interactive_ && pointerReacts_;
    return view;
}

void SceneSurfaceView::frameShown(const SceneView& view) {
    hasFrame_ = true;
    lastView_ = view;
    // The decision at presenting time picks the counter; only a paused frame satisfies a wanted
    // still.
    if (decision_.isRendering()) {
        stats_.update([](FrameStats::Totals& t) { ++t.frames; });
    } else {
        wantsStill_ = false;
        stats_.update([](FrameStats::Totals& t) { ++t.stills; });
    }
}

void SceneSurfaceView::sceneReplaced() {
    targets_ = MainTargets{};
    hasFrame_ = false;
    // A new scene is a change for the driver, also while animating: the link may be resting.
    if (!decision_.isRendering()) requestStill();
    else changed();
}

}  // namespace quill
