#pragma once
// One drawing surface, one per display: the render decision of its display, its frame pacer,
// render scale and drawable size, the main-pass targets of the scene, and the pointer and parallax
// state. It does not draw by itself: the frame driver asks it for its SceneView and draws the
// scene into its drawable.
//
// The surface owns its state; others change it only through the calls below. The application
// sets its display and input settings and applies decisions; the frame driver asks whether it is
// due and reports each frame shown; the scene host reports a new scene. Whoever drives the surface
// (the frame driver) listens through setListener: the surface calls `changed` when whether or how
// often it is due may have changed, and `gone` when it is destroyed while still driven. The surface
// knows nothing of the driver beyond that.
//
// The window that holds it reports its geometry through moveToWindow / setFrameSize. Screen
// coordinates here have y pointing up (origin at the bottom-left of the desktop); the platform
// layer converts.

#include <functional>
#include <memory>
#include <optional>

#include "core/AutoQuality.h"
#include "core/FramePacer.h"
#include "core/RenderPolicy.h"
#include "engine/FrameStats.h"
#include "engine/MainTargets.h"
#include "engine/QuillScene.h"
#include "platform/display/SurfaceLayer.h"

namespace quill {

struct ScreenPoint {
    double x = 0, y = 0;
    friend bool operator==(const ScreenPoint&, const ScreenPoint&) = default;
};

struct ScreenRect {
    double x = 0, y = 0, width = 0, height = 0;
    double midX() const { return x + width / 2; }
    double midY() const { return y + height / 2; }
    // Left and bottom edges inside, right and top edges outside.
    bool contains(ScreenPoint p) const {
        return p.x >= x && p.x < x + width && p.y >= y && p.y < y + height;
    }
};

// The window a surface is in: its frame in screen coordinates and its backing scale.
struct SurfaceWindow {
    ScreenRect frame;
    double backingScale = 1;
};

class SceneSurfaceView {
public:
    static constexpr float backgroundColor[4] = {0.01f, 0.05f, 0.09f, 1.0f};

    // What the driver of a surface hears from it.
    struct Listener {
        std::function<void()> changed;
        std::function<void()> gone;
    };

    // `screenScale`: the backing scale of the screen the surface is made for, which it reports
    // while it has no window.
    explicit SceneSurfaceView(std::shared_ptr<SurfaceLayer> layer, double screenScale = 1);
    ~SceneSurfaceView();
    SceneSurfaceView(const SceneSurfaceView&) = delete;
    SceneSurfaceView& operator=(const SceneSurfaceView&) = delete;

    // ---- platform events
    // The surface moved into a window (or out of one, with none).
    void moveToWindow(std::optional<SurfaceWindow> window);
    // The view's size in points changed.
    void setFrameSize(double width, double height);
    // The window's frame or backing scale changed.
    void setWindowGeometry(SurfaceWindow window);

    // ---- the application
    void apply(const RenderDecision& decision);
    void updateDrawableSize();
    void requestStill();
    // Pixels of the view at full resolution (the render scale is not applied).
    long fullPixelCount() const;
    void setDisplayIndex(int index) { displayIndex_ = index; }
    // Whether the surface follows the pointer (the idle scene's surfaces do not).
    void setInteractive(bool on) { interactive_ = on; }
    void setParallaxEnabled(bool on) { parallaxEnabled_ = on; }
    void setPointerReacts(bool on) { pointerReacts_ = on; }
    // The automatic-quality state of this display, kept here for the application.
    void setAutoQuality(std::optional<AutoQuality> quality) { autoQuality_ = std::move(quality); }

    // ---- the frame driver
    void setListener(Listener listener) { listener_ = std::move(listener); }
    // Whether an animating surface is due at `now` (asks, and so advances, its pacer).
    bool isDue(double now, double refreshInterval) {
        return pacer_.shouldRender(now, refreshInterval);
    }
    SceneView makeView(const gpu::Texture& texture, ScreenPoint mouse, double now, double dt);
    // The targets of the scene's main pass into this surface's drawables.
    MainTargets& mainTargets() { return targets_; }
    // A frame of `view` was presented: the surface shows a frame, a wanted still is drawn.
    void frameShown(const SceneView& view);

    // ---- the scene host
    // A new scene was loaded: its targets go, the surface shows no frame of it yet, and a paused
    // surface asks for a still frame.
    void sceneReplaced();

    // ---- state
    bool inWindow() const { return window_.has_value(); }
    const std::optional<SurfaceWindow>& window() const { return window_; }
    double viewWidth() const { return width_; }
    double viewHeight() const { return height_; }
    double backingScale() const;
    SurfaceLayer& layer() { return *layer_; }
    ViewID id() const { return this; }
    FrameStats& stats() { return stats_; }
    int displayIndex() const { return displayIndex_; }
    bool interactive() const { return interactive_; }
    bool parallaxEnabled() const { return parallaxEnabled_; }
    bool pointerReacts() const { return pointerReacts_; }
    const RenderDecision& decision() const { return decision_; }
    const FramePacer& pacer() const { return pacer_; }
    float scale() const { return scale_; }
    // Whether the drawable shows a frame drawn for the current scene and size.
    bool hasFrame() const { return hasFrame_; }
    // Whether a still frame is wanted while the decision is a pause.
    bool wantsStill() const { return wantsStill_; }
    const std::optional<AutoQuality>& autoQuality() const { return autoQuality_; }
    // The view of the last frame drawn on this surface.
    const std::optional<SceneView>& lastView() const { return lastView_; }
    float2 parallax() const { return parallax_; }

private:
    void changed();

    std::shared_ptr<SurfaceLayer> layer_;
    Listener listener_;
    std::optional<SurfaceWindow> window_;
    double screenScale_;
    double width_ = 0, height_ = 0;

    FrameStats stats_;
    int displayIndex_ = 0;
    bool interactive_ = true;
    bool parallaxEnabled_ = true;
    bool pointerReacts_ = true;
    RenderDecision decision_ = RenderDecision::paused(PauseReason::user);
    FramePacer pacer_{30};
    float scale_ = 1;
    bool hasFrame_ = false;
    bool wantsStill_ = false;
    std::optional<AutoQuality> autoQuality_;
    std::optional<SceneView> lastView_;
    MainTargets targets_;
    float2 parallax_{0, 0};
    ScreenPoint lastMouse_{-1, -1};
    double lastMouseMove_ = 0;
};

}  // namespace quill
