// The Vulkan GPU layer on a real device (lavapipe in CI), validation layer on.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <functional>
#include <optional>
#include <thread>
#include <vector>

#include "platform/gpu/null/NullDevice.h"
#include "platform/gpu/vulkan/VulkanSwapchain.h"
#include "tests/gpukit/GpuTest.h"

namespace quill::gpu::testing {
namespace {

// Runs the GPU layer's Vulkan device through small scenes and checks what comes back from 64x64
// targets: formats, blending, multisampling, coordinates and culling, depth bias, set-bytes
// limits, compute and mip chains, sRGB handling, completion and threading, object lifetimes,
// validation, compile errors, misuse errors and device close. The VulkanLayer fixture compiles one
// shader library from testShaders in SetUp. Its pass, fullscreen and bgraTarget helpers build the
// render passes, full-screen draws and sampleable targets that most tests share. Each test records
// encoders into command buffers, commits, waits and then inspects pixels, buffer bytes or errors;
// completion handlers and releases are checked only after device().poll(). The misuse and close
// tests repeat the same calls on a NullDevice and compare the outcomes.
constexpr int targetSize = 64;
// Two and a half steps of an 8-bit channel, about 0.0098, so a value quantised to bgra8 still
// matches the exact float it was drawn from; checks that expect filtering error pass their own
// wider tolerance.
constexpr float colorTolerance = 2.5f / 255.0f;

// Each entry point sits in its own #if defined(STAGE_name) block named after its function; BIND_*
// and quillGridSize are not defined in this text. fullscreen maps vertex indices 0, 1, 2 to clip
// points (-1,-1), (3,-1), (-1,3), one triangle covering the whole target, with z from the first
// float of vertex buffer 0. quadrants places a unit square per instance: origins (-1,-1), (0,-1),
// (-1,0), (0,0) put instances 0 to 3 bottom-left, bottom-right, top-left and top-right in y-up
// clip space.
const char* testShaders = R"(
#if defined(VERTEX_fullscreen)
layout(location = 0) out vec2 uv;
layout(std430, binding = BIND_VERTEX_BUFFER_0) readonly buffer Depth { vec4 depth; };
void fullscreen() {
    vec2 p = vec2((gl_VertexIndex << 1) & 2, gl_VertexIndex & 2);
    uv = vec2(p.x, 1.0 - p.y);
    gl_Position = vec4(p * 2.0 - 1.0, depth.x, 1.0);
}
#endif

#if defined(FRAGMENT_solid)
layout(std430, binding = BIND_FRAGMENT_BUFFER_0) readonly buffer Color { vec4 color; };
layout(location = 0) out vec4 outColor;
void solid() { outColor = color; }
#endif

#if defined(FRAGMENT_show)
layout(location = 0) in vec2 uv;
layout(binding = BIND_FRAGMENT_TEXTURE_0) uniform texture2D image;
layout(binding = BIND_FRAGMENT_SAMPLER_0) uniform sampler imageSampler;
layout(location = 0) out vec4 outColor;
void show() { outColor = texture(sampler2D(image, imageSampler), uv); }
#endif

#if defined(FRAGMENT_busy)
layout(std430, binding = BIND_FRAGMENT_BUFFER_0) readonly buffer Work { vec4 work; };
layout(location = 0) in vec2 uv;
layout(location = 0) out vec4 outColor;
void busy() {
    float v = uv.x;
    for (int i = 0; i < int(work.x); ++i) v = fract(sin(v * 12.9898 + float(i)) * 43758.5453);
    outColor = vec4(v, 0.0, 0.0, 1.0);
}
#endif

#if defined(FRAGMENT_last)
layout(std430, binding = BIND_FRAGMENT_BUFFER_1) readonly buffer Block { vec4 v[]; };
layout(location = 0) out vec4 outColor;
void last() { outColor = v[v.length() - 1]; }
#endif

#if defined(VERTEX_quadrants)
layout(location = 0) flat out int instance;
void quadrants() {
    vec2 corner = vec2(gl_VertexIndex & 1, (gl_VertexIndex >> 1) & 1);
    vec2 origin = vec2(gl_InstanceIndex & 1, gl_InstanceIndex >> 1) - 1.0;
    gl_Position = vec4(origin + corner, 0.5, 1.0);
    instance = gl_InstanceIndex;
}
#endif

#if defined(FRAGMENT_instanceColor)
layout(location = 0) flat in int instance;
layout(location = 0) out vec4 outColor;
void instanceColor() {
    outColor = vec4(instance == 0 || instance == 3 ? 1.0 : 0.0, instance == 1 || instance == 3 ? 1.0 : 0.0,
                    instance == 2 ? 1.0 : 0.0, 1.0);
}
#endif

#if defined(KERNEL_fillVolume)
layout(local_size_x = 4, local_size_y = 4, local_size_z = 4) in;
layout(binding = BIND_KERNEL_TEXTURE_0, rg8) uniform writeonly image3D volume;
void fillVolume() {
    if (any(greaterThanEqual(gl_GlobalInvocationID, quillGridSize.xyz))) return;
    uvec3 p = gl_GlobalInvocationID;
    imageStore(volume, ivec3(p), vec4(float(p.x) / 15.0, float(p.z) / 15.0, 0.0, 0.0));
}
#endif

#if defined(KERNEL_halve)
layout(local_size_x = 8, local_size_y = 8) in;
layout(binding = BIND_KERNEL_TEXTURE_0, r16f) uniform readonly image2D source;
layout(binding = BIND_KERNEL_TEXTURE_1, r16f) uniform writeonly image2D target;
void halve() {
    if (any(greaterThanEqual(gl_GlobalInvocationID, quillGridSize.xyz))) return;
    ivec2 p = ivec2(gl_GlobalInvocationID.xy) * 2;
    float v = imageLoad(source, p).r + imageLoad(source, p + ivec2(1, 0)).r + imageLoad(source, p + ivec2(0, 1)).r +
              imageLoad(source, p + ivec2(1, 1)).r;
    imageStore(target, ivec2(gl_GlobalInvocationID.xy), vec4(v * 0.25));
}
#endif

#if defined(KERNEL_mark)
layout(local_size_x = 8, local_size_y = 8) in;
layout(std430, binding = BIND_KERNEL_BUFFER_0) buffer Marks { uint marks[]; };
void mark() {
    if (any(greaterThanEqual(gl_GlobalInvocationID, quillGridSize.xyz))) return;
    marks[gl_GlobalInvocationID.y * 8u + gl_GlobalInvocationID.x] += 1u;
}
#endif
)";

using RGBA = std::array<float, 4>;

// Checks the four channels separately with EXPECT_NEAR, so a mismatch reports every failing
// channel, tagged with what and the channel index 0 to 3, instead of stopping at the first.
void expectColor(const RGBA& actual, const RGBA& expected, float tolerance,
                 const std::string& what) {
    for (int c = 0; c < 4; ++c)
        EXPECT_NEAR(actual[static_cast<std::size_t>(c)], expected[static_cast<std::size_t>(c)],
                    tolerance)
            << what << " channel " << c;
}

// Fixture for every TEST_F below: GpuTest supplies the device, pipeline, texture and read-back
// helpers, and this class adds the shared shader library and the pass and draw shortcuts that use
// it.
class VulkanLayer : public GpuTest {
protected:
    void SetUp() override {
        GpuTest::SetUp();
        // When GpuTest::SetUp has skipped the test there is no device to compile on, so the
        // fixture returns before touching the library.
        if (IsSkipped()) return;
        library = compile(testShaders);
        // A fatal failure in SetUp keeps the test body from running, so no test uses a null
        // library.
        ASSERT_TRUE(library);
    }

    // One colour attachment in slot 0 with the given load action and clear colour; the rest keeps
    // RenderPassDescriptor's defaults. Callers pass LoadAction::dontCare when a full-screen draw
    // overwrites every pixel anyway.
    RenderPassDescriptor pass(const std::shared_ptr<Texture>& color,
                              LoadAction load = LoadAction::clear,
                              ClearColor clear = {0, 0, 0, 1}) {
        RenderPassDescriptor p;
        p.colorAttachments[0].texture = color;
        p.colorAttachments[0].loadAction = load;
        p.colorAttachments[0].clearColor = clear;
        return p;
    }

    // A full-screen draw of `fragment` into the encoder at depth z.
    void fullscreen(RenderCommandEncoder& e, const std::shared_ptr<RenderPipelineState>& p,
                    float z = 0.5f) {
        // The vertex stage reads depth.x from vertex buffer 0, so z travels as a 16-byte vec4 with
        // the other three floats zero; three vertices make the single triangle fullscreen derives
        // from gl_VertexIndex.
        const float depth[4] = {z, 0, 0, 0};
        e.setRenderPipelineState(p);
        e.setVertexBytes(depth, sizeof depth, 0);
        e.drawPrimitives(PrimitiveType::triangle, 0, 3);
    }

    // A 64x64 bgra8 texture that can be drawn into, then sampled or read back; most pixel checks
    // read from targets made here.
    std::shared_ptr<Texture> bgraTarget() {
        return texture(PixelFormat::bgra8Unorm, targetSize, targetSize,
                       TextureUsage::renderTarget | TextureUsage::shaderRead);
    }

    // Compiled once per test from testShaders; pipeline() looks entry points up in it by name.
    std::shared_ptr<Library> library;
};

// Each colour format is drawn into, then sampled into a bgra8 target; depth is written by the
// depth test and sampled back the same way.
TEST_F(VulkanLayer, EveryFormatIsARenderTargetAndSampled) {
    // Holds the format under test, what the bgra8 display pass should read back, and the tolerance
    // for that read.
    struct Case {
        PixelFormat format;
        RGBA expected;  // what sampling returns for the colour (0.25, 0.5, 0.75, 1): missing
                        // channels read 0, alpha 1
        float tolerance;
    };
    // The sRGB case still expects 0.25 because sampling decodes what the render pass encoded.
    // Float formats keep the 8-bit tolerance since the value passes through the bgra8 target
    // before being read.
    const Case cases[] = {
        {PixelFormat::bgra8Unorm, {0.25f, 0.5f, 0.75f, 1}, colorTolerance},
        {PixelFormat::rgba8Unorm, {0.25f, 0.5f, 0.75f, 1}, colorTolerance},
        {PixelFormat::rgba8UnormSrgb, {0.25f, 0.5f, 0.75f, 1}, colorTolerance},
        {PixelFormat::rgba16Float, {0.25f, 0.5f, 0.75f, 1}, colorTolerance},
        {PixelFormat::r8Unorm, {0.25f, 0, 0, 1}, colorTolerance},
        {PixelFormat::rg8Unorm, {0.25f, 0.5f, 0, 1}, colorTolerance},
        {PixelFormat::r16Float, {0.25f, 0, 0, 1}, colorTolerance},
        {PixelFormat::r32Float, {0.25f, 0, 0, 1}, colorTolerance},
    };
    auto sampler = nearestSampler();
    // One display pipeline serves every case because it always writes bgra8; solid is rebuilt per
    // case for the format under test.
    auto show = pipeline(library, "fullscreen", "show", {{PixelFormat::bgra8Unorm}});
    for (const Case& c : cases) {
        SCOPED_TRACE(pixelFormatName(c.format));
        // Private storage: only the second pass reads this texture, the CPU never does.
        auto source = texture(c.format, targetSize, targetSize,
                              TextureUsage::renderTarget | TextureUsage::shaderRead,
                              StorageMode::privateStorage);
        auto out = bgraTarget();
        auto solid = pipeline(library, "fullscreen", "solid", {{c.format}});
        auto cb = commandBuffer();
        const float color[4] = {0.25f, 0.5f, 0.75f, 1};
        // dontCare is enough here because the full-screen triangle writes every pixel of the
        // source.
        auto* e = cb->makeRenderCommandEncoder(pass(source, LoadAction::dontCare));
        ASSERT_NE(e, nullptr);
        e->setFragmentBytes(color, sizeof color, 0);
        fullscreen(*e, solid);
        e->endEncoding();
        // A second encoder in the same command buffer samples what the first one wrote, so the
        // check depends on the two passes running in recording order.
        e = cb->makeRenderCommandEncoder(pass(out, LoadAction::dontCare));
        e->setFragmentTexture(source, 0);
        e->setFragmentSamplerState(sampler, 0);
        fullscreen(*e, show);
        e->endEncoding();
        cb->commit();
        cb->waitUntilCompleted();
        // (5, 40) is an arbitrary point; the colour is uniform over the whole target.
        expectColor(rgba(pixels(out), targetSize, 5, 40), c.expected, c.tolerance,
                    pixelFormatName(c.format));
    }

    // Depth: a triangle at z = 0.25 behind the cleared 1.0, with less + write; then sampled.
    auto depth =
        texture(PixelFormat::depth32Float, targetSize, targetSize,
                TextureUsage::renderTarget | TextureUsage::shaderRead, StorageMode::privateStorage);
    auto out = bgraTarget();
    // Less with writes on: against the 1.0 clear, the triangle at 0.25 passes and stores 0.25 in
    // every pixel.
    auto state = device().makeDepthStencilState({CompareFunction::less, true, "depthWrite"});
    // No fragment function and no colour attachments, only a depth32Float format: this pass writes
    // depth alone.
    auto depthOnly = pipeline(library, "fullscreen", nullptr, {}, PixelFormat::depth32Float);
    auto cb = commandBuffer();
    RenderPassDescriptor p;
    // Depth cleared to 1.0 and stored, since the next pass samples it.
    p.depthAttachment = {depth, LoadAction::clear, StoreAction::store, 1.0};
    auto* e = cb->makeRenderCommandEncoder(p);
    e->setDepthStencilState(*state);
    fullscreen(*e, depthOnly, 0.25f);
    e->endEncoding();
    e = cb->makeRenderCommandEncoder(pass(out));
    e->setFragmentTexture(depth, 0);
    e->setFragmentSamplerState(sampler, 0);
    fullscreen(*e, show);
    e->endEncoding();
    cb->commit();
    cb->waitUntilCompleted();
    // Sampling a depth32Float texture gives its depth in red, so the read-back red is the stored
    // 0.25.
    EXPECT_NEAR(rgba(pixels(out), targetSize, 10, 10)[0], 0.25f, colorTolerance);
}

// The blend settings the scenes use (opaque, additive, alpha, premultiplied, minimum, maximum, the
// cross-fade), blend-colour blending and a colour write mask, against computed pixel values.
TEST_F(VulkanLayer, BlendSettingsGiveTheirPixelValues) {
    using F = BlendFactor;
    using O = BlendOperation;
    struct Case {
        const char* name;
        ColorAttachmentDescriptor attachment;
        RGBA expected;
    };
    // Builds a blended bgra8 attachment with the same operation for RGB and alpha; the write mask
    // defaults to all channels.
    auto blend = [](O op, F srcRGB, F dstRGB, F srcA, F dstA, unsigned mask = ColorWriteMask::all) {
        return ColorAttachmentDescriptor{
            PixelFormat::bgra8Unorm, true, op, op, srcRGB, dstRGB, srcA, dstA, mask};
    };
    // Destination (0.2, 0.4, 0.6, 0.8), source (0.5, 0.25, 0.75, 0.5), blend colour (0.25, 0.5,
    // 0.75, 1).
    const Case cases[] = {
        {"opaque", {PixelFormat::bgra8Unorm}, {0.5f, 0.25f, 0.75f, 0.5f}},
        {"additive", blend(O::add, F::one, F::one, F::zero, F::one), {0.7f, 0.65f, 1.0f, 0.8f}},
        {"alpha",
         blend(O::add, F::sourceAlpha, F::oneMinusSourceAlpha, F::one, F::oneMinusSourceAlpha),
         {0.35f, 0.325f, 0.675f, 0.9f}},
        {"premultiplied",
         blend(O::add, F::one, F::oneMinusSourceAlpha, F::one, F::oneMinusSourceAlpha),
         {0.6f, 0.45f, 1.0f, 0.9f}},
        {"minimum", blend(O::min, F::one, F::one, F::one, F::one), {0.2f, 0.25f, 0.6f, 0.5f}},
        {"maximum", blend(O::max, F::one, F::one, F::one, F::one), {0.5f, 0.4f, 0.75f, 0.8f}},
        {"fade",
         blend(O::add, F::sourceAlpha, F::oneMinusSourceAlpha, F::one, F::oneMinusSourceAlpha),
         {0.35f, 0.325f, 0.675f, 0.9f}},
        {"blend colour",
         blend(O::add, F::blendColor, F::oneMinusBlendColor, F::one, F::zero),
         {0.275f, 0.325f, 0.7125f, 0.5f}},
        {"red only",
         ColorAttachmentDescriptor{PixelFormat::bgra8Unorm, false, O::add, O::add, F::one, F::zero,
                                   F::one, F::zero, ColorWriteMask::red},
         {0.5f, 0.4f, 0.6f, 0.8f}},
    };
    // Blend colour: red = 0.5 x 0.25 + 0.2 x 0.75 = 0.275, blue = 0.75 x 0.75 + 0.6 x 0.25 =
    // 0.7125, alpha = 0.5 x 1 + 0.8 x 0 = 0.5. Red only turns blending off and writes red 0.5,
    // leaving the cleared 0.4, 0.6, 0.8 elsewhere.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A pipeline per case because the attachment's blend state is part of the pipeline.
        auto p = pipeline(library, "fullscreen", "solid", {c.attachment});
        auto out = bgraTarget();
        auto cb = commandBuffer();
        // The clear colour is the destination every case blends against.
        auto* e = cb->makeRenderCommandEncoder(pass(out, LoadAction::clear, {0.2, 0.4, 0.6, 0.8}));
        const float source[4] = {0.5f, 0.25f, 0.75f, 0.5f};
        e->setFragmentBytes(source, sizeof source, 0);
        // Set for every case, though only the blend colour case has factors that read it.
        e->setBlendColor(0.25f, 0.5f, 0.75f, 1.0f);
        fullscreen(*e, p);
        e->endEncoding();
        cb->commit();
        cb->waitUntilCompleted();
        expectColor(rgba(pixels(out), targetSize, 30, 30), c.expected, colorTolerance, c.name);
    }
}

// Four-sample memoryless colour and depth resolve into a single-sample texture; with alpha to
// coverage a half-transparent draw covers about half the samples.
TEST_F(VulkanLayer, MultisampleResolveAndAlphaToCoverage) {
    for (bool coverage : {false, true}) {
        SCOPED_TRACE(coverage ? "alpha to coverage" : "opaque");
        // Four samples, memoryless: the samples live only during the pass and reach memory only
        // through the resolve into out.
        auto msaa = texture(PixelFormat::bgra8Unorm, targetSize, targetSize,
                            TextureUsage::renderTarget, StorageMode::memoryless, 4);
        auto depth = texture(PixelFormat::depth32Float, targetSize, targetSize,
                             TextureUsage::renderTarget, StorageMode::memoryless, 4);
        auto out = bgraTarget();
        // Sample count 4 matches the attachments; the last argument turns alpha to coverage on for
        // the second case.
        auto p = pipeline(library, "fullscreen", "solid", {{PixelFormat::bgra8Unorm}},
                          PixelFormat::depth32Float, 4, coverage);
        RenderPassDescriptor rp;
        rp.colorAttachments[0] = {
            msaa, out, LoadAction::clear, StoreAction::multisampleResolve, {0, 0, 0, 1}};
        // Memoryless with dontCare: the pass needs depth because the pipeline names a depth
        // format, but nothing keeps it.
        rp.depthAttachment = {depth, LoadAction::clear, StoreAction::dontCare, 1.0};
        auto cb = commandBuffer();
        auto* e = cb->makeRenderCommandEncoder(rp);
        ASSERT_NE(e, nullptr);
        // Alpha 0.5 is ignored by the unblended attachment in the opaque case, so red resolves to
        // 1; with coverage it covers only part of the four samples, and the resolve averages white
        // with the black clear.
        const float white[4] = {1, 1, 1, 0.5f};
        e->setFragmentBytes(white, sizeof white, 0);
        fullscreen(*e, p);
        e->endEncoding();
        cb->commit();
        cb->waitUntilCompleted();
        const float red = rgba(pixels(out), targetSize, 20, 20)[0];
        // The bounds accept any partial coverage rather than exactly half of the samples.
        if (coverage) {
            EXPECT_GT(red, 0.2f);
            EXPECT_LT(red, 0.8f);
        } else {
            EXPECT_NEAR(red, 1.0f, colorTolerance);
        }
    }
}

// Metal coordinates: clip-space y up, texture origin top-left, viewport origin top-left; a
// triangle strip drawn four times by instance fills the four quadrants; an indexed draw honours
// its index offset; culling follows Metal's clockwise front face.
TEST_F(VulkanLayer, StripsInstancesIndexOffsetsAndCoordinates) {
    // No vertex buffers: quadrants derives every position from the vertex and instance indices
    // alone.
    auto p = pipeline(library, "quadrants", "instanceColor", {{PixelFormat::bgra8Unorm}});
    auto out = bgraTarget();
    auto cb = commandBuffer();
    auto* e = cb->makeRenderCommandEncoder(pass(out));
    e->setRenderPipelineState(p);
    // Four strip vertices form one unit square, four instances place it in the four quadrants.
    // Instance 0 is bottom-left in clip space and appears at rows 32 to 63 with the top-left
    // texture origin, so (16, 48) is its centre.
    e->drawPrimitives(PrimitiveType::triangleStrip, 0, 4, 4);
    e->endEncoding();
    cb->commit();
    cb->waitUntilCompleted();
    auto px = pixels(out);
    expectColor(rgba(px, targetSize, 16, 48), {1, 0, 0, 1}, colorTolerance,
                "instance 0 at bottom left");
    expectColor(rgba(px, targetSize, 48, 48), {0, 1, 0, 1}, colorTolerance,
                "instance 1 at bottom right");
    expectColor(rgba(px, targetSize, 16, 16), {0, 0, 1, 1}, colorTolerance,
                "instance 2 at top left");
    expectColor(rgba(px, targetSize, 48, 16), {1, 1, 0, 1}, colorTolerance,
                "instance 3 at top right");

    // From a base instance: instances 2 and 3 only, the bottom half keeps its clear colour.
    auto upper = bgraTarget();
    cb = commandBuffer();
    e = cb->makeRenderCommandEncoder(pass(upper));
    e->setRenderPipelineState(p);
    // Instance count 2 from base instance 2: gl_InstanceIndex runs 2 and 3, so only the top half
    // is drawn.
    e->drawPrimitives(PrimitiveType::triangleStrip, 0, 4, 2, 2);
    e->endEncoding();
    cb->commit();
    cb->waitUntilCompleted();
    const auto upperPx = pixels(upper);
    expectColor(rgba(upperPx, targetSize, 16, 16), {0, 0, 1, 1}, colorTolerance,
                "instance 2 at top left");
    expectColor(rgba(upperPx, targetSize, 48, 16), {1, 1, 0, 1}, colorTolerance,
                "instance 3 at top right");
    expectColor(rgba(upperPx, targetSize, 16, 48), {0, 0, 0, 1}, colorTolerance,
                "instance 0 not drawn");

    // A later command buffer loads that picture and draws white inside a scissor at the top left.
    auto solidWhite = pipeline(library, "fullscreen", "solid", {{PixelFormat::bgra8Unorm}});
    cb = commandBuffer();
    // LoadAction::load keeps the quadrants the first command buffer drew; that buffer has already
    // completed.
    e = cb->makeRenderCommandEncoder(pass(out, LoadAction::load));
    const float white[4] = {1, 1, 1, 1};
    e->setFragmentBytes(white, sizeof white, 0);
    // {0, 0, 32, 32} is the top-left quarter: it turns blue instance 2 white, and the yellow and
    // red quadrants outside must survive the load.
    e->setScissorRect({0, 0, targetSize / 2, targetSize / 2});
    fullscreen(*e, solidWhite);
    e->endEncoding();
    cb->commit();
    cb->waitUntilCompleted();
    px = pixels(out);
    expectColor(rgba(px, targetSize, 16, 16), {1, 1, 1, 1}, colorTolerance, "inside the scissor");
    expectColor(rgba(px, targetSize, 48, 16), {1, 1, 0, 1}, colorTolerance,
                "loaded, outside the scissor");
    expectColor(rgba(px, targetSize, 16, 48), {1, 0, 0, 1}, colorTolerance,
                "loaded, outside the scissor");

    // Scaled to twice its size into another texture: the quadrants keep their places.
    auto large = texture(PixelFormat::bgra8Unorm, targetSize * 2, targetSize * 2,
                         TextureUsage::renderTarget);
    cb = commandBuffer();
    auto* blit = cb->makeBlitCommandEncoder();
    // Fills the 128x128 texture from the 64x64 picture: (30, 30) falls in the white top-left
    // quarter, (100, 100) in instance 1's green bottom-right.
    blit->scaleTexture(out, large);
    blit->endEncoding();
    cb->commit();
    cb->waitUntilCompleted();
    px = pixels(large);
    expectColor(rgba(px, targetSize * 2, 30, 30), {1, 1, 1, 1}, colorTolerance, "scaled top left");
    expectColor(rgba(px, targetSize * 2, 100, 100), {0, 1, 0, 1}, colorTolerance,
                "scaled bottom right");

    // Copied into a buffer by the GPU: the same bytes, rows packed, readable once the work is done.
    auto copy = device().makeBuffer(static_cast<std::size_t>(targetSize * 2) * (targetSize * 2) * 4,
                                    "copy");
    ASSERT_TRUE(copy);
    cb = commandBuffer();
    blit = cb->makeBlitCommandEncoder();
    blit->copyTextureToBuffer(large, *copy);
    blit->endEncoding();
    cb->commit();
    cb->waitUntilCompleted();
    // The copy is a valid command, so the command buffer must carry no error.
    EXPECT_FALSE(cb->error());
    const auto* copied = static_cast<const unsigned char*>((*copy)->contents());
    std::vector<unsigned char> expected(static_cast<std::size_t>(targetSize * 2) *
                                        (targetSize * 2) * 4);
    // The CPU read-back of the same texture with a 512-byte row stride is the reference the GPU
    // copy must match byte for byte.
    ASSERT_TRUE(large->getBytes(expected.data(), static_cast<std::size_t>(targetSize * 2) * 4,
                                {0, 0, 0, targetSize * 2, targetSize * 2, 1}, 0));
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), copied));

    // Indices (9, 9, 9 | 0, 1, 2 | 1, 2, 3) drawn from byte offset 12: the whole quad of instance
    // 0.
    const std::uint32_t indices[] = {9, 9, 9, 0, 1, 2, 1, 2, 3};
    auto indexBuffer = device().makeBufferWithBytes(indices, sizeof indices, "indices");
    ASSERT_TRUE(indexBuffer);
    out = bgraTarget();
    cb = commandBuffer();
    e = cb->makeRenderCommandEncoder(pass(out));
    e->setRenderPipelineState(p);
    // Six uint32 indices from byte 12, the fourth index: (0,1,2) and (1,2,3) cover instance 0's
    // square. Reading from offset 0 would draw the degenerate (9,9,9) and then (0,1,2) only,
    // leaving the second triangle's check black.
    e->drawIndexedPrimitives(PrimitiveType::triangle, 6, IndexType::uint32, *indexBuffer, 12, 1);
    e->endEncoding();
    cb->commit();
    cb->waitUntilCompleted();
    px = pixels(out);
    // (4, 60) lies near the square's bottom-left corner, inside triangle (0,1,2); (28, 36) lies
    // near its top-right, inside (1,2,3).
    expectColor(rgba(px, targetSize, 4, 60), {1, 0, 0, 1}, colorTolerance, "first triangle");
    expectColor(rgba(px, targetSize, 28, 36), {1, 0, 0, 1}, colorTolerance, "second triangle");

    // The full-screen triangle winds counter-clockwise on screen: a back face by Metal's default.
    struct CullCase {
        CullMode cull;
        std::optional<Winding> front;
        bool drawn;
    };
    // Back culling removes the counter-clockwise triangle under the default clockwise front; front
    // culling keeps it; declaring counter-clockwise the front makes it a front face that back
    // culling keeps.
    const CullCase culls[] = {
        {CullMode::back, std::nullopt, false},
        {CullMode::front, std::nullopt, true},
        {CullMode::back, Winding::counterClockwise, true},
    };
    auto solid = pipeline(library, "fullscreen", "solid", {{PixelFormat::bgra8Unorm}});
    for (const CullCase& c : culls) {
        out = bgraTarget();
        cb = commandBuffer();
        e = cb->makeRenderCommandEncoder(pass(out));
        e->setFragmentBytes(white, sizeof white, 0);
        e->setCullMode(c.cull);
        // Only the third case sets a winding; the other two run with the encoder's default front
        // face.
        if (c.front) e->setFrontFacingWinding(*c.front);
        e->setViewport({0, 0, targetSize / 2.0, targetSize / 2.0, 0, 1});  // the top-left quarter
        fullscreen(*e, solid);
        e->endEncoding();
        cb->commit();
        cb->waitUntilCompleted();
        px = pixels(out);
        // (8, 8) lies inside the 32x32 viewport; (48, 48) lies outside it and must keep the clear
        // colour whatever the cull mode.
        EXPECT_NEAR(rgba(px, targetSize, 8, 8)[0], c.drawn ? 1.0f : 0.0f, colorTolerance)
            << "cull " << static_cast<int>(c.cull);
        EXPECT_NEAR(rgba(px, targetSize, 48, 48)[0], 0.0f, colorTolerance)
            << "outside the viewport";
    }
}

// Depth bias lets a second draw at the same depth pass a less test.
TEST_F(VulkanLayer, DepthBiasMovesADrawInFront) {
    for (bool bias : {false, true}) {
        auto depth = texture(PixelFormat::depth32Float, targetSize, targetSize,
                             TextureUsage::renderTarget, StorageMode::memoryless);
        auto out = bgraTarget();
        auto p = pipeline(library, "fullscreen", "solid", {{PixelFormat::bgra8Unorm}},
                          PixelFormat::depth32Float);
        auto less = device().makeDepthStencilState({CompareFunction::less, true, "less"});
        RenderPassDescriptor rp = pass(out);
        rp.depthAttachment = {depth, LoadAction::clear, StoreAction::dontCare, 1.0};
        auto cb = commandBuffer();
        auto* e = cb->makeRenderCommandEncoder(rp);
        e->setDepthStencilState(*less);
        const float red[4] = {1, 0, 0, 1}, green[4] = {0, 1, 0, 1};
        e->setFragmentBytes(red, sizeof red, 0);
        // The red draw at 0.5 passes less against 1.0 and writes 0.5.
        fullscreen(*e, p, 0.5f);
        // Without bias the green draw at the same 0.5 fails less, because 0.5 < 0.5 is false, and
        // red stays. A constant bias of -64 moves its depth nearer so it passes. The bias is set
        // after the red draw so only green is shifted.
        if (bias) e->setDepthBias(-64.0f, 0.0f, 0.0f);
        e->setFragmentBytes(green, sizeof green, 0);
        fullscreen(*e, p, 0.5f);
        e->endEncoding();
        cb->commit();
        cb->waitUntilCompleted();
        // Green reads 1 only when the biased draw passed; otherwise it is the red draw's 0.
        const RGBA c = rgba(pixels(out), targetSize, 20, 20);
        EXPECT_NEAR(c[1], bias ? 1.0f : 0.0f, colorTolerance)
            << (bias ? "with bias" : "without bias");
    }
}

// set-bytes of 1 KB and 4 KB per draw, many of them in one command buffer (the arena grows past
// one block); too many bytes and an index outside the table are named errors.
TEST_F(VulkanLayer, SetBytesUpToFourKilobytesPerCall) {
    // last reads the final vec4 of fragment buffer 1, so each draw's colour sits in the last four
    // floats of whatever block size is sent.
    auto p = pipeline(library, "fullscreen", "last", {{PixelFormat::bgra8Unorm}});
    auto out = bgraTarget();
    auto cb = commandBuffer();
    auto* e = cb->makeRenderCommandEncoder(pass(out));
    e->setRenderPipelineState(p);
    const float depth[4] = {0.5f, 0, 0, 0};
    // Set once, this depth stays bound for all 32 draws.
    e->setVertexBytes(depth, sizeof depth, 0);
    constexpr int columns = 32;
    for (int i = 0; i < columns; ++i) {
        // Alternating 4096 and 1024 bytes: sixteen of each, 81920 bytes in all, recorded into one
        // command buffer.
        const std::size_t bytes = i % 2 == 0 ? 4096 : 1024;
        // Filler 0.9 everywhere else: reading any vec4 but the last would put 0.9 in blue, where 0
        // is expected.
        std::vector<float> block(bytes / 4, 0.9f);
        // Column 8, for example, gets shade 0.25 in red and 0.75 in green.
        const float shade = static_cast<float>(i) / columns;
        block[block.size() - 4] = shade;
        block[block.size() - 3] = 1.0f - shade;
        block[block.size() - 2] = 0.0f;
        block[block.size() - 1] = 1.0f;
        e->setFragmentBytes(block.data(), bytes, 1);
        // Viewport x = 2i and width 2: the 32 draws each fill one 2-pixel column of the 64-pixel
        // target.
        e->setViewport({i * 2.0, 0, 2, targetSize, 0, 1});
        e->drawPrimitives(PrimitiveType::triangle, 0, 3);
    }
    // 1025 floats, 4100 bytes, so the 4097-byte call reads only memory that exists; 4097 is one
    // byte over 4096.
    std::vector<float> tooMany(4097 / 4 + 1);
    e->setFragmentBytes(tooMany.data(), 4097, 1);
    // The encoder reports the error at once, before endEncoding or commit.
    ASSERT_TRUE(e->error());
    EXPECT_EQ(e->error()->code, ErrorCode::bytesTooLarge);
    // Index 10 lies outside the texture table, a second misuse; the command buffer still reports
    // only the first.
    e->setFragmentTexture(out, 10);
    e->endEncoding();
    cb->commit();
    cb->waitUntilCompleted();
    ASSERT_TRUE(cb->error());
    EXPECT_EQ(cb->error()->code, ErrorCode::bytesTooLarge) << "the first misuse is kept";
    auto px = pixels(out);
    for (int i = 0; i < columns; ++i) {
        const float shade = static_cast<float>(i) / columns;
        // Pixel 2i + 1 is the second pixel of column i; row 30 is arbitrary.
        expectColor(rgba(px, targetSize, i * 2 + 1, 30), {shade, 1.0f - shade, 0, 1},
                    colorTolerance, "column " + std::to_string(i));
    }

    // A fresh command buffer shows the out-of-range index on its own, since the first one kept
    // only bytesTooLarge.
    auto other = commandBuffer();
    e = other->makeRenderCommandEncoder(pass(out));
    e->setFragmentTexture(out, 10);
    EXPECT_EQ(e->error()->code, ErrorCode::indexOutOfRange);
    e->endEncoding();
    other->commit();
    other->waitUntilCompleted();
}

// A kernel fills level 0 of a 16³ rg8 volume; a blit makes its mip chain. A dispatch smaller than
// one workgroup runs exactly the threads asked for.
TEST_F(VulkanLayer, ComputeFillsAVolumeWithMipChain) {
    TextureDescriptor d;
    d.textureType = TextureType::type3D;
    d.pixelFormat = PixelFormat::rg8Unorm;
    d.width = d.height = d.depth = 16;
    // A 16-wide volume halves to 8, 4, 2 and 1, so five levels.
    d.mipmapLevelCount = fullMipLevelCount(16, 16, 16);
    d.usage = TextureUsage::shaderRead | TextureUsage::shaderWrite;
    d.label = "volume";
    auto volume = device().makeTexture(d);
    ASSERT_TRUE(volume) << volume.error().message;
    EXPECT_EQ((*volume)->mipmapLevelCount(), 5);
    auto fill = device().makeComputePipelineState(library->function("fillVolume"));
    auto mark = device().makeComputePipelineState(library->function("mark"));
    ASSERT_TRUE(fill && mark);
    auto marks = device().makeBuffer(64 * 4, "marks");
    auto marksCopy = device().makeBuffer(64 * 4, "marks copy");
    ASSERT_TRUE(marks && marksCopy);
    TextureDescriptor small = d;
    // Level 3 of the volume is 2x2x2, so the copy target takes that size with one level.
    small.width = small.height = small.depth = 2;
    small.mipmapLevelCount = 1;
    small.label = "level 3 copy";
    auto level3 = device().makeTexture(small);
    ASSERT_TRUE(level3) << level3.error().message;

    auto cb = commandBuffer();
    auto* c = cb->makeComputeCommandEncoder();
    c->setComputePipelineState(*fill);
    c->setTexture(*volume, 0);
    // 4x4x4 groups of 4x4x4 threads cover all 16^3 texels exactly; fillVolume stores x/15 in red
    // and z/15 in green.
    c->dispatchThreadgroups({4, 4, 4}, {4, 4, 4});
    c->setComputePipelineState(*mark);
    c->setBuffer(*marks, 0, 0);
    // dispatchThreads {3, 3, 1} launches one 8x8 group, of which only 9 threads should mark; mark
    // returns early for any thread at or past quillGridSize.
    c->dispatchThreads({3, 3, 1}, {8, 8, 1});
    c->endEncoding();
    auto* b = cb->makeBlitCommandEncoder();
    // Mip generation and both copies are recorded after the compute encoder, so they see what the
    // kernels wrote.
    b->generateMipmaps(*volume);
    b->copyBuffer(*marks, 0, *marksCopy, 0, 64 * 4);
    b->copyTexture(*volume, 3, *level3, 0);
    b->endEncoding();
    cb->commit();
    cb->waitUntilCompleted();

    // 16^3 texels of two bytes; each row is 32 bytes.
    std::vector<std::uint8_t> level0(16 * 16 * 16 * 2);
    ASSERT_TRUE((*volume)->getBytes(level0.data(), 16 * 2, {0, 0, 0, 16, 16, 16}, 0));
    auto at = [&](int x, int y, int z, int ch) {
        return level0[static_cast<std::size_t>(((z * 16 + y) * 16 + x) * 2 + ch)];
    };
    // x = 15 gives 15/15 = 1, stored 255; z = 15 does the same in green. At (5, 9, 10): red 5/15 x
    // 255 = 85, green 10/15 x 255 = 170.
    EXPECT_EQ(at(15, 3, 0, 0), 255);
    EXPECT_EQ(at(0, 3, 15, 1), 255);
    EXPECT_EQ(at(5, 9, 10, 0), 85);
    EXPECT_EQ(at(5, 9, 10, 1), 170);
    std::uint8_t top[2] = {0, 0};
    // Level 4 is one texel averaging the whole volume: x/15 over 0..15 averages 7.5/15 = 0.5,
    // about 128, and z likewise.
    ASSERT_TRUE((*volume)->getBytes(top, 2, {0, 0, 0, 1, 1, 1}, 4));
    EXPECT_NEAR(top[0], 128, 4);
    EXPECT_NEAR(top[1], 128, 4);

    const auto* m = static_cast<const std::uint32_t*>((*marks)->contents());
    int ones = 0;
    for (int i = 0; i < 64; ++i) ones += static_cast<int>(m[i]);
    // 3 x 3 threads each add one mark, 9 in all.
    EXPECT_EQ(ones, 9);
    // m[18] is x 2, y 2, the last thread of the grid; m[3] is x 3 of row 0, outside the 3-wide
    // grid.
    EXPECT_EQ(m[2 * 8 + 2], 1u);
    EXPECT_EQ(m[3], 0u);
    // The buffer copy was recorded after the dispatch, so identical bytes show the blit waited for
    // the kernel.
    EXPECT_EQ(std::memcmp(m, (*marksCopy)->contents(), 64 * 4), 0);

    std::uint8_t copied[2 * 2 * 2 * 2] = {}, original[2 * 2 * 2 * 2] = {};
    ASSERT_TRUE((*level3)->getBytes(copied, 4, {0, 0, 0, 2, 2, 2}, 0));
    ASSERT_TRUE((*volume)->getBytes(original, 4, {0, 0, 0, 2, 2, 2}, 3));
    EXPECT_EQ(std::memcmp(copied, original, sizeof copied), 0);
    // Texel 0 of level 3 averages x from 0 to 7: 3.5/15 is about 0.233, about 60, inside 0.25 x
    // 255 plus or minus 16.
    EXPECT_NEAR(original[0], 0.25 * 255, 16) << "level 3 averages its 8x8x8 block";
}

// An sRGB image (a photograph) decodes to linear light when sampled, filters in linear light and
// makes its mipmaps in linear light: black and white columns average to linear 0.5, stored as 188.
TEST_F(VulkanLayer, SrgbTexturesDecodeFilterAndBlitInLinearLight) {
    TextureDescriptor d;
    d.pixelFormat = PixelFormat::rgba8UnormSrgb;
    d.width = d.height = 4;
    d.mipmapLevelCount = 3;
    d.usage = TextureUsage::shaderRead;
    d.storageMode = StorageMode::shared;
    d.label = "photo";
    auto photo = device().makeTexture(d);
    ASSERT_TRUE(photo) << photo.error().message;
    std::vector<std::uint8_t> columns(4 * 4 * 4);
    for (std::size_t i = 0; i < columns.size(); ++i)
        columns[i] = (i % 4 == 3 || (i / 4) % 2 == 1) ? 255 : 0;
    // Rows of 16 bytes: 4 pixels of 4 bytes each.
    ASSERT_TRUE((*photo)->replaceRegion({0, 0, 0, 4, 4, 1}, 0, columns.data(), 16));

    SamplerDescriptor linear;
    linear.minFilter = linear.magFilter = SamplerMinMagFilter::linear;
    auto sampler = device().makeSamplerState(linear);
    ASSERT_TRUE(sampler);
    auto out = bgraTarget();
    auto cb = commandBuffer();
    auto* b = cb->makeBlitCommandEncoder();
    // Recorded before the render pass in the same command buffer; sampling still uses level 0,
    // since a 4-wide texture spread over 64 pixels is magnified.
    b->generateMipmaps(*photo);
    b->endEncoding();
    auto* e = cb->makeRenderCommandEncoder(pass(out));
    e->setFragmentTexture(*photo, 0);
    e->setFragmentSamplerState(*sampler, 0);
    fullscreen(*e, pipeline(library, "fullscreen", "show", {{PixelFormat::bgra8Unorm}}));
    e->endEncoding();
    cb->commit();
    cb->waitUntilCompleted();

    std::uint8_t level1[2 * 2 * 4] = {};
    ASSERT_TRUE((*photo)->getBytes(level1, 8, {0, 0, 0, 2, 2, 1}, 1));
    // Linear black 0 and white 1 average to 0.5, which sRGB stores as 188; averaging the stored
    // bytes 0 and 255 would give about 128.
    EXPECT_NEAR(level1[0], 188, 2) << "the blit averages linear light";
    EXPECT_EQ(level1[3], 255);
    const auto image = pixels(out);
    // Pixel x samples texel coordinate (x + 0.5) / 16 - 0.5: black texel 0, white texel 1.
    EXPECT_NEAR(rgba(image, targetSize, 6, 8)[0], 0.0f, colorTolerance) << "the black texel alone";
    // Pixel 15 falls at texel coordinate about 0.469 and pixel 23 at 0.969, the weight of white;
    // the bgra8Unorm target stores the linear result as it comes.
    EXPECT_NEAR(rgba(image, targetSize, 15, 8)[0], 0.469f, 0.02f) << "filtered after decoding";
    EXPECT_NEAR(rgba(image, targetSize, 23, 8)[0], 0.969f, 0.02f) << "filtered after decoding";
}

// Kernels build a mip chain level by level through single-level views of an uploaded r16Float
// texture (each dispatch reads the level the previous one wrote), then a render pass samples it.
TEST_F(VulkanLayer, KernelsChainMipLevelsThroughViews) {
    TextureDescriptor d;
    d.pixelFormat = PixelFormat::r16Float;
    d.width = d.height = 8;
    d.mipmapLevelCount = 4;
    d.usage = TextureUsage::shaderRead | TextureUsage::shaderWrite;
    d.label = "shafts";
    auto chain = device().makeTexture(d);
    ASSERT_TRUE(chain) << chain.error().message;
    std::vector<std::uint16_t> level0(64);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            level0[static_cast<std::size_t>(y * 8 + x)] = x < 4 ? 0x3C00 : 0x0000;  // 1.0 | 0.0
    ASSERT_TRUE((*chain)->replaceRegion({0, 0, 0, 8, 8, 1}, 0, level0.data(), 16));
    std::vector<std::shared_ptr<Texture>> levels;
    // Each view covers one level, so a kernel bound to it sees that level as its whole image.
    for (int i = 0; i < 4; ++i) levels.push_back(*(*chain)->makeView(i, 1));
    // Level 1 of the 8x8 chain is 4 wide.
    EXPECT_EQ(levels[1]->width(), 4) << "a view's size is that of its own first level";
    // Level 3 plus two levels runs past the fourth and last level.
    EXPECT_EQ((*chain)->makeView(3, 2).error().code, ErrorCode::indexOutOfRange);
    auto halve = device().makeComputePipelineState(library->function("halve"));
    ASSERT_TRUE(halve);

    auto cb = commandBuffer();
    auto* c = cb->makeComputeCommandEncoder();
    c->setComputePipelineState(*halve);
    // Pass i reads level i and writes level i + 1, dispatching that level's size: 4x4, then 2x2,
    // then 1x1, each inside one 8x8 group. Each dispatch reads what the one before it wrote, so
    // the dispatches must run in recording order.
    for (std::uint32_t i = 0; i + 1 < 4; ++i) {
        c->setTexture(levels[i], 0);
        c->setTexture(levels[i + 1], 1);
        c->dispatchThreads({8u >> (i + 1), 8u >> (i + 1), 1}, {8, 8, 1});
    }
    c->endEncoding();
    auto out = bgraTarget();
    auto* e = cb->makeRenderCommandEncoder(pass(out));
    e->setFragmentTexture(*chain, 0);
    e->setFragmentSamplerState(nearestSampler(), 0);
    fullscreen(*e, pipeline(library, "fullscreen", "show", {{PixelFormat::bgra8Unorm}}));
    e->endEncoding();
    cb->commit();
    cb->waitUntilCompleted();

    std::uint16_t level1[16], top = 0;
    // Level 1 is 4x4 halves, 8-byte rows; its two left columns average four 1.0 texels and stay
    // 1.0, the two right ones stay 0.
    ASSERT_TRUE((*chain)->getBytes(level1, 8, {0, 0, 0, 4, 4, 1}, 1));
    EXPECT_EQ(level1[0], 0x3C00);
    EXPECT_EQ(level1[3], 0x0000);
    ASSERT_TRUE((*chain)->getBytes(&top, 2, {0, 0, 0, 1, 1, 1}, 3));
    // 0x3800 is 0.5 as a half float: half of the picture is 1.0, half is 0.
    EXPECT_EQ(top, 0x3800) << "0.5, the average of the whole picture";
    // Pixel (8, 8) maps to texel 1 of level 0, inside the 1.0 half; the whole chain, not a view,
    // is bound here.
    EXPECT_NEAR(rgba(pixels(out), targetSize, 8, 8)[0], 1.0f, colorTolerance)
        << "sampled at level 0";
}

// Up to three command buffers in flight at once; completion handlers run at the next poll, in
// commit order, with GPU times.
TEST_F(VulkanLayer, CommandBuffersInFlightCompleteAtPoll) {
    auto p = pipeline(library, "fullscreen", "solid", {{PixelFormat::bgra8Unorm}});
    std::vector<int> order;
    std::vector<std::shared_ptr<CommandBuffer>> buffers;
    for (int i = 0; i < 3; ++i) {
        auto cb = commandBuffer();
        auto* e = cb->makeRenderCommandEncoder(pass(bgraTarget()));
        const float color[4] = {1, 0, 0, 1};
        e->setFragmentBytes(color, sizeof color, 0);
        fullscreen(*e, p);
        e->endEncoding();
        // Records i so the order of calls can be compared after the poll; the status check runs
        // inside the handler.
        cb->addCompletedHandler([&order, i](CommandBuffer& done) {
            EXPECT_EQ(done.status(), CommandBufferStatus::completed);
            order.push_back(i);
        });
        // Before commit the status is notEnqueued; after it, any later status counts.
        EXPECT_EQ(cb->status(), CommandBufferStatus::notEnqueued);
        cb->commit();
        buffers.push_back(cb);
    }
    for (auto& cb : buffers) EXPECT_NE(cb->status(), CommandBufferStatus::notEnqueued);
    EXPECT_TRUE(order.empty()) << "handlers wait for the poll";
    for (auto& cb : buffers) cb->waitUntilCompleted();
    // Waiting does not run handlers; only the poll below does.
    EXPECT_TRUE(order.empty());
    device().poll();
    // All three handlers ran at the single poll, in commit order.
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2}));
    for (auto& cb : buffers) {
        EXPECT_EQ(cb->status(), CommandBufferStatus::completed);
        EXPECT_GT(cb->gpuEndTime(), 0.0);
        // GPU times are positive and ordered within each command buffer.
        EXPECT_GE(cb->gpuEndTime(), cb->gpuStartTime());
    }
}

// Scenes are made on a loading thread while the main thread draws: command buffers recorded,
// committed and waited for on both threads at once all complete, and each one's handlers run once,
// at the main thread's poll.
TEST_F(VulkanLayer, TwoThreadsRecordAndCommitAtOnce) {
    auto p = pipeline(library, "fullscreen", "solid", {{PixelFormat::bgra8Unorm}});
    constexpr int drawsPerThread = 12;
    // Atomic so the count stays correct whichever thread runs a handler.
    std::atomic<int> handled{0};
    const auto draw = [&](bool wait) {
        auto cb = commandBuffer();
        auto* e = cb->makeRenderCommandEncoder(pass(bgraTarget()));
        const float color[4] = {0, 1, 0, 1};
        e->setFragmentBytes(color, sizeof color, 0);
        fullscreen(*e, p);
        e->endEncoding();
        cb->addCompletedHandler([&handled](CommandBuffer&) { ++handled; });
        cb->commit();
        // The loader waits on each of its own buffers; the main thread does not, and polls after
        // each commit instead.
        if (wait) cb->waitUntilCompleted();
        return cb;
    };
    std::thread loader([&] {
        for (int i = 0; i < drawsPerThread; ++i)
            EXPECT_EQ(draw(true)->status(), CommandBufferStatus::completed);
    });
    std::vector<std::shared_ptr<CommandBuffer>> mine;
    for (int i = 0; i < drawsPerThread; ++i) {
        mine.push_back(draw(false));
        device().poll();
    }
    loader.join();
    // After the join the main thread waits for its own 12 and polls once more; 24 in total means
    // no handler was lost or ran twice.
    for (auto& cb : mine) cb->waitUntilCompleted();
    device().poll();
    EXPECT_EQ(handled.load(), 2 * drawsPerThread);
    for (auto& cb : mine) EXPECT_EQ(cb->status(), CommandBufferStatus::completed);
}

// A command buffer's GPU times span its work wherever the work ends: in a render pass, in a blit
// after it, or in a pass that resolves samples.
TEST_F(VulkanLayer, GpuTimesSpanTheWork) {
    auto busy = pipeline(library, "fullscreen", "busy", {{PixelFormat::bgra8Unorm}});
    // Same shader with 4 samples for the resolve case and no depth format.
    auto busy4 = pipeline(library, "fullscreen", "busy", {{PixelFormat::bgra8Unorm}},
                          PixelFormat::invalid, 4);
    auto target = bgraTarget(), copy = bgraTarget();
    auto msaa = texture(PixelFormat::bgra8Unorm, targetSize, targetSize, TextureUsage::renderTarget,
                        StorageMode::memoryless, 4);
    enum class End { pass, blit, resolve };
    for (End end : {End::pass, End::blit, End::resolve}) {
        SCOPED_TRACE(end == End::pass   ? "ends in a pass"
                     : end == End::blit ? "ends in a blit"
                                        : "ends in a resolve");
        auto cb = commandBuffer();
        RenderPassDescriptor rp = pass(target);
        // The resolve case draws into the 4-sample memoryless texture and resolves into target, so
        // the pass ends with a resolve.
        if (end == End::resolve)
            rp.colorAttachments[0] = {
                msaa, target, LoadAction::clear, StoreAction::multisampleResolve, {0, 0, 0, 1}};
        auto* e = cb->makeRenderCommandEncoder(rp);
        const float work[4] = {1000, 0, 0, 0};  // iterations per pixel: milliseconds of work
        e->setFragmentBytes(work, sizeof work, 0);
        fullscreen(*e, end == End::resolve ? busy4 : busy);
        e->endEncoding();
        if (end == End::blit) {
            auto* b = cb->makeBlitCommandEncoder();
            // Adds work after the busy pass, so the end time has to follow the blit, not the pass.
            b->scaleTexture(target, copy);
            b->endEncoding();
        }
        const auto committed = std::chrono::steady_clock::now();
        cb->commit();
        cb->waitUntilCompleted();
        const double wall =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - committed).count();
        const double gpu = cb->gpuEndTime() - cb->gpuStartTime();
        // Timestamps that missed the busy pass would give a small fraction of a millisecond; the
        // rest of the wall time is the software rasteriser waiting for cores on a loaded machine.
        EXPECT_GT(gpu, 0.2 * wall) << "GPU " << gpu * 1e3 << " ms of " << wall * 1e3 << " ms";
        // GPU time cannot exceed the wall time measured around commit and wait.
        EXPECT_LE(gpu, wall);
    }
}

// A command buffer dropped without commit still runs what it recorded, so the image layouts the
// layer expects afterwards hold.
TEST_F(VulkanLayer, ADroppedCommandBufferStillRuns) {
    auto p = pipeline(library, "fullscreen", "solid", {{PixelFormat::bgra8Unorm}});
    auto out = bgraTarget();
    {
        auto dropped = commandBuffer();
        auto* e = dropped->makeRenderCommandEncoder(pass(out));
        const float red[4] = {1, 0, 0, 1};
        e->setFragmentBytes(red, sizeof red, 0);
        fullscreen(*e, p);
        e->endEncoding();
    }
    auto cb = commandBuffer();
    // An empty pass that loads out: red at (10, 10) can only come from the dropped buffer's draw.
    cb->makeRenderCommandEncoder(pass(out, LoadAction::load))->endEncoding();
    cb->commit();
    cb->waitUntilCompleted();
    expectColor(rgba(pixels(out), targetSize, 10, 10), {1, 0, 0, 1}, colorTolerance,
                "drawn by the dropped command buffer");
}

// A buffer and a texture released while a command buffer that uses them is in flight live until
// that command buffer has completed.
TEST_F(VulkanLayer, ReleasedObjectsLiveUntilTheirWorkIsDone) {
    // show samples texture 0 and fullscreen reads vertex buffer 0, so the draw uses both the
    // buffer and the image.
    auto p = pipeline(library, "fullscreen", "show", {{PixelFormat::bgra8Unorm}});
    auto buffer = device().makeBuffer(16, "depth");
    auto image = bgraTarget();
    ASSERT_TRUE(buffer && image);
    // Weak pointers observe the objects without keeping them alive.
    std::weak_ptr<Buffer> weakBuffer = *buffer;
    std::weak_ptr<Texture> weakImage = image;
    auto cb = commandBuffer();
    auto* e = cb->makeRenderCommandEncoder(pass(bgraTarget()));
    e->setRenderPipelineState(p);
    e->setVertexBuffer(*buffer, 0, 0);
    e->setFragmentTexture(image, 0);
    e->setFragmentSamplerState(nearestSampler(), 0);
    e->drawPrimitives(PrimitiveType::triangle, 0, 3);
    e->endEncoding();
    cb->commit();
    // Assigning an error drops the test's only reference to the buffer; image.reset() does the
    // same for the texture.
    buffer = Unexpected(Error{ErrorCode::outOfMemory, "released"});
    image.reset();
    // The in-flight command buffer still keeps both alive.
    EXPECT_FALSE(weakBuffer.expired());
    EXPECT_FALSE(weakImage.expired());
    cb->waitUntilCompleted();
    device().poll();
    EXPECT_TRUE(weakBuffer.expired());
    // Both expire only after completion and the poll that follows it.
    EXPECT_TRUE(weakImage.expired());
}

// The validation layer is on and its messages reach the tests (so a clean run means something).
TEST_F(VulkanLayer, ValidationMessagesAreCaught) {
    // Without the layer no message could arrive, so the test is marked missing instead of failing.
    if (!validationLayerAvailable())
        QUILL_GPU_MISSING("the Vulkan validation layer is not installed");
    const VulkanHandles h = vulkanHandles(device());
    VkBufferCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO;
    info.size = 16;
    info.usage = 0;  // invalid: a buffer needs at least one usage
    VkBuffer buffer = VK_NULL_HANDLE;
    // Destroys the buffer only if creation succeeded despite the invalid usage.
    if (vkCreateBuffer(h.device, &info, nullptr, &buffer) == VK_SUCCESS)
        vkDestroyBuffer(h.device, buffer, nullptr);
    // The invalid create call must have produced at least one collected validation message.
    EXPECT_FALSE(takeValidationMessages().empty());
}

// Libraries: every guarded entry point is compiled at once; an error is the compiler's text with
// the source's own line numbers.
TEST_F(VulkanLayer, LibraryEntryPointsAndCompileErrors) {
    // Names come in source order, one per #if block; a name with no block gives nullptr.
    EXPECT_EQ(library->functionNames(),
              (std::vector<std::string>{"fullscreen", "solid", "show", "busy", "last", "quadrants",
                                        "instanceColor", "fillVolume", "halve", "mark"}));
    EXPECT_EQ(library->function("fillVolume")->stage(), FunctionStage::kernel);
    EXPECT_EQ(library->function("missing"), nullptr);
    auto bad = device().makeLibrary(
        "#if defined(FRAGMENT_broken)\nlayout(location = 0) out vec4 c;\nvoid broken() { c = nope; "
        "}\n#endif\n");
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error().code, ErrorCode::compileFailed);
    EXPECT_NE(bad.error().message.find("source:3: error"), std::string::npos)
        << bad.error().message;
    EXPECT_NE(bad.error().message.find("nope"), std::string::npos) << bad.error().message;
}

// The misuse rules are the layer's, not a device's: the same calls give the same error, code and
// text, on the Vulkan device and on the null device.
TEST_F(VulkanLayer, MisuseGivesTheSameErrorOnEveryDevice) {
    using Misuse = std::function<void(Device&, CommandBuffer&)>;
    // A pass whose only attachment is a default texture with render-target usage, made on
    // whichever device is under test.
    auto renderPass = [](Device& d) {
        TextureDescriptor t;
        t.usage = TextureUsage::renderTarget;
        t.label = "target";
        RenderPassDescriptor p;
        p.colorAttachments[0].texture = *d.makeTexture(t);
        return p;
    };
    // 8 bytes: room for two uint32 indices.
    auto index = [](Device& d) {
        auto b = d.makeBuffer(8, "indices");
        return *b;
    };
    const std::pair<const char*, Misuse> cases[] = {
        {"encoders out of order",
         [&](Device& d, CommandBuffer& cb) {
             // A compute encoder is asked for while the render encoder is still open.
             cb.makeRenderCommandEncoder(renderPass(d));
             cb.makeComputeCommandEncoder();
         }},
        {"a call after endEncoding",
         [&](Device& d, CommandBuffer& cb) {
             auto* e = cb.makeRenderCommandEncoder(renderPass(d));
             e->endEncoding();
             // Any call after endEncoding is misuse; setCullMode is one example.
             e->setCullMode(CullMode::back);
         }},
        {"a binding index outside the table",
         [&](Device& d, CommandBuffer& cb) {
             // Index 10, beyond the texture table, with a null texture.
             cb.makeRenderCommandEncoder(renderPass(d))->setFragmentTexture(nullptr, 10);
         }},
        {"too many set-bytes",
         [&](Device& d, CommandBuffer& cb) {
             // One byte more than maxSetBytes.
             std::vector<unsigned char> bytes(maxSetBytes + 1);
             cb.makeRenderCommandEncoder(renderPass(d))
                 ->setFragmentBytes(bytes.data(), bytes.size(), 1);
         }},
        {"a draw without a pipeline",
         [&](Device& d, CommandBuffer& cb) {
             cb.makeRenderCommandEncoder(renderPass(d))
                 ->drawPrimitives(PrimitiveType::triangle, 0, 3);
         }},
        {"an index range outside its buffer",
         [&](Device& d, CommandBuffer& cb) {
             auto* e = cb.makeRenderCommandEncoder(renderPass(d));
             auto lib = *d.makeLibrary(testShaders);
             RenderPipelineDescriptor p;
             p.vertexFunction = lib->function("fullscreen");
             p.fragmentFunction = lib->function("solid");
             p.colorAttachments = {{PixelFormat::bgra8Unorm}};
             e->setRenderPipelineState(*d.makeRenderPipelineState(p));
             // Three uint32 indices need 12 bytes; the buffer holds 8.
             e->drawIndexedPrimitives(PrimitiveType::triangle, 3, IndexType::uint32, index(d), 0);
         }},
        {"a pass without attachments",
         [&](Device&, CommandBuffer& cb) { cb.makeRenderCommandEncoder({}); }},
        {"committed twice", [&](Device&, CommandBuffer& cb) { cb.commit(); }},
        {"a texture copied into a buffer too small",
         [&](Device& d, CommandBuffer& cb) {
             TextureDescriptor t;
             t.width = 4;
             t.height = 4;
             auto small = d.makeBuffer(63, "small");
             // 63 bytes for a 4x4 texture of the default format.
             cb.makeBlitCommandEncoder()->copyTextureToBuffer(*d.makeTexture(t), *small);
         }},
        {"a depth texture copied into a buffer",
         [&](Device& d, CommandBuffer& cb) {
             TextureDescriptor t;
             t.pixelFormat = PixelFormat::depth32Float;
             t.usage = TextureUsage::renderTarget;
             auto big = d.makeBuffer(4096, "big");
             // The texture is depth32Float, so its bytes are copied from a depth texture.
             cb.makeBlitCommandEncoder()->copyTextureToBuffer(*d.makeTexture(t), *big);
         }},
    };
    NullDevice null;
    for (const auto& [what, misuse] : cases) {
        SCOPED_TRACE(what);
        std::optional<Error> errors[2];
        Device* devices[] = {&device(), &null};
        for (int i = 0; i < 2; ++i) {
            // Each device gets its own queue and command buffer; the case runs, then commit and
            // wait, and the command buffer's error is kept.
            auto cb = devices[i]->makeCommandQueue("misuse")->makeCommandBuffer();
            misuse(*devices[i], *cb);
            cb->commit();
            cb->waitUntilCompleted();
            errors[i] = cb->error();
        }
        // Both devices must report an error with the same code and the same message text.
        ASSERT_TRUE(errors[0] && errors[1]);
        EXPECT_EQ(errors[0]->code, errors[1]->code);
        EXPECT_EQ(errors[0]->message, errors[1]->message);
    }
    // Polls the Vulkan device so the work these command buffers finished is processed before the
    // test ends.
    device().poll();
}

// The program closes its device as it quits: what was committed before runs to its end and is
// waited for, and everything new is refused at once on either device, so that a scene being made
// on another thread gives up at its next step.
TEST_F(VulkanLayer, AClosedDeviceFinishesWhatWasCommittedAndRefusesTheRest) {
    // A separate device, so closing it leaves the fixture's device() open.
    auto vulkan = makeVulkanDevice({.validation = true});
    ASSERT_TRUE(vulkan);
    NullDevice null;
    // The same steps run on the Vulkan device and the null device.
    for (Device* d : {vulkan->get(), static_cast<Device*>(&null)}) {
        SCOPED_TRACE(d->name());
        auto queue = d->makeCommandQueue("closing");
        auto lib = d->makeLibrary(testShaders);
        ASSERT_TRUE(lib);
        RenderPipelineDescriptor p;
        p.vertexFunction = (*lib)->function("fullscreen");
        p.fragmentFunction = (*lib)->function("busy");
        p.colorAttachments = {{PixelFormat::bgra8Unorm}};
        auto busy = d->makeRenderPipelineState(p);
        TextureDescriptor t;
        t.width = t.height = targetSize;
        t.usage = TextureUsage::renderTarget;
        auto target = d->makeTexture(t);
        ASSERT_TRUE(busy && target);
        auto cb = queue->makeCommandBuffer();
        auto* e = cb->makeRenderCommandEncoder(pass(*target));
        // 2000 iterations per pixel give the pass real work to still be doing when close is
        // called.
        const float work[4] = {2000, 0, 0, 0};
        e->setFragmentBytes(work, sizeof work, 0);
        fullscreen(*e, *busy);
        e->endEncoding();
        bool completed = false;
        cb->addCompletedHandler([&](CommandBuffer& done) {
            completed = done.status() == CommandBufferStatus::completed;
        });
        cb->commit();

        // close comes right after commit; wait and poll must still finish the pass and run its
        // handler.
        d->close();
        EXPECT_TRUE(d->closed());
        cb->waitUntilCompleted();
        d->poll();
        EXPECT_TRUE(completed) << "work committed before the close";

        std::vector<std::uint8_t> bytes(targetSize * targetSize * 4);
        const Region all{0, 0, 0, targetSize, targetSize, 1};
        // Turns any result into its error or nullopt, so every refused call is checked the same
        // way.
        const auto errorOf = [](const auto& result) {
            return result ? std::nullopt : std::optional<Error>(result.error());
        };
        const std::pair<const char*, std::function<std::optional<Error>()>> refused[] = {
            {"buffer", [&] { return errorOf(d->makeBuffer(16, "late")); }},
            {"texture", [&] { return errorOf(d->makeTexture(t)); }},
            {"sampler", [&] { return errorOf(d->makeSamplerState({})); }},
            {"library", [&] { return errorOf(d->makeLibrary(testShaders)); }},
            {"render pipeline", [&] { return errorOf(d->makeRenderPipelineState(p)); }},
            {"compute pipeline",
             [&] { return errorOf(d->makeComputePipelineState((*lib)->function("mark"))); }},
            {"upload",
             [&] {
                 return errorOf((*target)->replaceRegion(all, 0, bytes.data(), targetSize * 4));
             }},
            {"read-back",
             [&] { return errorOf((*target)->getBytes(bytes.data(), targetSize * 4, all, 0)); }},
        };
        for (const auto& [what, call] : refused) {
            const std::optional<Error> error = call();
            ASSERT_TRUE(error) << what << " made on a closed device";
            EXPECT_EQ(error->code, ErrorCode::deviceUnavailable) << what << ": " << error->message;
        }
        // A command buffer requested from a closed device's queue must come back empty.
        EXPECT_FALSE(queue->makeCommandBuffer()) << "a command buffer started on a closed device";
    }
}

// A swapchain asks for three images: more only when the window system needs more, fewer only when
// it allows fewer.
TEST(VulkanSwapchainImages, ThreeUnlessTheWindowSystemDecidesOtherwise) {
    // least and greatest are the window system's bounds; as the cases show, a greatest of 0 sets
    // no upper bound.
    struct Case {
        std::uint32_t least, greatest, count;
    };
    // (1, 0), (2, 8), (3, 0) and (3, 3) give 3; (4, 0) rises to the least, 4; (1, 2) falls to the
    // greatest, 2.
    for (const Case c : {Case{1, 0, 3}, Case{2, 8, 3}, Case{3, 0, 3}, Case{3, 3, 3}, Case{4, 0, 4},
                         Case{1, 2, 2}}) {
        SCOPED_TRACE(::testing::Message() << c.least << " ... " << c.greatest);
        EXPECT_EQ(VulkanSwapchain::imageCountFor(c.least, c.greatest), c.count);
    }
}

}  // namespace
}  // namespace quill::gpu::testing
