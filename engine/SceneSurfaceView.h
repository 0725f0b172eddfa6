#pragma once
// One drawing surface, one per display: the render decision of its display, its frame pacer,
// render scale and drawable size, the main-pass targets of the scene, the pointer and parallax
// state, and the captured picture of the outgoing scene during a cross-fade. It does not draw by
// itself: the frame driver asks it for its SceneView and render pass and draws into its drawable.
//
// The window that holds it reports its geometry through moveToWindow / setFrameSize. Screen
// coordinates here have y pointing up (origin at the bottom-left of the desktop); the platform
// layer converts.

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

class FrameDriver;

struct ScreenPoint {
    double x = 0, y = 0;
    friend bool operator==(const ScreenPoint&, const ScreenPoint&) = default;
};

struct ScreenRect {
    double x = 0, y = 0, width = 0, height = 0;
    double midX() const { return x + width / 2; }
    double midY() const { return y + height / 2; }
    // Left and bottom edges inside, right and top edges outside.
    bool contains(ScreenPoint p) const { return p.x >= x && p.x < x + width && p.y >= y && p.y < y + height; }
};

// The window a surface is in: its frame in screen coordinates and its backing scale.
struct SurfaceWindow {
    ScreenRect frame;
    double backingScale = 1;
};

class SceneSurfaceView {
public:
    static constexpr float backgroundColor[4] = {0.01f, 0.05f, 0.09f, 1.0f};

    explicit SceneSurfaceView(std::shared_ptr<SurfaceLayer> layer);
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
    // The main screen's backing scale, used while the surface has no window (none: 2).
    void setMainScreenScale(std::optional<double> screenScale) { mainScreenScale_ = screenScale; }

    // ---- the application
    void apply(const RenderDecision& decision);
    void updateDrawableSize();
    void requestStill();
    // Pixels of the view at full resolution (the render scale is not applied).
    long fullPixelCount() const;

    // ---- the frame driver
    SceneView makeView(const gpu::Texture& texture, ScreenPoint mouse, double now, double dt);
    std::optional<gpu::RenderPassDescriptor> renderPass(const std::shared_ptr<gpu::Texture>& texture, int sampleCount,
                                                        gpu::Device& device);

    bool inWindow() const { return window_.has_value(); }
    const std::optional<SurfaceWindow>& window() const { return window_; }
    double viewWidth() const { return width_; }
    double viewHeight() const { return height_; }
    double backingScale() const;
    SurfaceLayer& layer() { return *layer_; }
    ViewID id() const { return this; }

    // Drops the main-pass targets and the cached pass (a new scene is loaded).
    void dropTargets();

    // State, read and written by the frame driver and the scene host.
    FrameStats stats;
    int displayIndex = 0;
    bool interactive = true;
    bool parallaxEnabled = true;
    bool pointerReacts = true;
    FrameDriver* driver = nullptr;  // set and cleared by the driver
    RenderDecision decision = RenderDecision::paused(PauseReason::user);
    FramePacer pacer{30};
    float scale = 1;
    bool hasFrame = false;
    bool wantsStill = false;
    std::optional<AutoQuality> autoQuality;
    std::shared_ptr<gpu::Texture> fadeTexture;
    std::optional<SceneView> lastView;
    MainTargets targets;
    int targetsSampleCount() const { return targets.sampleCount; }
    std::optional<gpu::RenderPassDescriptor> cachedPass;
    float2 parallax{0, 0};
    ScreenPoint lastMouse{-1, -1};
    double lastMouseMove = 0;

private:
    void reconfigureDriver();

    std::shared_ptr<SurfaceLayer> layer_;
    std::optional<SurfaceWindow> window_;
    std::optional<double> mainScreenScale_;
    double width_ = 0, height_ = 0;
};

}  // namespace quill
