#pragma once
// The base of the full-screen shader scenes: one fragment shader draws the whole picture over a
// single three-vertex triangle. The base compiles the scene's library ("Common", "ShaderScene"
// and the scene's own source), makes the pipelines, keeps the scene clock, sky, weather, options
// and flags (ShaderSceneState), packs one uniform record per pass and binds the scene's textures
// and per-pass data. A scene may ask for a low-rate per-view layer: a reduced-size RGBA16Float
// target that "layerFragment" redraws at its own interval and that the main pass reads at
// fragment texture 0.
//
// A subclass changes the base only through the class-level values and the hooks below; the
// passes themselves are fixed here. Subclasses are made with SceneConstruction::make<Scene>
// (their constructor gives their own fields their starting values, then the base's setUp builds
// the GPU side and ends with the subclass's setUpScene hook), declare
// `friend class SceneConstruction;` and keep their constructors protected.
//
// Bindings of every pass (ShaderScene.glsl, shared with the grove, declares them):
//   vertex and fragment bytes 1   ShaderSceneUniformsGPU
//   fragment bytes 2              extraData, 1 to 256 vectors
//   fragment texture 0            main pass: the view's layer
//   fragment textures 1...n       `textures`, in order
//   fragment texture 8            layer pass with its previous drawing (pass kind 2)
//   fragment samplers 0, 1, 2, 3  linear clamp, linear repeat, nearest clamp, mipmapped repeat
// Every fragment texture slot left empty gets a 1x1 transparent placeholder, so that a shader may
// use any slot it declares whatever the pass has to offer (a layer the device refused, a layer
// pass without its previous drawing).

#include <array>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/QuillScene.h"
#include "engine/SceneContext.h"
#include "engine/SceneKit.h"
#include "scenes/shader/ShaderSceneRules.h"

namespace quill {

class ShaderScene : public QuillScene {
public:
    // The fragment texture slots of the binding table a pass fills (placeholders where empty).
    static constexpr int textureSlots = 10;
    static constexpr int layerSlot = 0;
    static constexpr int previousLayerSlot = 8;
    static constexpr gpu::PixelFormat layerFormat = gpu::PixelFormat::rgba16Float;

    // Shader scenes draw without multisampling.
    static int sampleCount() { return 1; }

    // A view's low-rate layer.
    struct Layer {
        std::shared_ptr<gpu::Texture> texture;  // what the main pass reads and the layer pass draws
        std::shared_ptr<gpu::Texture> previous;  // the drawing before the last (keepsPreviousLayer)
        ShaderLayerClock clock;                  // when it was drawn last, and the redraw rule
    };

    // The engine's calls. The scene's own work goes into the hooks.
    void update(const SceneFrame& frame) final;
    void encodeViewPasses(gpu::CommandBuffer& commandBuffer, const SceneView& view,
                          const SceneFrame& frame) final;
    void draw(gpu::RenderCommandEncoder& encoder, const SceneView& view,
              const SceneFrame& frame) final;
    // Runs the update (with the scene's prepareFrame) in steps of about 0.1 s; the layers are not
    // touched. Overridable.
    void advance(const SceneFrame& frame, double seconds) override;
    void forgetView(ViewID view) final;

    // ---- Class-level values: each subclass overrides what differs from the base. ----
    // The scene's shader source ("<name>.glsl") and the label of its pipelines.
    virtual std::string_view shaderName() const { return ""; }
    // The compass direction the picture looks toward; the sun and moon vectors are measured from
    // it.
    virtual float facingAzimuth() const { return 180; }
    // Asks for the per-view layer: its scale of the view and its redraw interval.
    virtual std::optional<ShaderLayerSettings> layerSettings() const { return std::nullopt; }
    // Keeps a second layer texture so that the layer pass may read its last drawing.
    virtual bool keepsPreviousLayer() const { return false; }

    // ---- The fixed per-pass operations. ----
    // The uniform record of a pass over a target of width x height.
    ShaderSceneUniformsGPU makeUniforms(const SceneView& view, int width, int height,
                                        bool layerPass, bool previousBound);
    // Binds the fixed samplers, `textures` at fragment textures 1...n (placeholders in every other
    // slot) and the view's extra data at fragment buffer 2.
    void bindCommon(gpu::RenderCommandEncoder& encoder, const SceneView& view);
    // The view's layer pass, when the scene has a layer and it is due.
    void encodeLayerPass(gpu::CommandBuffer& commandBuffer, const SceneView& view,
                         const SceneFrame& frame);
    // The view's main pass into the engine's encoder.
    void drawMain(gpu::RenderCommandEncoder& encoder, const SceneView& view);

    // What the base keeps: clock, sky, weather, options and flags.
    const ShaderSceneState& state() const { return state_; }
    const Layer* layer(ViewID view) const;
    std::size_t layerCount() const { return layers_.size(); }

protected:
    friend class SceneConstruction;
    ShaderScene();

    // The base's construction, run by SceneConstruction once the whole object exists: the
    // library, the main pipeline, the layer pipeline when the class asks for a layer, the fixed
    // samplers and the placeholder texture; then setUpScene. The first failure ends it.
    Made<void> setUp(SceneContext& context);

    // ---- Hooks. ----
    // The end of construction, when the library and pipelines exist: extra pipelines, textures
    // (into `textures`) and data.
    virtual Made<void> setUpScene(SceneContext& context);
    // The frame's sky before it is kept (a fixed hour, a fixed night). Sees the new clock and
    // options.
    virtual SkyState adjustSky(const SkyState& sky);
    // The scene's own per-frame work, after every base field is refreshed.
    virtual void prepareFrame(const SceneFrame& frame);
    // The scene's own values of a pass: the first four become sceneParameters.
    virtual std::vector<float4> parameters(const SceneView& view);
    // Larger per-pass data for fragment buffer 2 (at most 256 vectors are bound).
    virtual std::vector<float4> extraData(const SceneView& view);

    // For subclasses: the kit (for their own resources), the library and state.
    const SceneKit& kit() const { return kit_; }
    const std::shared_ptr<gpu::Library>& library() const { return library_; }
    ShaderSceneState& mutableState() { return state_; }

    // Bound at fragment textures 1, 2, 3 ... in order.
    std::vector<std::shared_ptr<gpu::Texture>> textures;

private:
    Made<void> makePipelines(SceneContext& context);
    void bindTexture(gpu::RenderCommandEncoder& encoder,
                     const std::shared_ptr<gpu::Texture>& texture, int slot) const;
    // Makes the view's layer textures anew at `size`; false when the device refused the layer.
    bool remakeLayer(Layer& layer, int2 size) const;

    SceneKit kit_;
    std::shared_ptr<gpu::Library> library_;
    std::shared_ptr<gpu::RenderPipelineState> pipeline_;
    std::shared_ptr<gpu::RenderPipelineState> layerPipeline_;
    std::array<std::shared_ptr<gpu::SamplerState>, 4> samplers_;
    std::shared_ptr<gpu::Texture> placeholder_;
    std::map<ViewID, Layer> layers_;
    ShaderSceneState state_;
};

}  // namespace quill
