#include "engine/SceneSurfaceView.h"

#include <algorithm>
#include <cmath>

#include "engine/FrameDriver.h"
#include "platform/log/EventLog.h"

namespace quill {

SceneSurfaceView::SceneSurfaceView(std::shared_ptr<SurfaceLayer> layer) : layer_(std::move(layer)) {}

SceneSurfaceView::~SceneSurfaceView() {
    if (driver) driver->removeSurface(*this);
}

void SceneSurfaceView::reconfigureDriver() {
    if (driver) driver->reconfigure();
}

double SceneSurfaceView::backingScale() const {
    if (window_) return window_->backingScale;
    return mainScreenScale_.value_or(2.0);
}

void SceneSurfaceView::moveToWindow(std::optional<SurfaceWindow> window) {
    window_ = window;
    updateDrawableSize();
    if (window_ && !hasFrame) requestStill();
    reconfigureDriver();
}

void SceneSurfaceView::setFrameSize(double width, double height) {
    width_ = width;
    height_ = height;
    updateDrawableSize();
}

void SceneSurfaceView::setWindowGeometry(SurfaceWindow window) {
    if (!window_) return;
    window_ = window;
    updateDrawableSize();
}

void SceneSurfaceView::apply(const RenderDecision& next) {
    const RenderDecision old = decision;
    decision = next;
    if (!next.isRendering()) {
        if (!hasFrame) requestStill();
    } else {
        pacer.setTarget(std::max(1, next.fps()));
        if (!old.isRendering()) pacer.reset();
        const float nextScale = *next.scale();
        if (scale != nextScale) {
            scale = nextScale;
            updateDrawableSize();
        }
    }
    if (next == old) return;
    logEvent("display " + std::to_string(displayIndex) + ": " + next.label());
    reconfigureDriver();
}

void SceneSurfaceView::updateDrawableSize() {
    const double b = backingScale();
    layer_->setContentsScale(b);
    const int w = std::max(static_cast<int>(std::round(width_ * b * scale)), 1);
    const int h = std::max(static_cast<int>(std::round(height_ * b * scale)), 1);
    if ((w == layer_->drawableWidth() && h == layer_->drawableHeight()) || !(width_ > 1)) return;
    layer_->setDrawableSize(w, h);
    hasFrame = false;
    if (!decision.isRendering() && inWindow()) requestStill();
}

void SceneSurfaceView::requestStill() {
    if (!inWindow() || layer_->drawableWidth() <= 1) return;
    wantsStill = true;
    reconfigureDriver();
}

long SceneSurfaceView::fullPixelCount() const {
    const double b = backingScale();
    return static_cast<long>(width_ * b) * static_cast<long>(height_ * b);
}

SceneView SceneSurfaceView::makeView(const gpu::Texture& texture, ScreenPoint mouse, double now, double dt) {
    std::optional<float2> pointer;
    bool active = false;
    if (interactive && window_) {
        const ScreenRect& f = window_->frame;
        if (mouse != lastMouse) {
            lastMouse = mouse;
            lastMouseMove = now;
        }
        float2 target{0, 0};
        if (parallaxEnabled) {
            target = float2(static_cast<float>(std::clamp((mouse.x - f.midX()) / (f.width / 2), -1.0, 1.0)),
                            static_cast<float>(std::clamp((mouse.y - f.midY()) / (f.height / 2), -1.0, 1.0)));
        }
        const double k = dt <= 0.2 ? 1 - std::exp(-0.8 * dt) : 1 - std::exp(-0.16);
        const float kf = static_cast<float>(k);
        parallax = float2(parallax.x + (target.x - parallax.x) * kf, parallax.y + (target.y - parallax.y) * kf);
        if (f.contains(mouse)) {
            pointer = float2(static_cast<float>((mouse.x - f.x) / f.width) * 2 - 1,
                             static_cast<float>((mouse.y - f.y) / f.height) * 2 - 1);
            active = now - lastMouseMove < 2.5;
        }
    } else {
        parallax = float2(0, 0);
    }
    SceneView view;
    view.id = id();
    view.displayIndex = displayIndex;
    view.width = texture.width();
    view.height = texture.height();
    view.pixelScale = scale;
    view.parallax = parallaxEnabled && interactive ? parallax : float2(0, 0);
    view.pointer = pointer;
    view.pointerActive = active && pointerReacts;
    view.reactsToPointer = interactive && pointerReacts;
    return view;
}

void SceneSurfaceView::dropTargets() {
    targets = MainTargets{};
    cachedPass.reset();
}

std::optional<gpu::RenderPassDescriptor> SceneSurfaceView::renderPass(const std::shared_ptr<gpu::Texture>& texture,
                                                                      int sampleCount, gpu::Device& device) {
    const int w = texture->width(), h = texture->height();
    const bool targetsFit = targets.depth && targets.width == w && targets.height == h;
    if (cachedPass && sampleCount == targets.sampleCount && targetsFit) {
        auto& color = cachedPass->colorAttachments[0];
        (sampleCount < 2 ? color.texture : color.resolveTexture) = texture;
        return cachedPass;
    }
    if (sampleCount != targets.sampleCount || !targetsFit) {
        // New targets never go with a pass made for the old ones.
        cachedPass.reset();
        targets = MainTargets::make(device, w, h, sampleCount);
    }
    return mainPass(texture, targets);
}

}  // namespace quill
