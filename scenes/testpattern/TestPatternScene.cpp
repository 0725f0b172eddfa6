/*
 * Builds the test pattern scene's pipelines and draws the backdrop and two panels for each view.
 * Construction goes through SceneConstruction and then setUp, which makes three pipelines: the
 * panels, an offscreen backdrop, and a composite that samples the backdrop. Each frame, update
 * moves the phase and the base colour. encodeViewPasses draws the backdrop gradient into a
 * per-view texture, and draw then composites it or falls back to drawing the gradient. The clock
 * plus the phase feeds TestPatternLayout in both passes, so the two pictures match.
 */
#include "scenes/testpattern/TestPatternScene.h"

#include "scenes/testpattern/TestPatternLayout.h"

namespace quill {

namespace {

// The backdrop texture and the backdrop pipeline's colour target must share this format.
constexpr gpu::PixelFormat backdropFormat = gpu::PixelFormat::bgra8Unorm;

}  // namespace

const SceneInfo& TestPatternScene::info() {
    static const SceneInfo entry(
        "testPattern", "Test Pattern", "Engine test pattern.", "TestPatternScene",
        {SceneOption("tint", "Tint", {{"warm", "Warm"}, {"cool", "Cool"}}, "warm", std::nullopt)},
        false, 12.0f, SceneCost(0.1, 0.1), false);
    return entry;
}

const SceneInfo& TestPatternScene4::info() {
    // Copies the base entry, options included, and changes only the id and the class name.
    static const SceneInfo entry = [] {
        SceneInfo e = TestPatternScene::info();
        e.id = SceneID("testPattern4");
        e.className = "TestPatternScene4";
        return e;
    }();
    return entry;
}

Made<std::unique_ptr<QuillScene>> TestPatternScene::make(SceneContext& context) {
    return SceneConstruction::make<TestPatternScene>(context);
}

Made<std::unique_ptr<QuillScene>> TestPatternScene4::make(SceneContext& context) {
    return SceneConstruction::make<TestPatternScene4>(context);
}

Made<void> TestPatternScene::setUp(SceneContext& context) {
    kit_ = context.kit();
    auto library = context.metal.library({"TestPattern"});
    if (!library) return Unexpected(library.error());
    const std::string label = pipelineLabel();
    // Only the backdrop pipeline has no depth format and no sample count; it draws into the single
    // offscreen texture.
    const PipelineSpec specs[] = {
        {label,
         "testPatternVertex",
         "testPatternFragment",
         {colorTarget()},
         gpu::PixelFormat::depth32Float,
         context.sampleCount},
        {label + " backdrop",
         "testPatternVertex",
         "testPatternFragment",
         {colorTarget(backdropFormat)},
         gpu::PixelFormat::invalid},
        {label + " composite",
         "testPatternVertex",
         "testPatternBackdropFragment",
         {colorTarget()},
         gpu::PixelFormat::depth32Float,
         context.sampleCount},
    };
    // Kept in the same order as specs; the first pipeline that fails ends setUp with its error.
    std::shared_ptr<gpu::RenderPipelineState>* slots[] = {&panels_, &backdrop_, &composite_};
    for (std::size_t i = 0; i < std::size(specs); ++i)
        if (auto failed = store(*slots[i], kit_.renderPipeline(**library, specs[i])))
            return *failed;
    depth_ = context.metal.depthWrite();
    return {};
}

void TestPatternScene::update(const SceneFrame& frame) {
    phase_ += frame.dt;
    // Only an option value of exactly "cool" turns the tint cool; a missing option or any other
    // value stays warm.
    base_ = TestPatternLayout::baseColor(
        frame.options["tint"] == std::optional<std::string>("cool"), frame.sky.daylight());
}

// Skipping time only moves the phase; the colour waits for the next update.
void TestPatternScene::advance(const SceneFrame&, double seconds) { phase_ += seconds; }

void TestPatternScene::drawPanel(gpu::RenderCommandEncoder& encoder, const TestPanel& panel) const {
    // The same 48-byte panel goes to both stages at index 0; four triangle-strip vertices make its
    // rectangle.
    encoder.setVertexBytes(&panel, sizeof panel, 0);
    encoder.setFragmentBytes(&panel, sizeof panel, 0);
    encoder.drawPrimitives(gpu::PrimitiveType::triangleStrip, 0, 4);
}

void TestPatternScene::encodeViewPasses(gpu::CommandBuffer& commandBuffer, const SceneView& view,
                                        const SceneFrame& frame) {
    const ViewSize size{view.width, view.height};
    // The lambda makes the view's backdrop texture when the cache has none that fits the view's
    // size.
    auto* backdrop = backdrops_.get(view.id, size, [&](ViewSize s) {
        return kit_.texture(
            renderTarget("test pattern backdrop", backdropFormat, s.width, s.height));
    });
    // Without a texture the pass is skipped, and draw then falls back to drawing the gradient
    // directly.
    if (!backdrop) return;
    gpu::RenderPassDescriptor pass;
    pass.colorAttachments[0] = {
        *backdrop, nullptr, gpu::LoadAction::dontCare, gpu::StoreAction::store, {}};
    gpu::RenderCommandEncoder* encoder = commandBuffer.makeRenderCommandEncoder(pass);
    if (!encoder) return;
    encoder->setLabel("test pattern backdrop");
    encoder->setRenderPipelineState(backdrop_);
    drawPanel(*encoder,
              TestPatternLayout::panels(view.width, view.height, frame.clock + phase_, base_)[0]);
    encoder->endEncoding();
}

void TestPatternScene::draw(gpu::RenderCommandEncoder& encoder, const SceneView& view,
                            const SceneFrame& frame) {
    const auto panels =
        TestPatternLayout::panels(view.width, view.height, frame.clock + phase_, base_);
    encoder.setDepthStencilState(depth_);
    // The view's backdrop, when one of its present size was drawn; else the gradient itself.
    if (const auto* backdrop = backdrops_.find(view.id, ViewSize{view.width, view.height})) {
        encoder.setRenderPipelineState(composite_);
        encoder.setFragmentTexture(*backdrop, 0);
    } else {
        encoder.setRenderPipelineState(panels_);
    }
    drawPanel(encoder, panels[0]);
    // The other two panels use the panel pipeline; at depths 0.25 and 0.75 they lie in front of
    // and behind the backdrop's 0.5, and the depth state decides what shows.
    encoder.setRenderPipelineState(panels_);
    drawPanel(encoder, panels[1]);
    drawPanel(encoder, panels[2]);
}

// Dropping the view's backdrop lets a later view with the same id start afresh.
void TestPatternScene::forgetView(ViewID view) { backdrops_.forget(view); }

}  // namespace quill
