#pragma once
// RainyWindowScene: the renderer of the Rainy Window Café. Each display looks through its own
// pane of glass (a RainGlass stepped by the display's own passes) and is drawn in two stages:
//
//   the rain layers   a half-size RGBA16Float texture with its full mip chain, redrawn at most
//                     every 0.09 s: the street (or the café) in colour with its blurred lights,
//                     and the mist of the glass in alpha. The mist fogs up again by a blend
//                     colour each redraw and is cut away along the strokes of sliding drops and
//                     of the pointer; then a blit pass remakes the mip chain.
//   the main pass     the glass at full size from that texture (clear where the mist is cut,
//                     blurred and pale where it is not), then every drop as one instance,
//                     refracting the blurred lights.
//
// A view whose layer texture cannot be made draws the glass over a 1 x 1 placeholder, so that
// its picture is still covered.
//
// Entered under "RainyWindowScene" by the scene registration list. Main thread only.

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/FrameRing.h"
#include "engine/QuillScene.h"
#include "engine/SceneContext.h"
#include "engine/SceneKit.h"
#include "scenes/rainywindow/RainRecords.h"
#include "scenes/rainywindow/RainyWindowFrame.h"

namespace quill {

class RainyWindowScene : public QuillScene {
public:
    static int sampleCount() { return 1; }
    static constexpr std::uint64_t lightSeed = 31;

    static Made<std::unique_ptr<QuillScene>> make(SceneContext& context);

    void update(const SceneFrame& frame) override;
    void encodeViewPasses(gpu::CommandBuffer& commandBuffer, const SceneView& view,
                          const SceneFrame& frame) override;
    void draw(gpu::RenderCommandEncoder& encoder, const SceneView& view,
              const SceneFrame& frame) override;
    void advance(const SceneFrame& frame, double seconds) override;
    void forgetView(ViewID view) override;

    // What one display keeps.
    struct Pane {
        Pane(RainPane glass, const std::shared_ptr<gpu::Device>& device)
            : rain(std::move(glass)), drops(device, "drops"), strokes(device, "strokes") {}

        RainPane rain;                             // the glass with its clocks and pointer
        std::shared_ptr<gpu::Texture> background;  // the rain layers; none while it cannot be made
        FrameRing drops, strokes;
        std::vector<DropGPU> gpuDrops;      // scratch, capacity kept
        std::vector<StrokeGPU> gpuStrokes;  // scratch, capacity kept
        int layerRedraws = 0;               // layer passes encoded so far
    };

    // ---- state, for tests and tools
    const RainyWindowState& state() const { return state_; }
    const Pane* pane(ViewID view) const;
    std::size_t paneCount() const { return panes_.size(); }

private:
    RainyWindowScene() = default;

    Pane& paneFor(const SceneView& view);
    void encodeLayers(gpu::CommandBuffer& commandBuffer, Pane& pane, const SceneView& view,
                      const LayerRedraw& redraw);
    RainUniforms uniforms(const SceneView& view, const gpu::Texture& layer) const;

    SceneKit kit_;
    std::shared_ptr<gpu::RenderPipelineState> backgroundBase_, bokeh_, recover_, stroke_, glass_,
        drop_;
    std::shared_ptr<gpu::SamplerState> sampler_;
    std::shared_ptr<gpu::Texture> placeholder_;
    std::map<std::string, std::shared_ptr<gpu::Buffer>, std::less<>> lights_;
    std::map<std::string, std::uint32_t, std::less<>> lightCounts_;
    std::map<ViewID, Pane> panes_;
    RainyWindowState state_;
};

}  // namespace quill
