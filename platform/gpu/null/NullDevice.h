#pragma once
// A GPU device that draws nothing and records what it is asked to do, for tests of engine and
// scene logic that need no pixels. It checks what the Vulkan device checks before the driver
// (binding indices, set-bytes size, encoder order, descriptors) and reports the same error codes.
//
// Command buffers complete at Device::poll (or waitUntilCompleted) unless holdCompletion is set;
// completed command buffers report gpuSeconds of GPU time.

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/gpu/Gpu.h"

namespace quill::gpu {

struct NullDeviceState {
    // One line per call: "makeBuffer fish 7200", "draw triangleStrip 0 4 x1", "commit frame", ...
    std::vector<std::string> log;
    // Every source handed to makeLibrary, in order.
    std::vector<std::string> compiledSources;
    // When it returns a message for a source, makeLibrary fails with it (ErrorCode::compileFailed).
    std::function<std::optional<std::string>(std::string_view source)> compileFailure;
    // When it returns true for a label, that buffer or texture cannot be made (outOfMemory).
    std::function<bool(const std::string& label)> refuseResource;
    // Command buffers stay committed (in flight) while this is set.
    bool holdCompletion = false;
    // Command buffers that complete while this is set end with CommandBufferStatus::error, as
    // work the GPU could not finish.
    bool failCommandBuffers = false;
    double gpuSeconds = 0.001;
    double clock = 0;  // GPU clock; advances by gpuSeconds per completed command buffer
    GpuTimeSource timeSource = GpuTimeSource::timestamps;  // what completed command buffers report
    int live = 0;                                          // buffers and textures alive
    std::atomic<bool> closed{false};                       // set by Device::close, from any thread
};

class NullDevice final : public Device {
public:
    NullDevice();
    ~NullDevice() override;

    NullDeviceState& state() { return *state_; }
    // Completes every committed command buffer (even while holdCompletion is set) and runs
    // handlers.
    void completeAll();
    // Completes the oldest committed command buffer (even while holdCompletion is set).
    void completeOldest();

    std::string name() const override { return "null"; }
    std::shared_ptr<CommandQueue> makeCommandQueue(std::string label) override;
    Result<std::shared_ptr<Buffer>> makeBuffer(std::size_t length, std::string label) override;
    Result<std::shared_ptr<Texture>> makeTexture(const TextureDescriptor& descriptor) override;
    Result<std::shared_ptr<SamplerState>> makeSamplerState(
        const SamplerDescriptor& descriptor) override;
    Result<std::shared_ptr<DepthStencilState>> makeDepthStencilState(
        const DepthStencilDescriptor& descriptor) override;
    Result<std::shared_ptr<Library>> makeLibrary(std::string_view source) override;
    Result<std::shared_ptr<RenderPipelineState>> makeRenderPipelineState(
        const RenderPipelineDescriptor& descriptor) override;
    Result<std::shared_ptr<ComputePipelineState>> makeComputePipelineState(
        const std::shared_ptr<Function>& kernel) override;
    void poll() override;
    void close() override { state_->closed.store(true); }
    bool closed() const override { return state_->closed.load(); }

    struct InFlight;

private:
    void complete(bool force);

    std::shared_ptr<NullDeviceState> state_;
    std::shared_ptr<InFlight> inFlight_;
};

}  // namespace quill::gpu
