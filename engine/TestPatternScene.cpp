/*
 * Builds a one- or four-sample pipeline from its own shader source and draws three flat quads,
 * sending each panel's 48 bytes to both shader stages. update turns the time step, daylight and
 * tint option into fields that draw turns into colours, and advance moves only the phase.
 * encodeViewPasses records each view's pixel size in views_ and forgetView drops it, so viewCount
 * follows the views in use.
 */
#include "engine/TestPatternScene.h"

#include <cmath>

#include "engine/SceneClasses.h"

namespace quill {

namespace {

// One panel: its rectangle in clip space, its colour, and (depth, gradient, target width, height).
struct Panel {
    float4 rect;
    float4 color;
    float4 params;
};
// These asserts tie the layout to the shader's struct of three vec4 under std430; any padding or
// reordering would make the shaders read the wrong fields.
static_assert(sizeof(Panel) == 48);
static_assert(offsetof(Panel, rect) == 0);
static_assert(offsetof(Panel, color) == 16);
static_assert(offsetof(Panel, params) == 32);

// The vertex stage takes corners from the index bits (0 to (0,0), 1 to (1,0), 2 to (0,1), 3 to
// (1,1)), so a four-vertex strip covers the rectangle at depth params.x; the fragment stage scales
// the colour by a pixel-position gradient over params.zw when params.y exceeds 0.5.
constexpr const char* kSource = R"(
#if defined(STAGE_VERTEX) || defined(STAGE_FRAGMENT)
struct Panel { vec4 rect; vec4 color; vec4 params; };
#endif

#if defined(VERTEX_testPatternVertex)
layout(std430, binding = BIND_VERTEX_BUFFER_0) readonly buffer Panels { Panel panel; };
void testPatternVertex() {
    vec2 corner = vec2(gl_VertexIndex & 1, (gl_VertexIndex >> 1) & 1);
    vec2 p = mix(panel.rect.xy, panel.rect.zw, corner);
    gl_Position = vec4(p, panel.params.x, 1.0);
}
#endif

#if defined(FRAGMENT_testPatternFragment)
layout(std430, binding = BIND_FRAGMENT_BUFFER_0) readonly buffer Panels { Panel panel; };
layout(location = 0) out vec4 color;
// Shaded once per pixel at its centre, so that one and four samples give the same picture.
void testPatternFragment() {
    vec3 c = panel.color.rgb;
    if (panel.params.y > 0.5) {
        vec2 uv = gl_FragCoord.xy / panel.params.zw;
        c *= vec3(uv.x, uv.y, 1.0);
    }
    color = vec4(c, 1.0);
}
#endif
)";

}  // namespace

const char* TestPatternScene::shaderSource() { return kSource; }

const SceneInfo& TestPatternScene::info() {
    // The only option, "tint", defaults to "warm".
    static const SceneInfo entry("testPattern", "Test Pattern", "Engine test pattern.", "TestPatternScene",
                                 {SceneOption("tint", "Tint", {{"warm", "Warm"}, {"cool", "Cool"}}, "warm", std::nullopt)},
                                 false, 12.0f, SceneCost(0.1, 0.1), false);
    return entry;
}

const SceneInfo& TestPatternScene::info4() {
    static const SceneInfo entry = [] {
        // Everything except the id and class name is copied from info(), so both classes share
        // options and cost.
        SceneInfo e = info();
        e.id = SceneID("testPattern4");
        e.className = "TestPatternScene4";
        return e;
    }();
    return entry;
}

Expected<std::unique_ptr<QuillScene>, SceneError> TestPatternScene::make(SceneContext& context) {
    // Static members hide rather than override, so this passes TestPatternScene's sampleCount (1)
    // and TestPatternScene4::make passes its own (4).
    return make(context, sampleCount());
}

Expected<std::unique_ptr<QuillScene>, SceneError> TestPatternScene4::make(SceneContext& context) {
    return TestPatternScene::make(context, sampleCount());
}

Expected<std::unique_ptr<QuillScene>, SceneError> TestPatternScene::make(SceneContext& context, int samples) {
    auto library = context.metal.compile(kSource);
    // Each stage fails with its own SceneError: compiling, a missing entry point, then pipeline
    // creation.
    if (!library) return Unexpected(SceneError::shaderCompile("TestPattern", library.error().message));
    gpu::RenderPipelineDescriptor d;
    d.label = "testPattern";
    d.vertexFunction = (*library)->function("testPatternVertex");
    d.fragmentFunction = (*library)->function("testPatternFragment");
    if (!d.vertexFunction || !d.fragmentFunction)
        return Unexpected(SceneError::pipeline("testPatternVertex/testPatternFragment"));
    gpu::ColorAttachmentDescriptor color;
    color.pixelFormat = gpu::PixelFormat::bgra8Unorm;
    d.colorAttachments = {color};
    d.depthAttachmentPixelFormat = gpu::PixelFormat::depth32Float;
    // The pipeline fixes BGRA8 colour, 32-bit float depth and this sample count, and the pass it
    // draws into must match them.
    d.rasterSampleCount = samples;
    auto pipeline = context.metal.device()->makeRenderPipelineState(d);
    if (!pipeline) return Unexpected(SceneError::pipeline("testPatternFragment: " + pipeline.error().message));
    return std::unique_ptr<QuillScene>(new TestPatternScene(*pipeline, context.metal.depthWrite()));
}

void TestPatternScene::update(const SceneFrame& frame) {
    phase_ += frame.dt;
    // A daylight of 0 still gives 0.4, and 0.5 gives 0.7.
    daylight_ = 0.4f + 0.6f * frame.sky.daylight();
    // Only the exact text "cool" selects the cool tint; a missing option or any other value gives
    // warm.
    cool_ = frame.options["tint"] == std::optional<std::string>("cool");
}

void TestPatternScene::encodeViewPasses(gpu::CommandBuffer&, const SceneView& view, const SceneFrame&) {
    // Only the size is kept; nothing is encoded.
    views_[view.id] = {view.width, view.height};
}

void TestPatternScene::draw(gpu::RenderCommandEncoder& encoder, const SceneView& view, const SceneFrame& frame) {
    const float w = static_cast<float>(view.width), h = static_cast<float>(view.height);
    // A pixel rectangle [x0, x1) x [y0, y1) (origin top-left) in clip space (y up).
    auto rect = [&](float x0, float y0, float x1, float y1) {
        // Pixel y grows downward and clip y upward, so y1 gives the bottom. At 800 by 600,
        // rect(200, 150, 400, 300) becomes (-0.5, 0, 0, 0.5).
        return float4(x0 / w * 2 - 1, 1 - y1 / h * 2, x1 / w * 2 - 1, 1 - y0 / h * 2);
    };
    // pulse swings between 0 and 1 with clock plus phase, repeating every 4π seconds.
    const float pulse = static_cast<float>(0.5 + 0.5 * std::sin((frame.clock + phase_) * 0.5));
    const float4 base = cool_ ? float4(0.3f, 0.6f, 1.0f, 1) : float4(1.0f, 0.7f, 0.3f, 1);
    // Floored quarters keep panel edges on whole pixels: 800 by 600 gives 200 and 150.
    const float qx = std::floor(w / 4), qy = std::floor(h / 4);
    // Depths in params.x are 0.5 for the background, 0.25 for the pulsing panel and 0.75 for the
    // last one; which of them survive depends on the depth state from context.
    const Panel panels[] = {
        {rect(0, 0, w, h), float4(base.x * daylight_, base.y * daylight_, base.z * daylight_, 1), float4(0.5f, 1, w, h)},
        {rect(qx, qy, 2 * qx, 2 * qy), float4(pulse, 0.2f, 1 - pulse, 1), float4(0.25f, 0, w, h)},
        {rect(2 * qx, 2 * qy, 3 * qx, 3 * qy), float4(1, 0, 1, 1), float4(0.75f, 0, w, h)},  // hidden
    };
    encoder.setViewport({0, 0, w, h, 0, 1});
    encoder.setRenderPipelineState(pipeline_);
    encoder.setDepthStencilState(depth_);
    // The same bytes go to index 0 of both stages, because each shader reads its Panel from
    // binding 0.
    for (const Panel& panel : panels) {
        encoder.setVertexBytes(&panel, sizeof panel, 0);
        encoder.setFragmentBytes(&panel, sizeof panel, 0);
        encoder.drawPrimitives(gpu::PrimitiveType::triangleStrip, 0, 4);
    }
}

// Moves the phase as update does, but leaves daylight and tint unchanged.
void TestPatternScene::advance(const SceneFrame&, double seconds) { phase_ += seconds; }

void TestPatternScene::forgetView(ViewID view) { views_.erase(view); }

void registerTestScenes() {
    // Class names are taken from the entries, so the registry keys match info().
    SceneClasses::add<TestPatternScene>(TestPatternScene::info().className);
    SceneClasses::add<TestPatternScene4>(TestPatternScene::info4().className);
}

}  // namespace quill
