/*
 * Base for full-screen shader scenes. setUp builds the pipelines, the fixed samplers and a
 * one-pixel transparent placeholder, then calls the subclass's setUpScene. update advances the
 * shared state through the subclass's sky hook before prepareFrame. For each view,
 * encodeViewPasses may render a reduced-size layer into a per-view texture, and draw then renders
 * the main triangle, which samples that layer. Uniforms are rebuilt for every pass from the state
 * and the subclass's parameters, and extra data goes to fragment buffer 2.
 */
#include "scenes/shader/ShaderScene.h"

#include <cstdint>
#include <utility>

#include "core/Date.h"
#include "core/TimeZone.h"

namespace quill {

namespace {

// The fixed samplers at fragment samplers 0, 1, 2, 3.
constexpr CommonSampler fixedSamplers[] = {CommonSampler::linearClamp, CommonSampler::linearRepeat,
                                           CommonSampler::nearestClamp,
                                           CommonSampler::mipmappedRepeat};

}  // namespace

// The scene's state starts from the current date in the current time zone.
ShaderScene::ShaderScene() : state_(Date::now(), TimeZone::current()) {}

Made<void> ShaderScene::setUp(SceneContext& context) {
    kit_ = context.kit();
    if (auto made = makePipelines(context); !made) return made;
    for (std::size_t i = 0; i < samplers_.size(); ++i)
        if (auto failed = store(samplers_[i], kit_.sampler(fixedSamplers[i]))) return *failed;

    // The placeholder is bound wherever a texture slot has nothing, so no slot is left unbound.
    if (auto failed = store(placeholder_, kit_.texture([] {
            gpu::TextureDescriptor d;
            d.pixelFormat = gpu::PixelFormat::rgba8Unorm;
            d.label = "shader scene placeholder";
            return d;
        }())))
        return *failed;
    // All four bytes are zero, which is transparent black in rgba8.
    const std::uint32_t transparent = 0;
    if (!placeholder_->replaceRegion({0, 0, 0, 1, 1, 1}, 0, &transparent, sizeof transparent))
        return Unexpected(SceneError::resource("shader scene placeholder"));

    // The subclass's set-up runs last, so kit() and library() are ready for it.
    return setUpScene(context);
}

Made<void> ShaderScene::makePipelines(SceneContext& context) {
    const std::string name(shaderName());
    // One library from the common sources, the base scene's and the scene's own shader.
    auto library = context.metal.library({"Common", "ShaderScene", name});
    if (!library) return Unexpected(library.error());
    library_ = *library;

    const PipelineSpec main{name, "shaderSceneVertex", "sceneFragment"};
    if (auto failed = store(pipeline_, kit_.renderPipeline(*library_, main))) return *failed;
    // A layer pipeline exists only for scenes with layer settings. It writes layerFormat and has
    // no depth attachment.
    if (layerSettings()) {
        const PipelineSpec layer{name + " layer",
                                 "shaderSceneVertex",
                                 "layerFragment",
                                 {colorTarget(layerFormat)},
                                 gpu::PixelFormat::invalid};
        if (auto failed = store(layerPipeline_, kit_.renderPipeline(*library_, layer)))
            return *failed;
    }
    return {};
}

Made<void> ShaderScene::setUpScene(SceneContext&) { return {}; }
SkyState ShaderScene::adjustSky(const SkyState& sky) { return sky; }
void ShaderScene::prepareFrame(const SceneFrame&) {}
std::vector<float4> ShaderScene::parameters(const SceneView&) { return {}; }
std::vector<float4> ShaderScene::extraData(const SceneView&) { return {}; }

void ShaderScene::update(const SceneFrame& frame) {
    // The subclass's adjustSky is applied while the state updates, and prepareFrame runs after so
    // it sees the new state.
    state_.update(frame, [this](const SkyState& sky) { return adjustSky(sky); });
    prepareFrame(frame);
}

void ShaderScene::advance(const SceneFrame& frame, double seconds) {
    // The span is split into plan.count updates of plan.step each. For example, a count of 3 with
    // a step of 0.5 runs update three times with dt = 0.5.
    const AdvancePlan plan = advancePlan(seconds);
    SceneFrame step = frame;
    step.dt = plan.step;
    for (int i = 0; i < plan.count; ++i) update(step);
}

// Drops the view's layer and its texture references.
void ShaderScene::forgetView(ViewID view) { layers_.erase(view); }

const ShaderScene::Layer* ShaderScene::layer(ViewID view) const {
    auto it = layers_.find(view);
    return it == layers_.end() ? nullptr : &it->second;
}

ShaderSceneUniformsGPU ShaderScene::makeUniforms(const SceneView& view, int width, int height,
                                                 bool layerPass, bool previousBound) {
    // The main pass, a layer pass that reads its previous drawing, or a plain layer pass.
    const ShaderPassKind kind = !layerPass      ? ShaderPassKind::main
                                : previousBound ? ShaderPassKind::layerWithPrevious
                                                : ShaderPassKind::layer;
    // parameters is called once per pass, so a view whose layer redraws calls it twice in a frame.
    const std::vector<float4> own = parameters(view);
    return quill::makeUniforms(state_, ShaderView::of(view), width, height, facingAzimuth(), kind,
                               own);
}

void ShaderScene::bindTexture(gpu::RenderCommandEncoder& encoder,
                              const std::shared_ptr<gpu::Texture>& texture, int slot) const {
    encoder.setFragmentTexture(texture ? texture : placeholder_, slot);
}

void ShaderScene::bindCommon(gpu::RenderCommandEncoder& encoder, const SceneView& view) {
    for (std::size_t i = 0; i < samplers_.size(); ++i)
        encoder.setFragmentSamplerState(samplers_[i], static_cast<int>(i));
    // Slot 0 always gets the placeholder, and slot n from 1 gets textures[n - 1]. For example,
    // with one texture only slot 1 is real.
    for (int slot = 0; slot < textureSlots; ++slot) {
        const auto index = static_cast<std::size_t>(slot - 1);
        bindTexture(encoder, slot >= 1 && index < textures.size() ? textures[index] : nullptr,
                    slot);
    }
    const std::vector<float4> extra = extraData(view);
    // The span from boundExtraData, not `extra` itself, decides how many bytes reach buffer 2.
    const std::span<const float4> bound = boundExtraData(extra);
    encoder.setFragmentBytes(bound.data(), bound.size_bytes(), 2);
}

bool ShaderScene::remakeLayer(Layer& layer, int2 size) const {
    const std::string name(shaderName());
    auto make = [&](const std::string& label) -> std::shared_ptr<gpu::Texture> {
        auto made = kit_.texture(renderTarget(label, layerFormat, size.x, size.y));
        // A failed texture becomes null.
        return made ? *made : nullptr;
    };
    layer.texture = make(name + " layer");
    // The second texture exists only for scenes that keep their previous drawing.
    layer.previous = keepsPreviousLayer() ? make(name + " previous layer") : nullptr;
    layer.clock.reset();
    // Success depends only on the main texture; a missing previous texture shows up at the swap.
    return layer.texture != nullptr;
}

void ShaderScene::encodeLayerPass(gpu::CommandBuffer& commandBuffer, const SceneView& view,
                                  const SceneFrame& frame) {
    const std::optional<ShaderLayerSettings> settings = layerSettings();
    if (!settings || !layerPipeline_) return;
    // operator[] creates an empty layer the first time a view is seen.
    Layer& layer = layers_[view.id];
    const int2 size = layerSize(settings->scale, view.width, view.height);
    // The textures are remade when the layer size changes. If that fails, this frame has no layer
    // pass, and drawMain binds the placeholder instead.
    if (!layer.texture || layer.texture->width() != size.x || layer.texture->height() != size.y)
        if (!remakeLayer(layer, size)) return;

    const std::optional<ShaderLayerClock::Redraw> redraw =
        layer.clock.next(state_.clock, frame.dt, settings->interval, layer.previous != nullptr);
    if (!redraw) return;
    if (keepsPreviousLayer()) {
        // Draw into the older texture; `previous` then holds the last drawing.
        std::swap(layer.texture, layer.previous);
        // A null texture after the swap skips this pass, and the next frame's check then remakes
        // both textures.
        if (!layer.texture) return;
    }

    gpu::RenderPassDescriptor pass;
    pass.colorAttachments[0] = {
        layer.texture, nullptr, gpu::LoadAction::dontCare, gpu::StoreAction::store, {}};
    gpu::RenderCommandEncoder* encoder = commandBuffer.makeRenderCommandEncoder(pass);
    if (!encoder) return;
    encoder->setLabel(std::string(shaderName()) + " layer");
    const ShaderSceneUniformsGPU uniforms =
        makeUniforms(view, size.x, size.y, true, redraw->previousBound);
    encoder->setRenderPipelineState(layerPipeline_);
    encoder->setVertexBytes(&uniforms, sizeof uniforms, 1);
    encoder->setFragmentBytes(&uniforms, sizeof uniforms, 1);
    bindCommon(*encoder, view);
    // Bound after bindCommon so that it overrides that slot's default binding.
    if (redraw->previousBound) bindTexture(*encoder, layer.previous, previousLayerSlot);
    encoder->drawPrimitives(gpu::PrimitiveType::triangle, 0, 3);
    encoder->endEncoding();
}

void ShaderScene::drawMain(gpu::RenderCommandEncoder& encoder, const SceneView& view) {
    const ShaderSceneUniformsGPU uniforms =
        makeUniforms(view, view.width, view.height, false, false);
    encoder.setRenderPipelineState(pipeline_);
    encoder.setVertexBytes(&uniforms, sizeof uniforms, 1);
    encoder.setFragmentBytes(&uniforms, sizeof uniforms, 1);
    bindCommon(encoder, view);
    // Without a layer for this view, the slot keeps the binding bindCommon gave it.
    if (const Layer* kept = layer(view.id)) bindTexture(encoder, kept->texture, layerSlot);
    encoder.drawPrimitives(gpu::PrimitiveType::triangle, 0, 3);
}

void ShaderScene::encodeViewPasses(gpu::CommandBuffer& commandBuffer, const SceneView& view,
                                   const SceneFrame& frame) {
    // The layer is the only pass encoded before the main draw.
    encodeLayerPass(commandBuffer, view, frame);
}

void ShaderScene::draw(gpu::RenderCommandEncoder& encoder, const SceneView& view,
                       const SceneFrame&) {
    drawMain(encoder, view);
}

}  // namespace quill
