// The Vulkan implementation's shared core: result texts, formats, the device core (memory types,
// object names, one-off submissions) and the reusable parts of command buffers.

#include <algorithm>
#include <cstring>
#include <future>
#include <utility>

#include "platform/gpu/vulkan/VulkanInternal.h"

namespace quill::gpu::vk {

// Common results come out as their enum names, and any other result comes out as "VkResult "
// followed by its numeric value.
std::string resultText(VkResult result) {
    switch (result) {
        case VK_SUCCESS: return "VK_SUCCESS";
        case VK_NOT_READY: return "VK_NOT_READY";
        case VK_TIMEOUT: return "VK_TIMEOUT";
        case VK_ERROR_OUT_OF_HOST_MEMORY: return "VK_ERROR_OUT_OF_HOST_MEMORY";
        case VK_ERROR_OUT_OF_DEVICE_MEMORY: return "VK_ERROR_OUT_OF_DEVICE_MEMORY";
        case VK_ERROR_INITIALIZATION_FAILED: return "VK_ERROR_INITIALIZATION_FAILED";
        case VK_ERROR_DEVICE_LOST: return "VK_ERROR_DEVICE_LOST";
        case VK_ERROR_LAYER_NOT_PRESENT: return "VK_ERROR_LAYER_NOT_PRESENT";
        case VK_ERROR_EXTENSION_NOT_PRESENT: return "VK_ERROR_EXTENSION_NOT_PRESENT";
        case VK_ERROR_FEATURE_NOT_PRESENT: return "VK_ERROR_FEATURE_NOT_PRESENT";
        case VK_ERROR_INCOMPATIBLE_DRIVER: return "VK_ERROR_INCOMPATIBLE_DRIVER";
        case VK_ERROR_FORMAT_NOT_SUPPORTED: return "VK_ERROR_FORMAT_NOT_SUPPORTED";
        default: return "VkResult " + std::to_string(static_cast<int>(result));
    }
}

Error vkError(ErrorCode code, const std::string& what, VkResult result) {
    // An out-of-memory result overrides the caller's code, so callers can pass a generic code; the
    // message then reads, for example, "vkCreateSampler failed: VK_ERROR_OUT_OF_HOST_MEMORY".
    if (result == VK_ERROR_OUT_OF_DEVICE_MEMORY || result == VK_ERROR_OUT_OF_HOST_MEMORY)
        code = ErrorCode::outOfMemory;
    return Error{code, what + " failed: " + resultText(result)};
}

VkFormat toVkFormat(PixelFormat format) {
    switch (format) {
        case PixelFormat::invalid: return VK_FORMAT_UNDEFINED;
        case PixelFormat::bgra8Unorm: return VK_FORMAT_B8G8R8A8_UNORM;
        case PixelFormat::rgba8Unorm: return VK_FORMAT_R8G8B8A8_UNORM;
        case PixelFormat::rgba8UnormSrgb: return VK_FORMAT_R8G8B8A8_SRGB;
        case PixelFormat::r8Unorm: return VK_FORMAT_R8_UNORM;
        case PixelFormat::rg8Unorm: return VK_FORMAT_R8G8_UNORM;
        case PixelFormat::r16Float: return VK_FORMAT_R16_SFLOAT;
        case PixelFormat::rgba16Float: return VK_FORMAT_R16G16B16A16_SFLOAT;
        case PixelFormat::r32Float: return VK_FORMAT_R32_SFLOAT;
        case PixelFormat::depth32Float: return VK_FORMAT_D32_SFLOAT;
    }
    // Values outside the enum also map to VK_FORMAT_UNDEFINED.
    return VK_FORMAT_UNDEFINED;
}

// Each handle is checked before it is destroyed, so a partly built Fixed can be destroyed too; the
// layouts go before the device, and the device before the messenger and instance.
Core::Fixed::~Fixed() {
    if (device) {
        if (renderLayout) vkDestroyPipelineLayout(device, renderLayout, nullptr);
        if (computeLayout) vkDestroyPipelineLayout(device, computeLayout, nullptr);
        if (renderSetLayout) vkDestroyDescriptorSetLayout(device, renderSetLayout, nullptr);
        if (computeSetLayout) vkDestroyDescriptorSetLayout(device, computeSetLayout, nullptr);
        vkDestroyDevice(device, nullptr);
    }
    if (messenger) {
        // The messenger destroyer is an extension function, so it is looked up from the instance
        // rather than called directly.
        auto destroy = reinterpret_cast<PFN_vkDestroyDebugUtilsMessengerEXT>(
            vkGetInstanceProcAddr(instance, "vkDestroyDebugUtilsMessengerEXT"));
        if (destroy) destroy(instance, messenger, nullptr);
    }
    if (instance) vkDestroyInstance(instance, nullptr);
}

Core::Core(std::unique_ptr<Fixed> fixed, VkQueue deviceQueue, VkCommandPool oneShotPool)
    : queue(deviceQueue),
      fixed_(std::move(fixed)),
      oneShotPool_(oneShotPool),
      watcher_(std::make_unique<Worker<WatcherState>>()),
      submitter_(std::make_unique<Worker<SubmitterState>>()) {}

Core::~Core() {
    // The submitter's last jobs may hand command buffers to the watcher: it ends first.
    submitter_.reset();
    watcher_.reset();
    const VkDevice device = fixed_->device;
    // The wait for idle comes before the slots and the one-shot pool are freed, because the GPU
    // may still be using their command buffers and fences.
    vkDeviceWaitIdle(device);
    dropFreeSlots();
    vkDestroyCommandPool(device, *oneShotPool_.lock(), nullptr);
}

// There are two passes, first on the wanted flags and then on the fallback flags, and within a
// pass the lowest index allowed by bits wins; with bits 0b1010, where only type 3 has the wanted
// flags and type 1 has the fallback flags, the result is 3.
std::optional<std::uint32_t> Core::memoryType(std::uint32_t bits, VkMemoryPropertyFlags wanted,
                                              VkMemoryPropertyFlags fallback) const {
    const VkPhysicalDeviceMemoryProperties& memory = fixed_->memory;
    for (VkMemoryPropertyFlags flags : {wanted, fallback})
        for (std::uint32_t i = 0; i < memory.memoryTypeCount; ++i)
            if ((bits & (1u << i)) && (memory.memoryTypes[i].propertyFlags & flags) == flags)
                return i;
    return std::nullopt;
}

void Core::name(VkObjectType type, std::uint64_t handle, const std::string& label) const {
    // Naming is skipped when the debug-utils function was not loaded or the label is empty.
    if (!fixed_->setObjectName || label.empty()) return;
    VkDebugUtilsObjectNameInfoEXT info{VK_STRUCTURE_TYPE_DEBUG_UTILS_OBJECT_NAME_INFO_EXT};
    info.objectType = type;
    info.objectHandle = handle;
    info.pObjectName = label.c_str();
    fixed_->setObjectName(fixed_->device, &info);
}

// Records through record into one buffer from the shared one-shot pool, submits it through the
// submitter worker, then blocks until its fence signals before freeing the fence and the buffer.
Result<void> Core::submitNow(const std::function<void(VkCommandBuffer)>& record) {
    if (closed.isSet()) return Unexpected(closedDeviceError("upload or read-back"));
    const VkDevice device = fixed_->device;
    VkCommandBufferAllocateInfo alloc{VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO};
    alloc.level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
    alloc.commandBufferCount = 1;
    VkCommandBuffer cmd = VK_NULL_HANDLE;
    {
        // The pool is held while recording too: a pool's command buffers are recorded one thread at
        // a time.
        auto pool = oneShotPool_.lock();
        alloc.commandPool = *pool;
        if (VkResult r = vkAllocateCommandBuffers(device, &alloc, &cmd); r != VK_SUCCESS)
            return Unexpected(vkError(ErrorCode::outOfMemory, "vkAllocateCommandBuffers", r));
        VkCommandBufferBeginInfo begin{VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO};
        begin.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
        vkBeginCommandBuffer(cmd, &begin);
        record(cmd);
        vkEndCommandBuffer(cmd);
    }
    VkFenceCreateInfo fenceInfo{VK_STRUCTURE_TYPE_FENCE_CREATE_INFO};
    VkFence fence = VK_NULL_HANDLE;
    vkCreateFence(device, &fenceInfo, nullptr, &fence);
    VkCommandBufferSubmitInfo cmdInfo{VK_STRUCTURE_TYPE_COMMAND_BUFFER_SUBMIT_INFO};
    cmdInfo.commandBuffer = cmd;
    VkSubmitInfo2 submit{VK_STRUCTURE_TYPE_SUBMIT_INFO_2};
    submit.commandBufferInfoCount = 1;
    submit.pCommandBufferInfos = &cmdInfo;
    // Through the submitter, so that it reaches the queue after the command buffers committed
    // before.
    std::promise<VkResult> submitted;
    std::future<VkResult> result = submitted.get_future();
    // The lambda captures submit and submitted by reference, which holds only because this
    // function blocks on result.get() before either of them goes out of scope.
    submitter_->post([this, &submit, fence, &submitted](SubmitterState& own) {
        submitted.set_value(vkQueueSubmit2(*queue.use(own), 1, &submit, fence));
    });
    VkResult r = result.get();
    // The wait has no timeout, so it returns only when the GPU has finished the work or the wait
    // reports an error.
    if (r == VK_SUCCESS) r = vkWaitForFences(device, 1, &fence, VK_TRUE, UINT64_MAX);
    vkDestroyFence(device, fence, nullptr);
    // The pool is locked again for the free, because another thread may be recording from it by
    // now.
    vkFreeCommandBuffers(device, *oneShotPool_.lock(), 1, &cmd);
    // A failed submit or a failed wait is reported as deviceUnavailable, unless vkError turns it
    // into outOfMemory.
    if (r != VK_SUCCESS)
        return Unexpected(vkError(ErrorCode::deviceUnavailable, "vkQueueSubmit2", r));
    return {};
}

Slot::~Slot() {
    arena.clear();
    // A slot with no device set never finished being built, so only its arena is cleared.
    if (!device) return;
    if (queries) vkDestroyQueryPool(device, queries, nullptr);
    if (fence) vkDestroyFence(device, fence, nullptr);
    if (pool) vkDestroyCommandPool(device, pool, nullptr);
}

// Reuses the most recently returned slot if there is one. Otherwise it builds a transient command
// pool, one primary command buffer, an unsignalled fence and a two-entry timestamp query pool, and
// returns null if any step fails.
std::unique_ptr<Slot> Core::takeSlot() {
    const VkDevice device = fixed_->device;
    {
        auto free = freeSlots_.lock();
        if (!free->empty()) {
            auto slot = std::move(free->back());
            free->pop_back();
            return slot;
        }
    }
    auto slot = std::make_unique<Slot>();
    VkCommandPoolCreateInfo poolInfo{VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO};
    poolInfo.flags = VK_COMMAND_POOL_CREATE_TRANSIENT_BIT;
    poolInfo.queueFamilyIndex = fixed_->queueFamily;
    if (vkCreateCommandPool(device, &poolInfo, nullptr, &slot->pool) != VK_SUCCESS) return nullptr;
    VkCommandBufferAllocateInfo alloc{VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO};
    alloc.commandPool = slot->pool;
    alloc.level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
    alloc.commandBufferCount = 1;
    VkFenceCreateInfo fenceInfo{VK_STRUCTURE_TYPE_FENCE_CREATE_INFO};
    VkQueryPoolCreateInfo queryInfo{VK_STRUCTURE_TYPE_QUERY_POOL_CREATE_INFO};
    queryInfo.queryType = VK_QUERY_TYPE_TIMESTAMP;
    queryInfo.queryCount = 2;
    if (vkAllocateCommandBuffers(device, &alloc, &slot->cmd) != VK_SUCCESS ||
        vkCreateFence(device, &fenceInfo, nullptr, &slot->fence) != VK_SUCCESS ||
        vkCreateQueryPool(device, &queryInfo, nullptr, &slot->queries) != VK_SUCCESS) {
        // Only the handles that were made are destroyed; the command buffer goes with its pool.
        if (slot->queries) vkDestroyQueryPool(device, slot->queries, nullptr);
        if (slot->fence) vkDestroyFence(device, slot->fence, nullptr);
        vkDestroyCommandPool(device, slot->pool, nullptr);
        // The device is still unset here, so the Slot destructor that runs on return only clears
        // the arena.
        slot->pool = VK_NULL_HANDLE;
        slot->fence = VK_NULL_HANDLE;
        slot->queries = VK_NULL_HANDLE;
        return nullptr;
    }
    // The device is set last, so the destructor destroys handles only in fully built slots.
    slot->device = device;
    return slot;
}

void Core::returnSlot(std::unique_ptr<Slot> slot) {
    // A null slot is dropped rather than stored.
    if (!slot) return;
    freeSlots_.lock()->push_back(std::move(slot));
}

void Core::dropFreeSlots() {
    // Taken out first: a slot's arena blocks may hold the last reference to something that takes
    // the lock again as it goes.
    std::vector<std::unique_ptr<Slot>> slots = std::exchange(*freeSlots_.lock(), {});
}

}  // namespace quill::gpu::vk
