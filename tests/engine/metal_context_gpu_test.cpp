// The GPU context on a Vulkan device: the shipped "Shared" source compiles, the cross-fade draws
// the captured picture at the fade's alpha at one and four samples, and a compile error carries the
// compiler's text with the line numbers of the concatenated source, also after a prelude.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "engine/MetalContext.h"
#include "platform/log/EventLog.h"
#include "platform/resources/Resources.h"
#include "tests/gpukit/GpuTest.h"

namespace quill {
namespace {

using namespace gpu;
namespace fs = std::filesystem;

class MetalContextGpu : public gpu::testing::GpuTest {};

TEST_F(MetalContextGpu, FadeDrawsTheCapturedPictureAtItsAlpha) {
    auto context = MetalContext::make(device_, resourcePath("shaders"));
    ASSERT_TRUE(context) << "Shared.glsl must compile";
    constexpr int size = 32;
    for (int samples : {1, 4}) {
        SCOPED_TRACE(samples);
        auto fade = context->fadePipeline(samples);
        ASSERT_TRUE(fade);
        auto captured = texture(PixelFormat::bgra8Unorm, size, size,
                                TextureUsage::renderTarget | TextureUsage::shaderRead,
                                StorageMode::privateStorage);
        auto out = texture(PixelFormat::bgra8Unorm, size, size,
                           TextureUsage::renderTarget | TextureUsage::shaderRead);
        auto depth = texture(PixelFormat::depth32Float, size, size, TextureUsage::renderTarget,
                             StorageMode::memoryless, samples);
        auto cb = context->queue()->makeCommandBuffer();
        RenderPassDescriptor capture;
        capture.colorAttachments[0] = {
            captured, nullptr, LoadAction::clear, StoreAction::store, {1, 0, 0, 1}};
        auto* e = cb->makeRenderCommandEncoder(capture);
        e->endEncoding();

        RenderPassDescriptor main;
        if (samples > 1) {
            auto msaa = texture(PixelFormat::bgra8Unorm, size, size, TextureUsage::renderTarget,
                                StorageMode::memoryless, samples);
            main.colorAttachments[0] = {
                msaa, out, LoadAction::clear, StoreAction::multisampleResolve, {0, 0, 1, 1}};
        } else {
            main.colorAttachments[0] = {
                out, nullptr, LoadAction::clear, StoreAction::store, {0, 0, 1, 1}};
        }
        main.depthAttachment = {depth, LoadAction::clear, StoreAction::dontCare, 1.0};
        e = cb->makeRenderCommandEncoder(main);
        ASSERT_NE(e, nullptr);
        e->setRenderPipelineState(fade);
        e->setDepthStencilState(context->depthOff());
        e->setFragmentTexture(captured, 0);
        const float alpha = 0.5f;
        e->setFragmentBytes(&alpha, sizeof alpha, 0);
        e->drawPrimitives(PrimitiveType::triangle, 0, 3);
        e->endEncoding();
        cb->commit();
        cb->waitUntilCompleted();
        const auto px = pixels(out);
        for (auto [x, y] : {std::pair{0, 0}, std::pair{31, 31}, std::pair{16, 5}}) {
            const auto c = rgba(px, size, x, y);
            EXPECT_NEAR(c[0], 0.5f, 0.01f);
            EXPECT_NEAR(c[1], 0.0f, 0.01f);
            EXPECT_NEAR(c[2], 0.5f, 0.01f);
        }
    }
}

TEST_F(MetalContextGpu, CompileErrorsCarryTheCompilerText) {
    const fs::path dir = fs::temp_directory_path() / "quill-shaders-gpu";
    fs::remove_all(dir);
    fs::create_directories(dir);
    fs::copy_file(resourcePath("shaders/Shared.glsl"), dir / "Shared.glsl");
    std::ofstream(dir / "Broken.glsl")
        << "#if defined(FRAGMENT_broken)\nvoid broken() { nope = 1.0; }\n#endif\n";
    // A source with no entry point left to compile (a garbled file) is still read by the compiler.
    std::ofstream(dir / "Garbled.glsl") << "float x = nope;\n";
    std::ofstream(dir / "Defined.glsl") << "float x = NOPE;\n";
    auto context = MetalContext::make(device_, dir);
    ASSERT_TRUE(context);
    const std::pair<const char*, const char*> cases[] = {{"Broken", "source:3: error:"},
                                                         {"Garbled", "source:2: error:"}};
    for (const auto& [name, where] : cases) {
        EventLogCapture log;
        auto result = context->library({name});
        ASSERT_FALSE(result);
        const std::string description = result.error().description();
        EXPECT_EQ(description.rfind(std::string(name) + " didn't compile: " + where, 0), 0u)
            << description;
        EXPECT_NE(description.find("nope"), std::string::npos);
        ASSERT_EQ(log.messages().size(), 1u);
        EXPECT_EQ(log.messages()[0], std::string("shader compile failed (") + name +
                                         "): " + result.error().compilerMessage());
    }
    // A prelude goes before the joined text without moving its line numbers, and keys a library
    // of its own: the same source fails with one definition and compiles with another.
    {
        EventLogCapture log;
        auto broken = context->library({"Defined"}, "#define NOPE nope");
        ASSERT_FALSE(broken);
        EXPECT_NE(broken.error().description().find("source:2: error:"), std::string::npos)
            << broken.error().description();
    }
    EXPECT_TRUE(context->library({"Defined"}, "#define NOPE 1.0"));
    fs::remove_all(dir);
}

}  // namespace
}  // namespace quill
