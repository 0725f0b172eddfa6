#pragma once
// Internal types of the Vulkan implementation, shared by its source files: VulkanInstance.cpp
// makes the device core, VulkanCore.cpp holds what the core offers, VulkanResources.cpp buffers,
// textures and barriers, VulkanDevice.cpp the device object (libraries, pipelines), and
// VulkanCommands.h with its sources the command buffers and encoders.

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <vulkan/vulkan.h>

#include "platform/gpu/BindingTable.h"
#include "platform/gpu/Gpu.h"
#include "platform/gpu/vulkan/Ownership.h"
#include "platform/gpu/vulkan/QueueWorker.h"
#include "platform/gpu/vulkan/VulkanDevice.h"

namespace quill::gpu::vk {

std::string resultText(VkResult result);
Error vkError(ErrorCode code, const std::string& what, VkResult result);
VkFormat toVkFormat(PixelFormat format);

// The descriptor type of a range of the binding table: buffers and set-bytes are storage
// buffers, render-stage textures sampled images, kernel textures storage images.
inline VkDescriptorType descriptorType(const SlotRange& range) {
    if (range.kind == SlotKind::buffer) return VK_DESCRIPTOR_TYPE_STORAGE_BUFFER;
    if (range.kind == SlotKind::sampler) return VK_DESCRIPTOR_TYPE_SAMPLER;
    return range.stage == SlotStage::kernel ? VK_DESCRIPTOR_TYPE_STORAGE_IMAGE
                                            : VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE;
}

struct Slot;

// The submitter's own state: only the submitter's jobs are given it (Worker, QueueWorker.h), and
// nothing else can make one, so whatever asks for it runs on the submitter.
class SubmitterState {
    friend class Worker<SubmitterState>;
    SubmitterState() = default;

public:
    SubmitterState(const SubmitterState&) = delete;
    SubmitterState& operator=(const SubmitterState&) = delete;
};

// The watcher's own state.
struct WatcherState {
    // When it found the previous command buffer done (steady-clock seconds).
    double lastCompletion = 0;
};

// The queue and its lock. Every queue call is made by a submitter job, holding the lock: `use`
// takes the submitter's own state, so no other thread reaches the queue. Acquiring a swapchain
// image is synchronised with presenting, so the recording thread holds the lock while it acquires;
// it only ever tries it (`tryHold`), since the submitter holds it while it submits and presents,
// which on the software rasteriser lasts until the frame is drawn.
class QueueAccess {
public:
    explicit QueueAccess(VkQueue queue) : queue_(queue), handle_(queue) {}
    using InUse = Guarded<VkQueue>::Handle;
    InUse use(SubmitterState&) { return queue_.lock(); }
    // The lock without the queue, when it is free now.
    class Hold {
    public:
        explicit operator bool() const { return held_.has_value(); }

    private:
        friend class QueueAccess;
        explicit Hold(std::optional<InUse> held) : held_(std::move(held)) {}
        std::optional<InUse> held_;
    };
    Hold tryHold() { return Hold(queue_.tryLock()); }
    // The bare handle, for code outside the layer that makes its own queue calls (vulkanHandles).
    VkQueue outsideHandle() const { return handle_; }

private:
    Guarded<VkQueue> queue_;
    const VkQueue handle_;
};

// The device and what every object made on it needs. Objects hold it by shared pointer, so it
// outlives them all. Its state is grouped by who may touch it:
// - fixed(): written while the device is made, before the core exists; const from then on;
// - the one-shot pool and the free slots, each Guarded (the recording threads share them);
// - the queue: the submitter's jobs alone (QueueAccess);
// - the watcher's own state, reachable from its jobs alone (Worker<WatcherState>);
// - `completions` and `closed`, small atomic types of their own.
class Core {
public:
    struct Fixed {
        VkInstance instance = VK_NULL_HANDLE;
        VkDebugUtilsMessengerEXT messenger = VK_NULL_HANDLE;
        VkPhysicalDevice physicalDevice = VK_NULL_HANDLE;
        VkDevice device = VK_NULL_HANDLE;
        std::uint32_t queueFamily = 0;
        bool surfaces = false;    // VK_KHR_surface and VK_KHR_xcb_surface are enabled
        bool swapchains = false;  // ... and VK_KHR_swapchain on the device
        VkPhysicalDeviceProperties properties{};
        VkPhysicalDeviceMemoryProperties memory{};
        std::uint32_t subgroupSize = 1;
        // The software rasteriser (lavapipe) writes a top-of-pipe timestamp recorded inside a
        // rendering scope when its rasteriser threads reach it, after the scope's earlier draws;
        // any other timestamp outside a scope costs it a rasterising pass of its own.
        bool binnedTimestamps = false;
        PFN_vkCmdPushDescriptorSetKHR pushDescriptorSet = nullptr;
        PFN_vkSetDebugUtilsObjectNameEXT setObjectName = nullptr;
        VkDescriptorSetLayout renderSetLayout = VK_NULL_HANDLE;
        VkDescriptorSetLayout computeSetLayout = VK_NULL_HANDLE;
        VkPipelineLayout renderLayout = VK_NULL_HANDLE;
        VkPipelineLayout computeLayout = VK_NULL_HANDLE;

        Fixed() = default;
        Fixed(const Fixed&) = delete;
        Fixed& operator=(const Fixed&) = delete;
        // Destroys what was made (also when making the device failed half-way).
        ~Fixed();
    };

    // Takes the finished fixed part, the device's queue and its one-shot pool. The submitter and
    // the watcher start here, once everything they may read is written:
    //     core->fixed().device = other;  // does not compile: fixed() is const
    Core(std::unique_ptr<Fixed> fixed, VkQueue deviceQueue, VkCommandPool oneShotPool);
    Core(const Core&) = delete;
    Core& operator=(const Core&) = delete;
    ~Core();

    const Fixed& fixed() const { return *fixed_; }

    // A memory type allowed by `bits` with `wanted` properties, else with `fallback`, else none.
    std::optional<std::uint32_t> memoryType(std::uint32_t bits, VkMemoryPropertyFlags wanted,
                                            VkMemoryPropertyFlags fallback) const;
    void name(VkObjectType type, std::uint64_t handle, const std::string& label) const;
    // Records, submits and waits for a one-off command buffer.
    Result<void> submitNow(const std::function<void(VkCommandBuffer)>& record);
    std::unique_ptr<Slot> takeSlot();
    void returnSlot(std::unique_ptr<Slot> slot);
    // Drops the free slots (their arena blocks hold the core).
    void dropFreeSlots();

    Worker<SubmitterState>& submitter() { return *submitter_; }
    Worker<WatcherState>& watcher() { return *watcher_; }

    QueueAccess queue;
    // Counts command buffers seen done (or failed to submit); waiters for one wait on it.
    CompletionCounter completions;
    // Set by Device::close: nothing new is made, recorded or uploaded from then on.
    OnceFlag closed;

private:
    const std::unique_ptr<const Fixed> fixed_;  // first made, last gone
    // Command buffers are recorded on the main thread and on the threads that load scenes and
    // render thumbnails: the one-shot pool (held while recording too: a pool's command buffers are
    // recorded one thread at a time) and the free slots are shared, each under its own lock.
    Guarded<VkCommandPool> oneShotPool_;
    Guarded<std::vector<std::unique_ptr<Slot>>> freeSlots_;
    // Started last, ended first (the submitter first: its last jobs may hand command buffers to
    // the watcher).
    std::unique_ptr<Worker<WatcherState>> watcher_;
    std::unique_ptr<Worker<SubmitterState>> submitter_;
};

class VulkanBuffer final : public Buffer {
public:
    VulkanBuffer(std::shared_ptr<Core> core, std::string label)
        : core_(std::move(core)), label_(std::move(label)) {}
    ~VulkanBuffer() override;
    Result<void> create(std::size_t length, VkBufferUsageFlags usage);
    const std::string& label() const override { return label_; }
    std::size_t length() const override { return length_; }
    void* contents() override { return mapped_; }
    VkBuffer handle() const { return buffer_; }

private:
    std::shared_ptr<Core> core_;
    std::string label_;
    VkBuffer buffer_ = VK_NULL_HANDLE;
    VkDeviceMemory memory_ = VK_NULL_HANDLE;
    void* mapped_ = nullptr;
    std::size_t length_ = 0;
};

// The image behind a texture and its views, with the layout of each mip level as recorded so far.
struct ImageState {
    std::shared_ptr<Core> core;
    VkImage image = VK_NULL_HANDLE;
    VkDeviceMemory memory = VK_NULL_HANDLE;
    bool owned = true;
    VkImageAspectFlags aspect = VK_IMAGE_ASPECT_COLOR_BIT;
    std::vector<VkImageLayout> layouts;
    ~ImageState();
};

class VulkanTexture final : public Texture {
public:
    VulkanTexture(std::shared_ptr<Core> core, TextureDescriptor descriptor)
        : core_(std::move(core)), descriptor_(std::move(descriptor)) {}
    ~VulkanTexture() override;
    Result<void> create();
    Result<void> wrap(VkImage image, VkImageLayout layout);

    const std::string& label() const override { return descriptor_.label; }
    const TextureDescriptor& descriptor() const override { return descriptor_; }
    Result<std::shared_ptr<Texture>> makeView(int firstLevel, int levelCount) override;
    Result<void> getBytes(void* out, std::size_t bytesPerRow, Region region, int level) override;
    Result<void> replaceRegion(Region region, int level, const void* bytes,
                               std::size_t bytesPerRow) override;

    ImageState& state() { return *state_; }
    int baseLevel() const { return baseLevel_; }
    VkImageView sampledView() const { return view_; }
    VkImageView levelView() const {
        return levelView_ ? levelView_ : view_;
    }  // its first level only
    VkExtent3D levelExtent(int level) const;

private:
    Result<void> makeViews();

    std::shared_ptr<Core> core_;
    TextureDescriptor descriptor_;
    std::shared_ptr<ImageState> state_;
    int baseLevel_ = 0;
    VkImageView view_ = VK_NULL_HANDLE;
    VkImageView levelView_ = VK_NULL_HANDLE;
};

class VulkanSampler final : public SamplerState {
public:
    VulkanSampler(std::shared_ptr<Core> core, std::string label)
        : core_(std::move(core)), label_(std::move(label)) {}
    ~VulkanSampler() override {
        if (sampler) vkDestroySampler(core_->fixed().device, sampler, nullptr);
    }
    const std::string& label() const override { return label_; }
    VkSampler sampler = VK_NULL_HANDLE;

private:
    std::shared_ptr<Core> core_;
    std::string label_;
};

class VulkanDepthState final : public DepthStencilState {
public:
    explicit VulkanDepthState(DepthStencilDescriptor d) : descriptor_(std::move(d)) {}
    const std::string& label() const override { return descriptor_.label; }
    const DepthStencilDescriptor& descriptor() const override { return descriptor_; }

private:
    DepthStencilDescriptor descriptor_;
};

class VulkanFunction final : public Function {
public:
    VulkanFunction(std::shared_ptr<Core> core, std::string name, FunctionStage stage,
                   std::vector<std::uint32_t> spirv)
        : core_(std::move(core)), name_(std::move(name)), stage_(stage), spirv_(std::move(spirv)) {}
    ~VulkanFunction() override {
        if (module) vkDestroyShaderModule(core_->fixed().device, module, nullptr);
    }
    const std::string& name() const override { return name_; }
    FunctionStage stage() const override { return stage_; }
    const std::vector<std::uint32_t>& spirv() const { return spirv_; }
    VkShaderModule module = VK_NULL_HANDLE;

private:
    std::shared_ptr<Core> core_;
    std::string name_;
    FunctionStage stage_;
    std::vector<std::uint32_t> spirv_;
};

class VulkanLibrary final : public FunctionListLibrary<VulkanFunction> {};

class VulkanRenderPipeline final : public RenderPipelineState {
public:
    VulkanRenderPipeline(std::shared_ptr<Core> core, std::string label)
        : core_(std::move(core)), label_(std::move(label)) {}
    ~VulkanRenderPipeline() override {
        if (pipeline) vkDestroyPipeline(core_->fixed().device, pipeline, nullptr);
    }
    const std::string& label() const override { return label_; }
    VkPipeline pipeline = VK_NULL_HANDLE;

private:
    std::shared_ptr<Core> core_;
    std::string label_;
};

class VulkanComputePipeline final : public ComputePipelineState {
public:
    VulkanComputePipeline(std::shared_ptr<Core> core, std::string label)
        : core_(std::move(core)), label_(std::move(label)) {}
    ~VulkanComputePipeline() override {
        if (pipeline) vkDestroyPipeline(core_->fixed().device, pipeline, nullptr);
    }
    const std::string& label() const override { return label_; }
    int threadExecutionWidth() const override {
        return static_cast<int>(core_->fixed().subgroupSize);
    }
    int maxTotalThreadsPerThreadgroup() const override {
        return static_cast<int>(localSize.width * localSize.height * localSize.depth);
    }
    VkPipeline pipeline = VK_NULL_HANDLE;
    Size3 localSize;

private:
    std::shared_ptr<Core> core_;
    std::string label_;
};

// Image layout changes and a full memory barrier, recorded as one pipeline barrier.
class BarrierBatch {
public:
    // Moves levels [first, first + count) of the texture's image to `layout`; `discard` allows the
    // old contents to be dropped.
    void add(VulkanTexture& texture, int first, int count, VkImageLayout layout, bool discard);
    void flush(VkCommandBuffer cmd);

private:
    std::vector<VkImageMemoryBarrier2> images_;
};

// A command buffer's reusable parts: pool, command buffer, fence, timestamp queries, uniform arena.
struct Slot {
    VkDevice device = VK_NULL_HANDLE;
    VkCommandPool pool = VK_NULL_HANDLE;
    VkCommandBuffer cmd = VK_NULL_HANDLE;
    VkFence fence = VK_NULL_HANDLE;
    VkQueryPool queries = VK_NULL_HANDLE;
    std::vector<std::shared_ptr<VulkanBuffer>> arena;
    std::size_t arenaBlock = 0;
    std::size_t arenaOffset = 0;
    ~Slot();
};

inline constexpr std::size_t arenaBlockBytes = 64 * 1024;

class VulkanCommandBuffer;

// The device's committed command buffers, from every thread that records, in commit order, until
// the poll (main thread) has run their completion handlers.
using InFlightList = Guarded<std::vector<std::shared_ptr<VulkanCommandBuffer>>>;

// The device object over a finished core (VulkanDevice.cpp).
std::shared_ptr<Device> makeDevice(std::shared_ptr<Core> core);
// The core of a device made by makeVulkanDevice, or none.
std::shared_ptr<Core> coreOf(Device& device);

// A swapchain image to present when a command buffer's work is submitted: the submit waits for
// `acquired` and signals `rendered`, the image is left in PRESENT_SRC, and the presentation waits
// for `rendered`. `keepAlive` lives until the work is done; `onPresented` gets the present result.
struct Presentation {
    VkSwapchainKHR swapchain = VK_NULL_HANDLE;
    std::uint32_t imageIndex = 0;
    VkSemaphore acquired = VK_NULL_HANDLE;
    VkSemaphore rendered = VK_NULL_HANDLE;
    std::shared_ptr<Texture> texture;
    std::shared_ptr<const void> keepAlive;
    std::function<void(VkResult)> onPresented;
};
void addPresentation(CommandBuffer& commandBuffer, Presentation presentation);

std::shared_ptr<CommandQueue> makeQueue(std::shared_ptr<Core> core,
                                        std::shared_ptr<InFlightList> inFlight, std::string label);
// Reclaims finished command buffers and runs their completion handlers, in commit order.
void pollInFlight(InFlightList& inFlight);
// Waits for every command buffer in the list and drops them (device teardown).
void drainInFlight(InFlightList& inFlight);

}  // namespace quill::gpu::vk
