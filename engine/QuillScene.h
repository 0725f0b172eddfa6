#pragma once
// The contract between the engine and every scene. The engine builds one scene instance for all
// displays, hands it a SceneFrame once per tick and asks it to encode its GPU work for every view
// that is due. A scene keeps its per-view resources keyed by the view's id.
//
// Calling order within one tick: update once, then encodeSharedPasses once into the tick's command
// buffer, then for each due view encodeViewPasses followed by draw into that view's main pass.
// One-off renders (fade captures, thumbnails) follow the same order with their own command
// buffer. forgetView may come at any time between ticks.
//
// Each scene class offers `static int sampleCount()` (4 unless it says otherwise) and
// `static Expected<std::unique_ptr<QuillScene>, SceneError> make(SceneContext&)`, builds its GPU
// side with the scene kit (SceneKit.h), and is entered in the scene registration list
// (scenes/SceneList.cpp) under its class name.

#include <optional>

#include "core/Math.h"
#include "core/Settings.h"
#include "core/SkyClock.h"
#include "core/Weather.h"
#include "platform/gpu/Gpu.h"

namespace quill {

// The identity of a drawing target (a surface, or one off-screen render): the key of per-view
// resources.
using ViewID = const void*;

// Everything a scene sees of one tick.
struct SceneFrame {
    double now = 0;    // media-clock seconds at the start of the tick
    double clock = 0;  // the scene clock: starts at 40 and grows by dt
    double dt = 0;     // seconds since the previous simulated step, 0...0.1
    SkyState sky;
    std::optional<WeatherState> weather;
    SceneOptionValues options;
    bool lowPower = false;
    bool reduceMotion = false;
};

// One drawing target.
struct SceneView {
    ViewID id = nullptr;
    int displayIndex = 0;
    int width = 0;
    int height = 0;
    float pixelScale = 1;           // 1 full, 0.5 half resolution
    float2 parallax{0, 0};          // smoothed pointer offset from the window centre, lanes -1...1
    std::optional<float2> pointer;  // in the window, lanes -1...1, y up; none outside
    bool pointerActive = false;     // inside, moved within 2.5 s, reactions on
    bool reactsToPointer = false;   // interactive surface with reactions on
};

class QuillScene {
public:
    virtual ~QuillScene() = default;
    QuillScene() = default;
    QuillScene(const QuillScene&) = delete;
    QuillScene& operator=(const QuillScene&) = delete;

    // The default multisample count of a scene's main pass; classes hide it with their own.
    static int sampleCount() { return 4; }

    // Advances simulation and looks by frame.dt. Exactly once per tick, before any encoding.
    virtual void update(const SceneFrame& frame) = 0;
    // View-independent off-screen work, once per command buffer before any view's work.
    virtual void encodeSharedPasses(gpu::CommandBuffer& commandBuffer, const SceneFrame& frame);
    // Off-screen work that depends on one view, before that view's main pass.
    virtual void encodeViewPasses(gpu::CommandBuffer& commandBuffer, const SceneView& view,
                                  const SceneFrame& frame) = 0;
    // The view's main pass: colour at the class's sample count (neither loaded nor cleared, so
    // every pixel must be covered) and Depth32Float cleared to 1.
    virtual void draw(gpu::RenderCommandEncoder& encoder, const SceneView& view,
                      const SceneFrame& frame) = 0;
    // Moves the scene forward without drawing, so that a one-off render shows a settled scene.
    virtual void advance(const SceneFrame& frame, double seconds) = 0;
    // Releases everything kept for the view.
    virtual void forgetView(ViewID view) = 0;
};

}  // namespace quill
