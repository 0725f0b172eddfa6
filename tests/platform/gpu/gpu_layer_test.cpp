// The GPU layer's device-free parts: the binding table, the entry-point rules of shader sources,
// and the null device that engine and scene tests run on.

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "platform/gpu/BindingTable.h"
#include "platform/gpu/ShaderSource.h"
#include "platform/gpu/null/NullDevice.h"

namespace quill::gpu {
namespace {

// Each layout's bindings run 0..count-1 with no gap and no overlap, and fit the push-descriptor
// limit of 32; the slots the scenes use exist.
TEST(BindingTable, LayoutsHaveNoGapsOrOverlaps) {
    // Counts how many slots claim each binding number and checks that bindingFor maps every stage,
    // kind and index back to that number.
    auto check = [](const auto& ranges, std::uint32_t count) {
        std::vector<int> uses(count, 0);
        for (const SlotRange& r : ranges)
            for (int i = 0; i < r.count; ++i) {
                const std::uint32_t b = r.firstBinding + static_cast<std::uint32_t>(i);
                // ASSERT only leaves the lambda, but it stops an out-of-range b from indexing past
                // uses.
                ASSERT_LT(b, count) << r.macroPrefix << i;
                ++uses[b];
                EXPECT_EQ(bindingFor(r.stage, r.kind, i), b);
            }
        // Exactly one use per binding: a count of 0 is a gap, and 2 or more is an overlap.
        for (std::uint32_t b = 0; b < count; ++b) EXPECT_EQ(uses[b], 1) << "binding " << b;
    };
    check(renderSlots, renderBindingCount);
    check(computeSlots, computeBindingCount);
    EXPECT_LE(renderBindingCount, 32u);

    EXPECT_TRUE(bindingFor(SlotStage::vertex, SlotKind::buffer, 4));     // castle lanterns
    EXPECT_TRUE(bindingFor(SlotStage::fragment, SlotKind::texture, 8));  // shader scenes' layer
    EXPECT_TRUE(bindingFor(SlotStage::vertex, SlotKind::texture, 1));    // height maps
    // An index past a range, a negative index, and a kind that a stage lacks all give no binding.
    EXPECT_FALSE(bindingFor(SlotStage::fragment, SlotKind::texture, 10));
    EXPECT_FALSE(bindingFor(SlotStage::vertex, SlotKind::buffer, -1));
    EXPECT_FALSE(bindingFor(SlotStage::kernel, SlotKind::sampler, 0));
}

TEST(ShaderSource, FindsGuardedEntryPointsOnce) {
    struct Case {
        const char* source;
        std::vector<EntryPoint> expected;
    };
    // Entries are found in #if, #ifdef and #elif lines, even when indented or combined with ||,
    // and keep their source order. A name guarded twice is listed once.
    const Case cases[] = {
        {"#if defined(VERTEX_a)\nvoid a(){}\n#endif\n#if defined(FRAGMENT_b)\n#endif\n",
         {{FunctionStage::vertex, "a"}, {FunctionStage::fragment, "b"}}},
        {"  #ifdef KERNEL_fill3D\n#elif defined(VERTEX_x) || defined(FRAGMENT_y)\n",
         {{FunctionStage::kernel, "fill3D"},
          {FunctionStage::vertex, "x"},
          {FunctionStage::fragment, "y"}}},
        {"#if defined(VERTEX_a)\n#endif\n#if defined(VERTEX_a)\n#endif\n",
         {{FunctionStage::vertex, "a"}}},
        // Not in a preprocessor line, inside a longer name, or with no name: not an entry point.
        {"// VERTEX_comment\nfloat VERTEX_value = 1.0;\n#define MY_VERTEX_x 1\n#if "
         "defined(VERTEX_)\n",
         {}},
        {"#if defined(STAGE_VERTEX)\n#endif\n", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(findEntryPoints(c.source), c.expected) << c.source;
}

TEST(ShaderSource, EntryCompileDefinesStageNameAndBindingsBeforeTheSource) {
    // Wraps a fragment source with the defines that compile its one entry point.
    const std::string text =
        entryPointSource("void fadeFragment() {}\n", {FunctionStage::fragment, "fadeFragment"});
    // The text must hold the stage marker, the entry marker, a rename of the entry to main, and
    // binding numbers for every stage's slots. For example, fragment texture 0 is binding 16.
    for (const char* line : {"#define STAGE_FRAGMENT 1\n", "#define FRAGMENT_fadeFragment 1\n",
                             "#define fadeFragment main\n", "#define BIND_FRAGMENT_TEXTURE_0 16\n",
                             "#define BIND_VERTEX_BUFFER_5 5\n"})
        EXPECT_NE(text.find(line), std::string::npos) << line;
    EXPECT_TRUE(text.ends_with("#line 1\nvoid fadeFragment() {}\n"));
    // quillGridSize is declared only for kernels, as the next check shows.
    EXPECT_EQ(text.find("quillGridSize"), std::string::npos);
    const std::string kernel = entryPointSource("", {FunctionStage::kernel, "k"});
    EXPECT_NE(kernel.find("uvec4 quillGridSize"), std::string::npos);
    // Kernel texture 0 is binding 8 while fragment texture 0 is 16, because compute and render
    // layouts number their slots separately.
    EXPECT_NE(kernel.find("#define BIND_KERNEL_TEXTURE_0 8\n"), std::string::npos);
}

// The level count is floor(log2 of the largest side) plus 1: 256 gives 9, 2048 by 1024 gives 12
// from its width, and 3 by 1 gives 2.
TEST(GpuTypes, FullMipChains) {
    EXPECT_EQ(fullMipLevelCount(1, 1), 1);
    EXPECT_EQ(fullMipLevelCount(256, 256), 9);
    EXPECT_EQ(fullMipLevelCount(2048, 1024), 12);
    EXPECT_EQ(fullMipLevelCount(128, 128, 128), 8);
    EXPECT_EQ(fullMipLevelCount(3, 1), 2);
}

// Each test gets a new null device and queue, so device state such as holdCompletion never carries
// over to another test.
class NullGpu : public ::testing::Test {
protected:
    std::shared_ptr<NullDevice> device = std::make_shared<NullDevice>();
    std::shared_ptr<CommandQueue> queue = device->makeCommandQueue("q");

    // Builds a pass with one render-target texture at attachment 0, left at the descriptor's
    // default size.
    RenderPassDescriptor pass() {
        TextureDescriptor d;
        d.usage = TextureUsage::renderTarget;
        d.label = "target";
        RenderPassDescriptor p;
        p.colorAttachments[0].texture = *device->makeTexture(d);
        return p;
    }
};

// Misuse is a named error on the encoder and the command buffer (the first one is kept), and the
// offending command is not recorded.
TEST_F(NullGpu, MisuseIsANamedError) {
    auto cb = queue->makeCommandBuffer();
    auto* e = cb->makeRenderCommandEncoder(pass());
    ASSERT_NE(e, nullptr);
    // A second encoder while one is open is refused, and the error lands on the command buffer.
    EXPECT_EQ(cb->makeComputeCommandEncoder(), nullptr) << "one open encoder at a time";
    EXPECT_EQ(cb->error()->code, ErrorCode::encoderMisuse);

    cb = queue->makeCommandBuffer();
    e = cb->makeRenderCommandEncoder(pass());
    // There are 4097 bytes so that the 4096-byte call is accepted and the 4097-byte call is
    // refused.
    std::vector<unsigned char> bytes(4097);
    e->setFragmentBytes(bytes.data(), 4096, 1);
    EXPECT_FALSE(e->error());
    e->setFragmentBytes(bytes.data(), 4097, 1);
    EXPECT_EQ(e->error()->code, ErrorCode::bytesTooLarge);
    // The later misuses, an out-of-range slot and a second endEncoding, do not replace the first
    // error: the command buffer still reports bytesTooLarge.
    e->setVertexBuffer(nullptr, 0, 6);
    e->drawPrimitives(PrimitiveType::triangle, 0, 3);
    e->endEncoding();
    e->endEncoding();
    EXPECT_EQ(cb->error()->code, ErrorCode::bytesTooLarge);

    struct Case {
        std::function<void(RenderCommandEncoder&)> call;
        ErrorCode code;
    };
    // Vertex buffer 6, fragment texture 10 and vertex sampler 2 are past their ranges. A draw on a
    // fresh encoder, or any call after endEncoding, is misuse.
    const Case cases[] = {
        {[](RenderCommandEncoder& r) { r.setVertexBuffer(nullptr, 0, 6); },
         ErrorCode::indexOutOfRange},
        {[](RenderCommandEncoder& r) { r.setFragmentTexture(nullptr, 10); },
         ErrorCode::indexOutOfRange},
        {[](RenderCommandEncoder& r) { r.setVertexSamplerState(nullptr, 2); },
         ErrorCode::indexOutOfRange},
        {[](RenderCommandEncoder& r) { r.drawPrimitives(PrimitiveType::triangle, 0, 3); },
         ErrorCode::encoderMisuse},
        {[](RenderCommandEncoder& r) {
             r.endEncoding();
             r.setCullMode(CullMode::back);
         },
         ErrorCode::encoderMisuse},
    };
    for (const Case& c : cases) {
        auto b = queue->makeCommandBuffer();
        auto* r = b->makeRenderCommandEncoder(pass());
        // Records the log length first so the test can check that the failing call added no
        // command.
        const auto logged = device->state().log.size();
        c.call(*r);
        ASSERT_TRUE(r->error());
        EXPECT_EQ(r->error()->code, c.code) << r->error()->message;
        EXPECT_LE(device->state().log.size(), logged + 1) << "only endEncoding may be recorded";
    }

    // A pass with no color texture cannot make an encoder.
    EXPECT_EQ(queue->makeCommandBuffer()->makeRenderCommandEncoder(RenderPassDescriptor{}),
              nullptr);
}

TEST_F(NullGpu, CommandBuffersCompleteAtPollUnlessHeld) {
    // With completion held, poll finishes nothing until a buffer is waited on or completeAll runs.
    // gpuSeconds sets the GPU time each buffer reports.
    device->state().holdCompletion = true;
    device->state().gpuSeconds = 0.004;
    std::vector<int> done;
    std::vector<std::shared_ptr<CommandBuffer>> buffers;
    for (int i = 0; i < 3; ++i) {
        auto cb = queue->makeCommandBuffer();
        cb->addCompletedHandler([&done, i](CommandBuffer&) { done.push_back(i); });
        cb->commit();
        buffers.push_back(cb);
    }
    device->poll();
    EXPECT_TRUE(done.empty());
    EXPECT_EQ(buffers[0]->status(), CommandBufferStatus::committed);
    // Waiting on buffer 1 finishes only that buffer, and its handler has run by the next poll.
    buffers[1]->waitUntilCompleted();
    device->poll();
    EXPECT_EQ(done, (std::vector<int>{1}));
    device->completeAll();
    // completeAll finishes the rest in commit order, 0 then 2, after the 1 that was already done.
    EXPECT_EQ(done, (std::vector<int>{1, 0, 2}));
    EXPECT_DOUBLE_EQ(buffers[2]->gpuEndTime() - buffers[2]->gpuStartTime(), 0.004);
}

TEST_F(NullGpu, FailingCommandBuffersEndInErrorAndStillRunTheirHandlers) {
    device->state().failCommandBuffers = true;
    int handled = 0;
    auto waited = queue->makeCommandBuffer();
    waited->commit();
    waited->waitUntilCompleted();
    // With failCommandBuffers set, waiting still returns, and the buffer ends with status error.
    EXPECT_EQ(waited->status(), CommandBufferStatus::error);

    device->state().holdCompletion = true;
    auto held = queue->makeCommandBuffer();
    held->addCompletedHandler([&handled](CommandBuffer&) { ++handled; });
    held->commit();
    held->waitUntilCompleted();
    device->poll();
    EXPECT_EQ(held->status(), CommandBufferStatus::error);
    // The completed handler runs even for a buffer that failed.
    EXPECT_EQ(handled, 1) << "a failed command buffer is finished too";
}

TEST_F(NullGpu, ResourcesAndLibraries) {
    auto empty = device->makeBufferWithBytes(nullptr, 0, "empty");
    ASSERT_TRUE(empty);
    // A buffer of zero bytes, whether made from a null pointer or with makeBuffer(0), still gets
    // 16 bytes.
    EXPECT_EQ((*empty)->length(), 16u);
    EXPECT_EQ((*device->makeBuffer(0, "none"))->length(), 16u);
    const float values[3] = {1, 2, 3};
    auto filled = device->makeBufferWithBytes(values, sizeof values, "values");
    EXPECT_EQ(static_cast<const float*>((*filled)->contents())[2], 3.0f);

    // Refuses any resource labelled "caustics" with outOfMemory, while other labels go through.
    device->state().refuseResource = [](const std::string& label) { return label == "caustics"; };
    TextureDescriptor d;
    d.label = "caustics";
    EXPECT_EQ(device->makeTexture(d).error().code, ErrorCode::outOfMemory);
    d.label = "ok";
    d.mipmapLevelCount = 2;  // a 1x1 texture has one level
    EXPECT_EQ(device->makeTexture(d).error().code, ErrorCode::invalidDescriptor);

    // Shared textures keep their level-0 bytes for read-back.
    d = {};
    d.pixelFormat = PixelFormat::r32Float;
    d.width = 4;
    d.height = 2;
    d.storageMode = StorageMode::shared;
    auto t = *device->makeTexture(d);
    const float row[4] = {1, 2, 3, 4};
    // Writes the 4 floats into row 1. Each row is 16 bytes (4 floats of 4 bytes), so back[5] is
    // row 1, column 1, which holds 2.
    ASSERT_TRUE(t->replaceRegion({0, 1, 0, 4, 1, 1}, 0, row, sizeof row));
    float back[8] = {};
    ASSERT_TRUE(t->getBytes(back, 16, {0, 0, 0, 4, 2, 1}, 0));
    EXPECT_EQ(back[5], 2.0f);
    // A region 5 texels wide does not fit the 4-wide texture.
    EXPECT_EQ(t->getBytes(back, 16, {0, 0, 0, 5, 2, 1}, 0).error().code,
              ErrorCode::indexOutOfRange);

    // Any source containing "broken" fails to compile with this message.
    device->state().compileFailure = [](std::string_view s) -> std::optional<std::string> {
        if (s.find("broken") != std::string_view::npos) return "source:1: error: broken";
        return std::nullopt;
    };
    auto library =
        device->makeLibrary("#if defined(VERTEX_v)\n#endif\n#if defined(KERNEL_k)\n#endif\n");
    ASSERT_TRUE(library);
    // Functions are looked up by entry name, and each takes its stage from its guard macro.
    EXPECT_EQ((*library)->function("k")->stage(), FunctionStage::kernel);
    EXPECT_EQ(device->makeLibrary("broken").error().message, "source:1: error: broken");
    // Both sources are recorded, including the one that failed to compile.
    EXPECT_EQ(device->state().compiledSources.size(), 2u);
}

}  // namespace
}  // namespace quill::gpu
