/*
 * Builds the scene's GPU objects once and renders each view from its own RainPane. make compiles
 * six pipelines, uploads one bokeh light buffer per view kind and makes a sampler and a 1x1
 * placeholder texture. Each frame, encodeViewPasses finds or replaces the view's pane and steps
 * its glass. When the redraw gate opens, encodeLayers paints the street, bokeh, mist recovery and
 * wipe strokes into the pane's half-size layer and rebuilds its mipmaps. draw then covers the view
 * with the glass, sampling that layer or the placeholder, and draws the drops on top.
 */
#include "scenes/rainywindow/RainyWindowScene.h"

#include <array>
#include <span>

#include "scenes/rainywindow/BokehLayout.h"

namespace quill {

namespace {

using gpu::PixelFormat;
namespace Mask = gpu::ColorWriteMask;

// The instance count of each draw sets how many of these quads are drawn.
constexpr int stripVertices = 4;  // lights, strokes and drops: one quad as a triangle strip each

// A pipeline of the rain layers: one RGBA16Float target, no depth.
PipelineSpec layerPass(const char* vertex, const char* fragment, unsigned writeMask,
                       BlendMode blend = BlendMode::opaque) {
    return {fragment,
            vertex,
            fragment,
            {colorTarget(PixelFormat::rgba16Float, blend, writeMask)},
            PixelFormat::invalid};
}

// A pass on the mist (the layer's alpha) that blends colour and alpha alike: fragment * `source`
// + layer * `destination`.
PipelineSpec mistPass(const char* vertex, const char* fragment, gpu::BlendFactor source,
                      gpu::BlendFactor destination) {
    // Only alpha is written, so the colour that the street and bokeh passes painted stays while
    // the mist changes.
    PipelineSpec spec = layerPass(vertex, fragment, Mask::alpha);
    gpu::ColorAttachmentDescriptor& a = spec.colors[0];
    a.blendingEnabled = true;
    a.alphaBlendOperation = a.rgbBlendOperation = gpu::BlendOperation::add;
    a.sourceAlphaBlendFactor = a.sourceRGBBlendFactor = source;
    a.destinationAlphaBlendFactor = a.destinationRGBBlendFactor = destination;
    return spec;
}

// A pipeline of the engine's main pass: one sample of BGRA8Unorm over Depth32Float.
PipelineSpec mainPass(const char* vertex, const char* fragment, BlendMode blend) {
    return {fragment,
            vertex,
            fragment,
            {colorTarget(PixelFormat::bgra8Unorm, blend)},
            PixelFormat::depth32Float,
            RainyWindowScene::sampleCount()};
}

// The placeholder's one texel: full mist over a dim blue-grey, what a pane shows before its layers.
constexpr std::array<std::uint8_t, 4> placeholderTexel = {14, 16, 22, 255};

}  // namespace

Made<std::unique_ptr<QuillScene>> RainyWindowScene::make(SceneContext& context) {
    std::unique_ptr<RainyWindowScene> s(new RainyWindowScene());
    s->kit_ = context.kit();
    const SceneKit& kit = s->kit_;

    auto library = context.metal.library({"Common", "RainyWindow"});
    // A failure returns the library's error, and the half-built scene is released with s.
    if (!library) return Unexpected(library.error());
    const gpu::Library& lib = **library;

    const std::pair<std::shared_ptr<gpu::RenderPipelineState>*, PipelineSpec> pipelines[] = {
        {&s->backgroundBase_,
         layerPass("screenVertex", "streetFragment", Mask::red | Mask::green | Mask::blue)},
        {&s->bokeh_, layerPass("bokehVertex", "bokehFragment", Mask::red | Mask::green | Mask::blue,
                               BlendMode::additive)},
        // The mist moves toward the fragment's alpha by the blend colour's alpha.
        {&s->recover_, mistPass("screenVertex", "recoverFragment", gpu::BlendFactor::blendAlpha,
                                gpu::BlendFactor::oneMinusBlendAlpha)},
        // A stroke takes away mist by its alpha.
        {&s->stroke_, mistPass("strokeVertex", "strokeFragment", gpu::BlendFactor::zero,
                               gpu::BlendFactor::oneMinusSourceAlpha)},
        {&s->glass_, mainPass("screenVertex", "glassFragment", BlendMode::opaque)},
        {&s->drop_, mainPass("dropVertex", "dropFragment", BlendMode::alpha)},
    };
    // The first pipeline that fails ends make with its error.
    for (const auto& [slot, spec] : pipelines)
        if (auto failed = store(*slot, kit.renderPipeline(lib, spec))) return *failed;

    // One light buffer is made per view kind, once; update only switches which one is drawn.
    for (const RainView view : {RainView::street, RainView::cafe}) {
        const std::string name(RainyWindowLook::name(view));
        std::vector<BokehGPU> records;
        for (const BokehLight& light : BokehLayout::lights(name, lightSeed))
            records.push_back(BokehGPU::make(light));
        if (auto failed = store(s->lights_[name],
                                kit.buffer(std::span<const BokehGPU>(records), "bokeh " + name)))
            return *failed;
        // This is the count of lights, not of instances: bokehInstances derives those at draw
        // time.
        s->lightCounts_[name] = static_cast<std::uint32_t>(records.size());
    }

    if (auto failed = store(s->sampler_, kit.sampler(CommonSampler::mipmappedClamp)))
        return *failed;

    gpu::TextureDescriptor blank;
    blank.pixelFormat = PixelFormat::rgba8Unorm;
    blank.width = blank.height = 1;
    blank.usage = gpu::TextureUsage::shaderRead;
    // Shared storage lets the CPU fill the single texel below.
    blank.storageMode = gpu::StorageMode::shared;
    blank.label = "rain layers placeholder";
    if (auto failed = store(s->placeholder_, kit.texture(blank))) return *failed;
    // The region is one texel at the origin; a failed write is reported under the texture's label.
    if (!s->placeholder_->replaceRegion({0, 0, 0, 1, 1, 1}, 0, placeholderTexel.data(),
                                        placeholderTexel.size()))
        return Unexpected(SceneError::resource(blank.label));
    return std::unique_ptr<QuillScene>(std::move(s));
}

// ---- Per tick ----------------------------------------------------------------------------------

void RainyWindowScene::update(const SceneFrame& frame) {
    state_.update(frame.dt, frame.options, frame.weather, frame.sky, frame.reduceMotion);
}

void RainyWindowScene::advance(const SceneFrame& frame, double seconds) {
    state_.advance(frame.dt, frame.options, frame.weather, frame.sky, frame.reduceMotion, seconds);
    // Existing panes rain on by the jump here; panes made later catch up through state_.advanced.
    for (auto& [view, pane] : panes_) pane.rain.runOn(seconds);
}

const RainyWindowScene::Pane* RainyWindowScene::pane(ViewID view) const {
    auto it = panes_.find(view);
    return it == panes_.end() ? nullptr : &it->second;
}

RainyWindowScene::Pane& RainyWindowScene::paneFor(const SceneView& view) {
    const float aspect = RainPane::viewAspect(view.width, view.height);
    auto it = panes_.find(view.id);
    // An aspect off by 0.01 or more replaces the whole pane. Its glass settles again, and the old
    // layer texture and buffers go with the old entry.
    if (it != panes_.end() && it->second.rain.fits(aspect)) return it->second;
    Pane fresh(RainPane(aspect, state_.intensity, view.displayIndex, state_.advanced),
               kit_.devicePointer());
    return panes_.insert_or_assign(view.id, std::move(fresh)).first->second;
}

RainUniforms RainyWindowScene::uniforms(const SceneView& view, const gpu::Texture& layer) const {
    return RainUniforms::make(state_, view.width, view.height, view.displayIndex, view.parallax,
                              layer.width(), layer.height(), layer.mipmapLevelCount());
}

void RainyWindowScene::encodeViewPasses(gpu::CommandBuffer& commandBuffer, const SceneView& view,
                                        const SceneFrame&) {
    Pane& pane = paneFor(view);
    // The glass steps before the texture is made, so the rain keeps moving on frames where no
    // layer can be made.
    pane.rain.stepTo(state_.clock, state_.intensity);

    const int2 size = rainLayerSize(view.width, view.height);
    if (!pane.background || pane.background->width() != size.x ||
        pane.background->height() != size.y) {
        // The old texture is released before the new one is made. If making fails, the pane has no
        // layer and draw falls back to the placeholder.
        pane.background.reset();
        auto made = kit_.texture(
            renderTarget("rain layers", PixelFormat::rgba16Float, size.x, size.y, 1, fullMipChain));
        if (!made) {
            // No mist to cut this frame: the strokes would otherwise pile up until a layer exists.
            pane.rain.dropStrokes();
            return;
        }
        pane.background = *made;
        // A new texture holds nothing, so the next redraw must clear it.
        pane.rain.layersFresh = true;
    }

    const std::optional<LayerRedraw> redraw = pane.rain.beginLayers(state_.clock);
    if (!redraw) return;
    encodeLayers(commandBuffer, pane, view, *redraw);
}

void RainyWindowScene::encodeLayers(gpu::CommandBuffer& commandBuffer, Pane& pane,
                                    const SceneView& view, const LayerRedraw& redraw) {
    const RainUniforms u = uniforms(view, *pane.background);
    // The pointer is read only on redraws, so each stroke runs between the positions of two
    // redraws. drainStrokes copies every waiting stroke, including those of sliding drops, into
    // the pane's records and empties the glass's list.
    pane.rain.followPointer(view.reactsToPointer, view.pointerActive, view.pointer);
    pane.rain.glass.drainStrokes(
        [&pane](const std::vector<WipeStroke>& strokes) { fillRecords(strokes, pane.gpuStrokes); });

    gpu::RenderPassDescriptor pass;
    // Clearing to alpha 1 gives full mist over black, which the street pass then paints in colour.
    pass.colorAttachments[0] = {pane.background,
                                nullptr,
                                redraw.clear ? gpu::LoadAction::clear : gpu::LoadAction::load,
                                gpu::StoreAction::store,
                                {0, 0, 0, 1}};
    gpu::RenderCommandEncoder* encoder = commandBuffer.makeRenderCommandEncoder(pass);
    if (!encoder) return;
    encoder->setLabel("rain layers");
    encoder->setVertexBytes(&u, sizeof u, 1);
    encoder->setFragmentBytes(&u, sizeof u, 1);

    encoder->setRenderPipelineState(backgroundBase_);
    // The street pass writes colour only, so the alpha from the clear or from the last redraw, the
    // mist, is left untouched.
    encoder->drawPrimitives(gpu::PrimitiveType::triangle, 0, 3);

    const std::string_view name = RainyWindowLook::name(state_.view);
    const auto lights = lights_.find(name);
    const auto count = lightCounts_.find(name);
    if (lights != lights_.end() && count != lightCounts_.end()) {
        encoder->setRenderPipelineState(bokeh_);
        encoder->setVertexBuffer(lights->second, 0, 2);
        // The shader also gets the light count at index 3, since the instance count is larger: 10
        // lights in the street give 2 x 10 + 48 = 68 instances.
        encoder->setVertexBytes(&count->second, sizeof count->second, 3);
        encoder->drawPrimitives(gpu::PrimitiveType::triangleStrip, 0, stripVertices,
                                static_cast<int>(bokehInstances(count->second, state_.view)));
    }

    encoder->setRenderPipelineState(recover_);
    // The recover blend moves the mist toward the fragment's alpha by this fraction. Intensity
    // 0.42 after 0.09 s gives (0.025 + 0.0147) x 0.09, about 0.0036 of the way.
    encoder->setBlendColor(0, 0, 0, recoverAlpha(state_.intensity, redraw.elapsed));
    encoder->drawPrimitives(gpu::PrimitiveType::triangle, 0, 3);

    if (!pane.gpuStrokes.empty()) {
        if (auto buffer = pane.strokes.write(std::span<const StrokeGPU>(pane.gpuStrokes))) {
            // The stroke blend keeps the layer times one minus the stroke's alpha: alpha 1 clears
            // the mist and alpha 0.5 halves it. The write mask leaves colour untouched.
            encoder->setRenderPipelineState(stroke_);
            encoder->setVertexBuffer(buffer, 0, 2);
            encoder->drawPrimitives(gpu::PrimitiveType::triangleStrip, 0, stripVertices,
                                    static_cast<int>(pane.gpuStrokes.size()));
        }
    }
    encoder->endEncoding();

    // Mipmaps are rebuilt after every redraw so the blurred levels show the new mist; without a
    // blit encoder, the lower levels keep their old contents.
    if (gpu::BlitCommandEncoder* blit = commandBuffer.makeBlitCommandEncoder()) {
        blit->setLabel("rain layers mipmaps");
        blit->generateMipmaps(pane.background);
        blit->endEncoding();
    }
    ++pane.layerRedraws;
}

void RainyWindowScene::draw(gpu::RenderCommandEncoder& encoder, const SceneView& view,
                            const SceneFrame&) {
    auto it = panes_.find(view.id);
    Pane* pane = it == panes_.end() ? nullptr : &it->second;
    // Without its layers the view still gets the glass, misted over the placeholder: the main
    // pass is neither loaded nor cleared, so something must cover every pixel.
    const std::shared_ptr<gpu::Texture>& layer =
        pane && pane->background ? pane->background : placeholder_;

    // The uniforms describe the texture that is actually bound, so the placeholder gives a 1 x 1
    // layer.
    const RainUniforms u = uniforms(view, *layer);
    encoder.setVertexBytes(&u, sizeof u, 1);
    encoder.setFragmentBytes(&u, sizeof u, 1);
    encoder.setFragmentTexture(layer, 0);
    encoder.setFragmentSamplerState(sampler_, 0);
    // No depth-stencil state: the pass starts with the depth test off, and the glass and the
    // drops need none (a test that always passes still costs a depth read per pixel).
    encoder.setRenderPipelineState(glass_);
    encoder.drawPrimitives(gpu::PrimitiveType::triangle, 0, 3);

    // A view without a pane has no drops, only the glass over the placeholder.
    if (!pane) return;
    // Drops are refilled on every draw, not just on layer redraws, because stepTo moves the glass
    // on every pass.
    fillRecords(pane->rain.glass.drops, pane->gpuDrops);
    if (pane->gpuDrops.empty()) return;
    auto buffer = pane->drops.write(std::span<const DropGPU>(pane->gpuDrops));
    if (!buffer) return;
    encoder.setRenderPipelineState(drop_);
    encoder.setVertexBuffer(buffer, 0, 2);
    encoder.drawPrimitives(gpu::PrimitiveType::triangleStrip, 0, stripVertices,
                           static_cast<int>(pane->gpuDrops.size()));
}

// The pane's textures and buffers go with it, and the view gets a freshly settled pane if it comes
// back.
void RainyWindowScene::forgetView(ViewID view) { panes_.erase(view); }

}  // namespace quill
