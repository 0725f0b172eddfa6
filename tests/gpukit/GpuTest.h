#pragma once
// A Vulkan device with the validation layer (synchronization validation on) shared by the GPU
// tests of a program. A test fails on any validation message; the suite is skipped, with the
// reason, where no Vulkan device exists, but fails under CI (CI=true), whose machine must have
// one: a run that skipped its GPU tests would pass having tested nothing. Run GPU test programs
// with quill_add_test's SOFTWARE_GPU option, which points them at lavapipe.

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "platform/gpu/Gpu.h"
#include "platform/gpu/vulkan/VulkanDevice.h"

namespace quill::gpu::testing {

// Whether this run must have a Vulkan device and the validation layer: under CI it must.
inline bool gpuRequired() {
    const char* ci = std::getenv("CI");
    return ci && std::string(ci) == "true";
}

// In a test's SetUp or body: fails under CI, skips elsewhere, saying what is missing.
#define QUILL_GPU_MISSING(what)                                                              \
    do {                                                                                     \
        if (::quill::gpu::testing::gpuRequired()) FAIL() << (what) << " (CI=true needs it)"; \
        GTEST_SKIP() << (what);                                                              \
    } while (false)

class GpuTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (device_ || !reason_.empty()) return;
        auto made = makeVulkanDevice({.validation = true});
        if (made) {
            device_ = *made;
            queue_ = device_->makeCommandQueue("tests");
            if (!validationLayerAvailable())
                std::fprintf(stderr, "note: the Vulkan validation layer is not installed\n");
        } else {
            reason_ = made.error().message;
        }
    }

    static void TearDownTestSuite() {
        queue_.reset();
        device_.reset();
    }

    void SetUp() override {
        if (!device_) QUILL_GPU_MISSING("no Vulkan device: " + reason_);
        takeValidationMessages();
    }

    void TearDown() override {
        if (!device_) return;
        device_->poll();
        std::string all;
        for (const auto& m : takeValidationMessages()) all += m + "\n";
        EXPECT_TRUE(all.empty()) << "validation messages:\n" << all;
    }

    Device& device() { return *device_; }
    std::shared_ptr<CommandBuffer> commandBuffer() { return queue_->makeCommandBuffer(); }

    std::shared_ptr<Library> compile(const std::string& source) {
        auto library = device_->makeLibrary(source);
        EXPECT_TRUE(library.has_value()) << (library ? "" : library.error().message);
        return library ? *library : nullptr;
    }

    std::shared_ptr<RenderPipelineState> pipeline(const std::shared_ptr<Library>& library,
                                                  const char* vertex, const char* fragment,
                                                  std::vector<ColorAttachmentDescriptor> colors,
                                                  PixelFormat depth = PixelFormat::invalid,
                                                  int samples = 1, bool alphaToCoverage = false) {
        RenderPipelineDescriptor d;
        d.label = fragment ? fragment : vertex;
        d.vertexFunction = library->function(vertex);
        d.fragmentFunction = fragment ? library->function(fragment) : nullptr;
        d.colorAttachments = std::move(colors);
        d.depthAttachmentPixelFormat = depth;
        d.rasterSampleCount = samples;
        d.alphaToCoverageEnabled = alphaToCoverage;
        auto p = device_->makeRenderPipelineState(d);
        EXPECT_TRUE(p.has_value()) << (p ? "" : p.error().message);
        return p ? *p : nullptr;
    }

    std::shared_ptr<Texture> texture(PixelFormat format, int width, int height, unsigned usage,
                                     StorageMode storage = StorageMode::shared, int samples = 1) {
        TextureDescriptor d;
        d.textureType = samples > 1 ? TextureType::type2DMultisample : TextureType::type2D;
        d.pixelFormat = format;
        d.width = width;
        d.height = height;
        d.sampleCount = samples;
        d.usage = usage;
        d.storageMode = storage;
        d.label = pixelFormatName(format);
        auto t = device_->makeTexture(d);
        EXPECT_TRUE(t.has_value()) << (t ? "" : t.error().message);
        return t ? *t : nullptr;
    }

    std::shared_ptr<SamplerState> nearestSampler() {
        auto s = device_->makeSamplerState({});
        return s ? *s : nullptr;
    }

    // BGRA bytes of a bgra8Unorm texture, row by row.
    std::vector<std::uint8_t> pixels(const std::shared_ptr<Texture>& t) {
        std::vector<std::uint8_t> out(static_cast<std::size_t>(t->width() * t->height() * 4));
        auto ok = t->getBytes(out.data(), static_cast<std::size_t>(t->width()) * 4,
                              {0, 0, 0, t->width(), t->height(), 1}, 0);
        EXPECT_TRUE(ok.has_value()) << (ok ? "" : ok.error().message);
        return out;
    }

    // The pixel at (x, y), origin top-left, as RGBA floats.
    static std::array<float, 4> rgba(const std::vector<std::uint8_t>& bgra, int width, int x,
                                     int y) {
        const std::size_t i = static_cast<std::size_t>((y * width + x) * 4);
        return {bgra[i + 2] / 255.0f, bgra[i + 1] / 255.0f, bgra[i] / 255.0f, bgra[i + 3] / 255.0f};
    }

    static inline std::shared_ptr<Device> device_;
    static inline std::shared_ptr<CommandQueue> queue_;
    static inline std::string reason_;
};

}  // namespace quill::gpu::testing
