#pragma once
// The GPU layer's interface: a small, Metal-shaped API that the engine and the scenes use, with a
// Vulkan implementation (VulkanDevice.h, target quill_gpu_vulkan) and a recording null
// implementation (NullDevice.h, target quill_gpu_null). Code above the platform layer links only
// this interface (target quill_gpu); the device is made where the program is put together.
// The misuse rules both devices enforce, with their texts, are in Misuse.h.
//
// Objects are shared pointers. Dropping the last reference to a buffer, texture or pipeline that a
// command buffer in flight still uses is safe: the command buffer keeps it until its work is done.
// Everything runs on the main thread.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/gpu/GpuTypes.h"

namespace quill::gpu {

class CommandBuffer;

class Resource {
public:
    virtual ~Resource() = default;
    virtual const std::string& label() const = 0;
};

class Buffer : public Resource {
public:
    virtual std::size_t length() const = 0;
    // CPU address of the buffer's bytes (every buffer is in shared storage).
    virtual void* contents() = 0;
};

class Texture : public Resource {
public:
    virtual const TextureDescriptor& descriptor() const = 0;
    int width() const { return descriptor().width; }
    int height() const { return descriptor().height; }
    int depth() const { return descriptor().depth; }
    int mipmapLevelCount() const { return descriptor().mipmapLevelCount; }
    int sampleCount() const { return descriptor().sampleCount; }
    PixelFormat pixelFormat() const { return descriptor().pixelFormat; }
    TextureType textureType() const { return descriptor().textureType; }

    // A texture sharing this one's storage that shows `levelCount` levels from `firstLevel`; its
    // descriptor gives the size of its own first level.
    virtual Result<std::shared_ptr<Texture>> makeView(int firstLevel, int levelCount) = 0;
    // CPU read-back of a level region; waits for the GPU. Rows are `bytesPerRow` apart in `out`.
    virtual Result<void> getBytes(void* out, std::size_t bytesPerRow, Region region, int level) = 0;
    // CPU upload into a level region; waits for the GPU.
    virtual Result<void> replaceRegion(Region region, int level, const void* bytes,
                                       std::size_t bytesPerRow) = 0;
};

class SamplerState : public Resource {};

class DepthStencilState : public Resource {
public:
    virtual const DepthStencilDescriptor& descriptor() const = 0;
};

class Function {
public:
    virtual ~Function() = default;
    virtual const std::string& name() const = 0;
    virtual FunctionStage stage() const = 0;
};

class Library {
public:
    virtual ~Library() = default;
    // Entry points in order of appearance in the source.
    virtual std::vector<std::string> functionNames() const = 0;
    // The entry point of that name, or none.
    virtual std::shared_ptr<Function> function(std::string_view name) const = 0;
};

// A library that is a list of its entry points; each backend keeps its own function type.
template <class F>
class FunctionListLibrary : public Library {
public:
    std::vector<std::string> functionNames() const override {
        std::vector<std::string> names;
        for (const auto& f : functions) names.push_back(f->name());
        return names;
    }
    std::shared_ptr<Function> function(std::string_view name) const override {
        for (const auto& f : functions)
            if (f->name() == name) return f;
        return nullptr;
    }
    std::vector<std::shared_ptr<F>> functions;
};

class RenderPipelineState : public Resource {};

class ComputePipelineState : public Resource {
public:
    virtual int threadExecutionWidth() const = 0;
    virtual int maxTotalThreadsPerThreadgroup() const = 0;
};

// ---- Encoders
// ------------------------------------------------------------------------------------

class CommandEncoder {
public:
    virtual ~CommandEncoder() = default;
    virtual void setLabel(std::string label) = 0;
    virtual void endEncoding() = 0;
    // The first misuse of this encoder, if any.
    virtual std::optional<Error> error() const = 0;
};

class RenderCommandEncoder : public CommandEncoder {
public:
    virtual void setRenderPipelineState(const std::shared_ptr<RenderPipelineState>& pipeline) = 0;
    virtual void setDepthStencilState(const std::shared_ptr<DepthStencilState>& state) = 0;
    virtual void setCullMode(CullMode mode) = 0;
    virtual void setFrontFacingWinding(Winding winding) = 0;
    virtual void setViewport(const Viewport& viewport) = 0;
    virtual void setScissorRect(const ScissorRect& rect) = 0;
    virtual void setDepthBias(float depthBias, float slopeScale, float clamp) = 0;
    virtual void setBlendColor(float red, float green, float blue, float alpha) = 0;

    virtual void setVertexBuffer(const std::shared_ptr<Buffer>& buffer, std::size_t offset,
                                 int index) = 0;
    virtual void setFragmentBuffer(const std::shared_ptr<Buffer>& buffer, std::size_t offset,
                                   int index) = 0;
    virtual void setVertexBytes(const void* bytes, std::size_t length, int index) = 0;
    virtual void setFragmentBytes(const void* bytes, std::size_t length, int index) = 0;
    virtual void setVertexTexture(const std::shared_ptr<Texture>& texture, int index) = 0;
    virtual void setFragmentTexture(const std::shared_ptr<Texture>& texture, int index) = 0;
    virtual void setVertexSamplerState(const std::shared_ptr<SamplerState>& sampler, int index) = 0;
    virtual void setFragmentSamplerState(const std::shared_ptr<SamplerState>& sampler,
                                         int index) = 0;

    // Instances baseInstance ... baseInstance + instanceCount - 1 (the shaders' gl_InstanceIndex).
    virtual void drawPrimitives(PrimitiveType type, int vertexStart, int vertexCount,
                                int instanceCount = 1, int baseInstance = 0) = 0;
    virtual void drawIndexedPrimitives(PrimitiveType type, int indexCount, IndexType indexType,
                                       const std::shared_ptr<Buffer>& indexBuffer,
                                       std::size_t indexBufferOffset, int instanceCount = 1) = 0;
};

class ComputeCommandEncoder : public CommandEncoder {
public:
    virtual void setComputePipelineState(const std::shared_ptr<ComputePipelineState>& pipeline) = 0;
    virtual void setBuffer(const std::shared_ptr<Buffer>& buffer, std::size_t offset,
                           int index) = 0;
    virtual void setBytes(const void* bytes, std::size_t length, int index) = 0;
    virtual void setTexture(const std::shared_ptr<Texture>& texture, int index) = 0;
    // Runs threadgroups x threadsPerThreadgroup threads.
    virtual void dispatchThreadgroups(Size3 threadgroups, Size3 threadsPerThreadgroup) = 0;
    // Runs exactly `threads` threads (kernels skip the ones outside the grid, see BindingTable.h).
    virtual void dispatchThreads(Size3 threads, Size3 threadsPerThreadgroup) = 0;
};

class BlitCommandEncoder : public CommandEncoder {
public:
    // Fills levels 1... of the texture from level 0 with a linear filter.
    virtual void generateMipmaps(const std::shared_ptr<Texture>& texture) = 0;
    virtual void copyBuffer(const std::shared_ptr<Buffer>& source, std::size_t sourceOffset,
                            const std::shared_ptr<Buffer>& destination,
                            std::size_t destinationOffset, std::size_t size) = 0;
    // Copies a whole level between textures of the same format and level size.
    virtual void copyTexture(const std::shared_ptr<Texture>& source, int sourceLevel,
                             const std::shared_ptr<Texture>& destination, int destinationLevel) = 0;
    // Scales level 0 of a colour texture over the whole of level 0 of another, with a linear filter
    // (a half-resolution drawable into its window's image).
    virtual void scaleTexture(const std::shared_ptr<Texture>& source,
                              const std::shared_ptr<Texture>& destination) = 0;
    // Copies level 0 of a single-sample 2D colour texture to the start of a buffer, its rows one
    // after another without padding: a picture the CPU can read once the work is done, without
    // waiting for the GPU again.
    virtual void copyTextureToBuffer(const std::shared_ptr<Texture>& source,
                                     const std::shared_ptr<Buffer>& destination) = 0;
};

// ---- Command buffers and queues
// ------------------------------------------------------------------

// Where a command buffer's GPU start and end times come from: the GPU's own timestamps, or (where
// those are missing or do not cover the work, as on the software rasteriser) the times the CPU saw
// the work become able to start (submitted, and the previous command buffer done) and done.
enum class GpuTimeSource { timestamps, completion };

// Command buffers run on the GPU in the order they are committed, and they must be committed in
// the order they were made from their queue: the layer records the image layouts each one leaves
// behind for the next. A command buffer dropped without commit runs what it recorded, so that an
// abandoned frame keeps that order too.
class CommandBuffer {
public:
    virtual ~CommandBuffer() = default;
    virtual void setLabel(std::string label) = 0;
    virtual const std::string& label() const = 0;

    // One encoder is open at a time; it lives until the command buffer is committed. None (with the
    // reason in error()) when the pass descriptor is not usable.
    virtual RenderCommandEncoder* makeRenderCommandEncoder(const RenderPassDescriptor& pass) = 0;
    virtual ComputeCommandEncoder* makeComputeCommandEncoder() = 0;
    virtual BlitCommandEncoder* makeBlitCommandEncoder() = 0;

    // Hands the work to the GPU and returns at once: the calling thread never waits for the GPU
    // here (nor for a presentation the command buffer carries).
    virtual void commit() = 0;
    virtual void waitUntilCompleted() = 0;
    virtual CommandBufferStatus status() = 0;
    // Runs on the main thread at the first Device::poll after the work has completed.
    virtual void addCompletedHandler(std::function<void(CommandBuffer&)> handler) = 0;
    // GPU clock at the start and end of the work, in seconds; 0 before completion.
    virtual double gpuStartTime() = 0;
    virtual double gpuEndTime() = 0;
    // Which clock the two times above are on.
    virtual GpuTimeSource gpuTimeSource() const { return GpuTimeSource::timestamps; }
    // The first misuse of this command buffer or one of its encoders, if any.
    virtual std::optional<Error> error() const = 0;
};

class CommandQueue {
public:
    virtual ~CommandQueue() = default;
    virtual const std::string& label() const = 0;
    virtual std::shared_ptr<CommandBuffer> makeCommandBuffer() = 0;
};

class Device {
public:
    virtual ~Device() = default;
    virtual std::string name() const = 0;

    virtual std::shared_ptr<CommandQueue> makeCommandQueue(std::string label) = 0;
    // A zero-filled buffer in shared storage (16 bytes when length is 0).
    virtual Result<std::shared_ptr<Buffer>> makeBuffer(std::size_t length, std::string label) = 0;
    virtual Result<std::shared_ptr<Texture>> makeTexture(const TextureDescriptor& descriptor) = 0;
    virtual Result<std::shared_ptr<SamplerState>> makeSamplerState(
        const SamplerDescriptor& descriptor) = 0;
    virtual Result<std::shared_ptr<DepthStencilState>> makeDepthStencilState(
        const DepthStencilDescriptor& descriptor) = 0;
    // Compiles every entry point of a source at once; the error carries the compiler's text.
    virtual Result<std::shared_ptr<Library>> makeLibrary(std::string_view source) = 0;
    virtual Result<std::shared_ptr<RenderPipelineState>> makeRenderPipelineState(
        const RenderPipelineDescriptor& descriptor) = 0;
    virtual Result<std::shared_ptr<ComputePipelineState>> makeComputePipelineState(
        const std::shared_ptr<Function>& kernel) = 0;

    // Runs the completion handlers of finished command buffers and frees what they held. The main
    // loop calls it once per tick.
    virtual void poll() = 0;

    // Closes the device to new work, for good, from any thread: from then on making a buffer,
    // texture, sampler, library, pipeline or command buffer, and uploading to or reading back from
    // a texture, fail at once (deviceUnavailable), so that a thread still making a scene gives up
    // at its next step. Work committed before runs to its end, and what exists stays valid until it
    // is dropped. The program closes its device as it quits.
    virtual void close() = 0;
    virtual bool closed() const = 0;

    // A buffer holding a copy of `length` bytes (16 bytes, zeroed, when length is 0).
    Result<std::shared_ptr<Buffer>> makeBufferWithBytes(const void* bytes, std::size_t length,
                                                        std::string label);
};

}  // namespace quill::gpu
