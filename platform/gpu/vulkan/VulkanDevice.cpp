#include "platform/gpu/vulkan/VulkanDevice.h"

#include <algorithm>
#include <cstring>
#include <utility>
#include <map>
#include <mutex>

#include <shaderc/shaderc.h>

#include "platform/gpu/ShaderSource.h"
#include "platform/gpu/vulkan/VulkanInternal.h"

namespace quill::gpu {

using namespace vk;

namespace {

constexpr const char* kValidationLayer = "VK_LAYER_KHRONOS_validation";

std::mutex& validationMutex() {
    static std::mutex mutex;
    return mutex;
}
std::vector<std::string>& validationMessages() {
    static std::vector<std::string> messages;
    return messages;
}

VKAPI_ATTR VkBool32 VKAPI_CALL onDebugMessage(VkDebugUtilsMessageSeverityFlagBitsEXT,
                                              VkDebugUtilsMessageTypeFlagsEXT,
                                              const VkDebugUtilsMessengerCallbackDataEXT* data, void*) {
    std::lock_guard lock(validationMutex());
    validationMessages().emplace_back(data && data->pMessage ? data->pMessage : "(no text)");
    return VK_FALSE;
}

Error unavailable(const std::string& why) { return Error{ErrorCode::deviceUnavailable, why}; }

}  // namespace

std::vector<std::string> takeValidationMessages() {
    std::lock_guard lock(validationMutex());
    return std::exchange(validationMessages(), {});
}

bool validationLayerAvailable() {
    std::uint32_t count = 0;
    vkEnumerateInstanceLayerProperties(&count, nullptr);
    std::vector<VkLayerProperties> layers(count);
    vkEnumerateInstanceLayerProperties(&count, layers.data());
    return std::any_of(layers.begin(), layers.end(),
                       [](const VkLayerProperties& l) { return std::strcmp(l.layerName, kValidationLayer) == 0; });
}

namespace vk {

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
    if (result == VK_ERROR_OUT_OF_DEVICE_MEMORY || result == VK_ERROR_OUT_OF_HOST_MEMORY)
        code = ErrorCode::outOfMemory;
    return Error{code, what + " failed: " + resultText(result)};
}

VkFormat toVkFormat(PixelFormat format) {
    switch (format) {
        case PixelFormat::invalid: return VK_FORMAT_UNDEFINED;
        case PixelFormat::bgra8Unorm: return VK_FORMAT_B8G8R8A8_UNORM;
        case PixelFormat::rgba8Unorm: return VK_FORMAT_R8G8B8A8_UNORM;
        case PixelFormat::r8Unorm: return VK_FORMAT_R8_UNORM;
        case PixelFormat::rg8Unorm: return VK_FORMAT_R8G8_UNORM;
        case PixelFormat::r16Float: return VK_FORMAT_R16_SFLOAT;
        case PixelFormat::rgba16Float: return VK_FORMAT_R16G16B16A16_SFLOAT;
        case PixelFormat::r32Float: return VK_FORMAT_R32_SFLOAT;
        case PixelFormat::depth32Float: return VK_FORMAT_D32_SFLOAT;
    }
    return VK_FORMAT_UNDEFINED;
}

// ---- Core ----------------------------------------------------------------------------------------

Core::~Core() {
    if (device) {
        vkDeviceWaitIdle(device);
        freeSlots.clear();
        if (oneShotPool) vkDestroyCommandPool(device, oneShotPool, nullptr);
        if (renderLayout) vkDestroyPipelineLayout(device, renderLayout, nullptr);
        if (computeLayout) vkDestroyPipelineLayout(device, computeLayout, nullptr);
        if (renderSetLayout) vkDestroyDescriptorSetLayout(device, renderSetLayout, nullptr);
        if (computeSetLayout) vkDestroyDescriptorSetLayout(device, computeSetLayout, nullptr);
        vkDestroyDevice(device, nullptr);
    }
    if (messenger) {
        auto destroy = reinterpret_cast<PFN_vkDestroyDebugUtilsMessengerEXT>(
            vkGetInstanceProcAddr(instance, "vkDestroyDebugUtilsMessengerEXT"));
        if (destroy) destroy(instance, messenger, nullptr);
    }
    if (instance) vkDestroyInstance(instance, nullptr);
}

std::optional<std::uint32_t> Core::memoryType(std::uint32_t bits, VkMemoryPropertyFlags wanted,
                                              VkMemoryPropertyFlags fallback) const {
    for (VkMemoryPropertyFlags flags : {wanted, fallback})
        for (std::uint32_t i = 0; i < memory.memoryTypeCount; ++i)
            if ((bits & (1u << i)) && (memory.memoryTypes[i].propertyFlags & flags) == flags) return i;
    return std::nullopt;
}

void Core::name(VkObjectType type, std::uint64_t handle, const std::string& label) const {
    if (!setObjectName || label.empty()) return;
    VkDebugUtilsObjectNameInfoEXT info{VK_STRUCTURE_TYPE_DEBUG_UTILS_OBJECT_NAME_INFO_EXT};
    info.objectType = type;
    info.objectHandle = handle;
    info.pObjectName = label.c_str();
    setObjectName(device, &info);
}

Result<void> Core::submitNow(const std::function<void(VkCommandBuffer)>& record) {
    VkCommandBufferAllocateInfo alloc{VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO};
    alloc.commandPool = oneShotPool;
    alloc.level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
    alloc.commandBufferCount = 1;
    VkCommandBuffer cmd = VK_NULL_HANDLE;
    if (VkResult r = vkAllocateCommandBuffers(device, &alloc, &cmd); r != VK_SUCCESS)
        return Unexpected(vkError(ErrorCode::outOfMemory, "vkAllocateCommandBuffers", r));
    VkCommandBufferBeginInfo begin{VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO};
    begin.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
    vkBeginCommandBuffer(cmd, &begin);
    record(cmd);
    vkEndCommandBuffer(cmd);
    VkFenceCreateInfo fenceInfo{VK_STRUCTURE_TYPE_FENCE_CREATE_INFO};
    VkFence fence = VK_NULL_HANDLE;
    vkCreateFence(device, &fenceInfo, nullptr, &fence);
    VkCommandBufferSubmitInfo cmdInfo{VK_STRUCTURE_TYPE_COMMAND_BUFFER_SUBMIT_INFO};
    cmdInfo.commandBuffer = cmd;
    VkSubmitInfo2 submit{VK_STRUCTURE_TYPE_SUBMIT_INFO_2};
    submit.commandBufferInfoCount = 1;
    submit.pCommandBufferInfos = &cmdInfo;
    VkResult r = vkQueueSubmit2(queue, 1, &submit, fence);
    if (r == VK_SUCCESS) r = vkWaitForFences(device, 1, &fence, VK_TRUE, UINT64_MAX);
    vkDestroyFence(device, fence, nullptr);
    vkFreeCommandBuffers(device, oneShotPool, 1, &cmd);
    if (r != VK_SUCCESS) return Unexpected(vkError(ErrorCode::deviceUnavailable, "vkQueueSubmit2", r));
    return {};
}

Slot::~Slot() {
    arena.clear();
    if (!device) return;
    if (queries) vkDestroyQueryPool(device, queries, nullptr);
    if (fence) vkDestroyFence(device, fence, nullptr);
    if (pool) vkDestroyCommandPool(device, pool, nullptr);
}

std::unique_ptr<Slot> Core::takeSlot() {
    if (!freeSlots.empty()) {
        auto slot = std::move(freeSlots.back());
        freeSlots.pop_back();
        return slot;
    }
    auto slot = std::make_unique<Slot>();
    VkCommandPoolCreateInfo poolInfo{VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO};
    poolInfo.flags = VK_COMMAND_POOL_CREATE_TRANSIENT_BIT;
    poolInfo.queueFamilyIndex = queueFamily;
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
        if (slot->queries) vkDestroyQueryPool(device, slot->queries, nullptr);
        if (slot->fence) vkDestroyFence(device, slot->fence, nullptr);
        vkDestroyCommandPool(device, slot->pool, nullptr);
        slot->pool = VK_NULL_HANDLE;
        slot->fence = VK_NULL_HANDLE;
        slot->queries = VK_NULL_HANDLE;
        return nullptr;
    }
    slot->device = device;
    return slot;
}

// ---- Buffers -------------------------------------------------------------------------------------

VulkanBuffer::~VulkanBuffer() {
    if (buffer_) vkDestroyBuffer(core_->device, buffer_, nullptr);
    if (memory_) vkFreeMemory(core_->device, memory_, nullptr);
}

Result<void> VulkanBuffer::create(std::size_t length, VkBufferUsageFlags usage) {
    length_ = length;
    VkBufferCreateInfo info{VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO};
    info.size = length;
    info.usage = usage;
    info.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
    if (VkResult r = vkCreateBuffer(core_->device, &info, nullptr, &buffer_); r != VK_SUCCESS)
        return Unexpected(vkError(ErrorCode::outOfMemory, "vkCreateBuffer (" + label_ + ")", r));
    VkMemoryRequirements req;
    vkGetBufferMemoryRequirements(core_->device, buffer_, &req);
    const VkMemoryPropertyFlags host = VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT;
    auto type = core_->memoryType(req.memoryTypeBits, host | VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT, host);
    if (!type) return Unexpected(Error{ErrorCode::unsupported, "no host-visible memory for buffer " + label_});
    VkMemoryAllocateInfo alloc{VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO};
    alloc.allocationSize = req.size;
    alloc.memoryTypeIndex = *type;
    if (VkResult r = vkAllocateMemory(core_->device, &alloc, nullptr, &memory_); r != VK_SUCCESS)
        return Unexpected(vkError(ErrorCode::outOfMemory, "vkAllocateMemory (" + label_ + ")", r));
    vkBindBufferMemory(core_->device, buffer_, memory_, 0);
    if (VkResult r = vkMapMemory(core_->device, memory_, 0, VK_WHOLE_SIZE, 0, &mapped_); r != VK_SUCCESS)
        return Unexpected(vkError(ErrorCode::outOfMemory, "vkMapMemory (" + label_ + ")", r));
    std::memset(mapped_, 0, length);
    core_->name(VK_OBJECT_TYPE_BUFFER, reinterpret_cast<std::uint64_t>(buffer_), label_);
    return {};
}

// ---- Textures ------------------------------------------------------------------------------------

ImageState::~ImageState() {
    if (!owned || !core) return;
    if (image) vkDestroyImage(core->device, image, nullptr);
    if (memory) vkFreeMemory(core->device, memory, nullptr);
}

VulkanTexture::~VulkanTexture() {
    if (levelView_) vkDestroyImageView(core_->device, levelView_, nullptr);
    if (view_) vkDestroyImageView(core_->device, view_, nullptr);
}

VkExtent3D VulkanTexture::levelExtent(int level) const {
    const int l = baseLevel_ + level;
    return VkExtent3D{static_cast<std::uint32_t>(std::max(descriptor_.width >> l, 1)),
                      static_cast<std::uint32_t>(std::max(descriptor_.height >> l, 1)),
                      static_cast<std::uint32_t>(std::max(descriptor_.depth >> l, 1))};
}

Result<void> VulkanTexture::create() {
    const TextureDescriptor& d = descriptor_;
    const VkFormat format = toVkFormat(d.pixelFormat);
    const bool depth = isDepthFormat(d.pixelFormat);
    const bool is3D = d.textureType == TextureType::type3D;
    auto invalid = [&](const std::string& why) {
        return Unexpected(Error{ErrorCode::invalidDescriptor, "texture " + d.label + ": " + why});
    };
    if (format == VK_FORMAT_UNDEFINED) return invalid("no pixel format");
    if (d.width < 1 || d.height < 1 || d.depth < 1) return invalid("empty size");
    if (!is3D && d.depth != 1) return invalid("depth above 1 for a 2D texture");
    if (d.mipmapLevelCount < 1 || d.mipmapLevelCount > fullMipLevelCount(d.width, d.height, d.depth))
        return invalid("mipmap level count out of range");
    if (d.sampleCount != 1 && d.sampleCount != 4) return invalid("sample count must be 1 or 4");
    if ((d.sampleCount > 1) != (d.textureType == TextureType::type2DMultisample))
        return invalid("multisample type and sample count disagree");
    if (d.sampleCount > 1 && d.mipmapLevelCount > 1) return invalid("multisample textures have one level");
    if (d.storageMode == StorageMode::memoryless && d.usage != TextureUsage::renderTarget)
        return invalid("memoryless textures are render targets only");

    VkImageUsageFlags usage = 0;
    if (d.usage & TextureUsage::shaderRead) usage |= VK_IMAGE_USAGE_SAMPLED_BIT;
    if (d.usage & TextureUsage::shaderWrite) usage |= VK_IMAGE_USAGE_STORAGE_BIT;
    if (d.usage & TextureUsage::renderTarget)
        usage |= depth ? VK_IMAGE_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT : VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT;
    if (d.storageMode == StorageMode::memoryless) usage |= VK_IMAGE_USAGE_TRANSIENT_ATTACHMENT_BIT;
    else usage |= VK_IMAGE_USAGE_TRANSFER_SRC_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT;

    VkImageFormatProperties limits{};
    VkResult supported = vkGetPhysicalDeviceImageFormatProperties(
        core_->physicalDevice, format, is3D ? VK_IMAGE_TYPE_3D : VK_IMAGE_TYPE_2D, VK_IMAGE_TILING_OPTIMAL,
        usage, 0, &limits);
    if (supported != VK_SUCCESS || !(limits.sampleCounts & static_cast<VkSampleCountFlags>(d.sampleCount)) ||
        limits.maxExtent.width < static_cast<std::uint32_t>(d.width) ||
        limits.maxExtent.height < static_cast<std::uint32_t>(d.height) ||
        limits.maxExtent.depth < static_cast<std::uint32_t>(d.depth))
        return Unexpected(Error{ErrorCode::unsupported, std::string("texture ") + d.label + ": the device does not offer " +
                                                            pixelFormatName(d.pixelFormat) + " with this size, usage or sample count"});

    state_ = std::make_shared<ImageState>();
    state_->core = core_;
    state_->aspect = depth ? VK_IMAGE_ASPECT_DEPTH_BIT : VK_IMAGE_ASPECT_COLOR_BIT;
    state_->layouts.assign(static_cast<std::size_t>(d.mipmapLevelCount), VK_IMAGE_LAYOUT_UNDEFINED);

    VkImageCreateInfo info{VK_STRUCTURE_TYPE_IMAGE_CREATE_INFO};
    info.imageType = is3D ? VK_IMAGE_TYPE_3D : VK_IMAGE_TYPE_2D;
    info.format = format;
    info.extent = {static_cast<std::uint32_t>(d.width), static_cast<std::uint32_t>(d.height),
                   static_cast<std::uint32_t>(d.depth)};
    info.mipLevels = static_cast<std::uint32_t>(d.mipmapLevelCount);
    info.arrayLayers = 1;
    info.samples = static_cast<VkSampleCountFlagBits>(d.sampleCount);
    info.tiling = VK_IMAGE_TILING_OPTIMAL;
    info.usage = usage;
    info.initialLayout = VK_IMAGE_LAYOUT_UNDEFINED;
    if (VkResult r = vkCreateImage(core_->device, &info, nullptr, &state_->image); r != VK_SUCCESS)
        return Unexpected(vkError(ErrorCode::outOfMemory, "vkCreateImage (" + d.label + ")", r));
    VkMemoryRequirements req;
    vkGetImageMemoryRequirements(core_->device, state_->image, &req);
    const VkMemoryPropertyFlags wanted = d.storageMode == StorageMode::memoryless
                                             ? VK_MEMORY_PROPERTY_LAZILY_ALLOCATED_BIT
                                             : VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT;
    auto type = core_->memoryType(req.memoryTypeBits, wanted, 0);
    if (!type) return Unexpected(Error{ErrorCode::unsupported, "no memory type for texture " + d.label});
    VkMemoryAllocateInfo alloc{VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO};
    alloc.allocationSize = req.size;
    alloc.memoryTypeIndex = *type;
    if (VkResult r = vkAllocateMemory(core_->device, &alloc, nullptr, &state_->memory); r != VK_SUCCESS)
        return Unexpected(vkError(ErrorCode::outOfMemory, "vkAllocateMemory (" + d.label + ")", r));
    vkBindImageMemory(core_->device, state_->image, state_->memory, 0);
    core_->name(VK_OBJECT_TYPE_IMAGE, reinterpret_cast<std::uint64_t>(state_->image), d.label);
    return makeViews();
}

Result<void> VulkanTexture::wrap(VkImage image, VkImageLayout layout) {
    state_ = std::make_shared<ImageState>();
    state_->core = core_;
    state_->image = image;
    state_->owned = false;
    state_->layouts.assign(1, layout);
    return makeViews();
}

Result<void> VulkanTexture::makeViews() {
    const TextureDescriptor& d = descriptor_;
    VkImageViewCreateInfo info{VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO};
    info.image = state_->image;
    info.viewType = d.textureType == TextureType::type3D ? VK_IMAGE_VIEW_TYPE_3D : VK_IMAGE_VIEW_TYPE_2D;
    info.format = toVkFormat(d.pixelFormat);
    info.subresourceRange = {state_->aspect, static_cast<std::uint32_t>(baseLevel_),
                             static_cast<std::uint32_t>(d.mipmapLevelCount), 0, 1};
    if (VkResult r = vkCreateImageView(core_->device, &info, nullptr, &view_); r != VK_SUCCESS)
        return Unexpected(vkError(ErrorCode::outOfMemory, "vkCreateImageView (" + d.label + ")", r));
    if (d.mipmapLevelCount > 1) {
        info.subresourceRange.levelCount = 1;
        if (VkResult r = vkCreateImageView(core_->device, &info, nullptr, &levelView_); r != VK_SUCCESS)
            return Unexpected(vkError(ErrorCode::outOfMemory, "vkCreateImageView (" + d.label + ")", r));
    }
    return {};
}

Result<std::shared_ptr<Texture>> VulkanTexture::makeView(int firstLevel, int levelCount) {
    if (firstLevel < 0 || levelCount < 1 || firstLevel + levelCount > descriptor_.mipmapLevelCount)
        return Unexpected(Error{ErrorCode::indexOutOfRange, "texture view levels out of range for " + descriptor_.label});
    TextureDescriptor d = descriptor_;
    d.mipmapLevelCount = levelCount;
    auto view = std::make_shared<VulkanTexture>(core_, d);
    view->state_ = state_;
    view->baseLevel_ = baseLevel_ + firstLevel;
    auto made = view->makeViews();
    if (!made) return Unexpected(made.error());
    return std::shared_ptr<Texture>(view);
}

Result<void> VulkanTexture::checkRegion(const Region& region, int level) const {
    if (descriptor_.storageMode == StorageMode::memoryless || descriptor_.sampleCount > 1)
        return Unexpected(Error{ErrorCode::invalidDescriptor, "texture " + descriptor_.label + " has no CPU-visible contents"});
    if (level < 0 || level >= descriptor_.mipmapLevelCount)
        return Unexpected(Error{ErrorCode::indexOutOfRange, "level out of range for " + descriptor_.label});
    const VkExtent3D e = levelExtent(level);
    if (region.x < 0 || region.y < 0 || region.z < 0 || region.width < 1 || region.height < 1 || region.depth < 1 ||
        static_cast<std::uint32_t>(region.x + region.width) > e.width ||
        static_cast<std::uint32_t>(region.y + region.height) > e.height ||
        static_cast<std::uint32_t>(region.z + region.depth) > e.depth)
        return Unexpected(Error{ErrorCode::indexOutOfRange, "region outside texture " + descriptor_.label});
    return {};
}

namespace {

VkBufferImageCopy regionCopy(const VulkanTexture& texture, const Region& region, int level, VkImageAspectFlags aspect) {
    VkBufferImageCopy copy{};
    copy.imageSubresource = {aspect, static_cast<std::uint32_t>(texture.baseLevel() + level), 0, 1};
    copy.imageOffset = {region.x, region.y, region.z};
    copy.imageExtent = {static_cast<std::uint32_t>(region.width), static_cast<std::uint32_t>(region.height),
                        static_cast<std::uint32_t>(region.depth)};
    return copy;
}

}  // namespace

Result<void> VulkanTexture::getBytes(void* out, std::size_t bytesPerRow, Region region, int level) {
    if (auto ok = checkRegion(region, level); !ok) return ok;
    const std::size_t row = bytesPerPixel(descriptor_.pixelFormat) * static_cast<std::size_t>(region.width);
    if (bytesPerRow < row) return Unexpected(Error{ErrorCode::invalidDescriptor, "bytesPerRow too small"});
    const std::size_t rows = static_cast<std::size_t>(region.height) * static_cast<std::size_t>(region.depth);
    VulkanBuffer staging(core_, "read-back");
    if (auto made = staging.create(row * rows, VK_BUFFER_USAGE_TRANSFER_DST_BIT); !made) return made;
    auto done = core_->submitNow([&](VkCommandBuffer cmd) {
        BarrierBatch batch;
        batch.add(*this, level, 1, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, false);
        batch.flush(cmd);
        VkBufferImageCopy copy = regionCopy(*this, region, level, state_->aspect);
        vkCmdCopyImageToBuffer(cmd, state_->image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, staging.handle(), 1, &copy);
        BarrierBatch().flush(cmd);
    });
    if (!done) return done;
    auto* dst = static_cast<unsigned char*>(out);
    const auto* src = static_cast<const unsigned char*>(staging.contents());
    for (std::size_t r = 0; r < rows; ++r) std::memcpy(dst + r * bytesPerRow, src + r * row, row);
    return {};
}

Result<void> VulkanTexture::replaceRegion(Region region, int level, const void* bytes, std::size_t bytesPerRow) {
    if (auto ok = checkRegion(region, level); !ok) return ok;
    const std::size_t row = bytesPerPixel(descriptor_.pixelFormat) * static_cast<std::size_t>(region.width);
    if (bytesPerRow < row) return Unexpected(Error{ErrorCode::invalidDescriptor, "bytesPerRow too small"});
    const std::size_t rows = static_cast<std::size_t>(region.height) * static_cast<std::size_t>(region.depth);
    VulkanBuffer staging(core_, "upload");
    if (auto made = staging.create(row * rows, VK_BUFFER_USAGE_TRANSFER_SRC_BIT); !made) return made;
    auto* dst = static_cast<unsigned char*>(staging.contents());
    const auto* src = static_cast<const unsigned char*>(bytes);
    for (std::size_t r = 0; r < rows; ++r) std::memcpy(dst + r * row, src + r * bytesPerRow, row);
    const VkExtent3D e = levelExtent(level);
    const bool whole = region.x == 0 && region.y == 0 && region.z == 0 &&
                       static_cast<std::uint32_t>(region.width) == e.width &&
                       static_cast<std::uint32_t>(region.height) == e.height &&
                       static_cast<std::uint32_t>(region.depth) == e.depth;
    return core_->submitNow([&](VkCommandBuffer cmd) {
        BarrierBatch batch;
        batch.add(*this, level, 1, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, whole);
        batch.flush(cmd);
        VkBufferImageCopy copy = regionCopy(*this, region, level, state_->aspect);
        vkCmdCopyBufferToImage(cmd, staging.handle(), state_->image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1, &copy);
    });
}

void BarrierBatch::add(VulkanTexture& texture, int first, int count, VkImageLayout layout, bool discard) {
    ImageState& s = texture.state();
    for (int i = 0; i < count; ++i) {
        const auto level = static_cast<std::size_t>(texture.baseLevel() + first + i);
        if (level >= s.layouts.size() || s.layouts[level] == layout) continue;
        VkImageMemoryBarrier2 b{VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER_2};
        b.srcStageMask = VK_PIPELINE_STAGE_2_ALL_COMMANDS_BIT;
        b.srcAccessMask = VK_ACCESS_2_MEMORY_WRITE_BIT;
        b.dstStageMask = VK_PIPELINE_STAGE_2_ALL_COMMANDS_BIT;
        b.dstAccessMask = VK_ACCESS_2_MEMORY_READ_BIT | VK_ACCESS_2_MEMORY_WRITE_BIT;
        b.oldLayout = discard ? VK_IMAGE_LAYOUT_UNDEFINED : s.layouts[level];
        b.newLayout = layout;
        b.srcQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
        b.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
        b.image = s.image;
        b.subresourceRange = {s.aspect, static_cast<std::uint32_t>(level), 1, 0, 1};
        images_.push_back(b);
        s.layouts[level] = layout;
    }
}

void BarrierBatch::flush(VkCommandBuffer cmd) {
    VkMemoryBarrier2 memory{VK_STRUCTURE_TYPE_MEMORY_BARRIER_2};
    memory.srcStageMask = VK_PIPELINE_STAGE_2_ALL_COMMANDS_BIT;
    memory.srcAccessMask = VK_ACCESS_2_MEMORY_WRITE_BIT;
    memory.dstStageMask = VK_PIPELINE_STAGE_2_ALL_COMMANDS_BIT | VK_PIPELINE_STAGE_2_HOST_BIT;
    memory.dstAccessMask = VK_ACCESS_2_MEMORY_READ_BIT | VK_ACCESS_2_MEMORY_WRITE_BIT | VK_ACCESS_2_HOST_READ_BIT;
    VkDependencyInfo dep{VK_STRUCTURE_TYPE_DEPENDENCY_INFO};
    dep.memoryBarrierCount = 1;
    dep.pMemoryBarriers = &memory;
    dep.imageMemoryBarrierCount = static_cast<std::uint32_t>(images_.size());
    dep.pImageMemoryBarriers = images_.data();
    vkCmdPipelineBarrier2(cmd, &dep);
    images_.clear();
}

}  // namespace vk

// ---- Samplers, depth states, functions, libraries, pipelines --------------------------------------

namespace {

// The workgroup size a compute module declares (LocalSize or LocalSizeId of constants).
Size3 localSizeOf(const std::vector<std::uint32_t>& words) {
    std::map<std::uint32_t, std::uint32_t> constants;
    std::array<std::uint32_t, 3> ids{};
    bool byId = false;
    Size3 size;
    for (std::size_t i = 5; i < words.size();) {
        const std::uint32_t count = words[i] >> 16, op = words[i] & 0xffff;
        if (count == 0 || i + count > words.size()) break;
        if (op == 16 && count >= 6 && words[i + 2] == 17) {  // OpExecutionMode ... LocalSize x y z
            size = {words[i + 3], words[i + 4], words[i + 5]};
        } else if (op == 331 && count >= 6 && words[i + 2] == 38) {  // OpExecutionModeId ... LocalSizeId
            ids = {words[i + 3], words[i + 4], words[i + 5]};
            byId = true;
        } else if (op == 43 && count >= 4) {  // OpConstant type id value
            constants[words[i + 2]] = words[i + 3];
        }
        i += count;
    }
    if (byId) size = {constants[ids[0]], constants[ids[1]], constants[ids[2]]};
    return Size3{std::max(size.width, 1u), std::max(size.height, 1u), std::max(size.depth, 1u)};
}

VkBlendFactor toVk(BlendFactor f) {
    switch (f) {
        case BlendFactor::zero: return VK_BLEND_FACTOR_ZERO;
        case BlendFactor::one: return VK_BLEND_FACTOR_ONE;
        case BlendFactor::sourceColor: return VK_BLEND_FACTOR_SRC_COLOR;
        case BlendFactor::oneMinusSourceColor: return VK_BLEND_FACTOR_ONE_MINUS_SRC_COLOR;
        case BlendFactor::sourceAlpha: return VK_BLEND_FACTOR_SRC_ALPHA;
        case BlendFactor::oneMinusSourceAlpha: return VK_BLEND_FACTOR_ONE_MINUS_SRC_ALPHA;
        case BlendFactor::destinationColor: return VK_BLEND_FACTOR_DST_COLOR;
        case BlendFactor::oneMinusDestinationColor: return VK_BLEND_FACTOR_ONE_MINUS_DST_COLOR;
        case BlendFactor::destinationAlpha: return VK_BLEND_FACTOR_DST_ALPHA;
        case BlendFactor::oneMinusDestinationAlpha: return VK_BLEND_FACTOR_ONE_MINUS_DST_ALPHA;
        case BlendFactor::blendColor: return VK_BLEND_FACTOR_CONSTANT_COLOR;
        case BlendFactor::oneMinusBlendColor: return VK_BLEND_FACTOR_ONE_MINUS_CONSTANT_COLOR;
        case BlendFactor::blendAlpha: return VK_BLEND_FACTOR_CONSTANT_ALPHA;
        case BlendFactor::oneMinusBlendAlpha: return VK_BLEND_FACTOR_ONE_MINUS_CONSTANT_ALPHA;
    }
    return VK_BLEND_FACTOR_ONE;
}

VkBlendOp toVk(BlendOperation op) {
    switch (op) {
        case BlendOperation::add: return VK_BLEND_OP_ADD;
        case BlendOperation::subtract: return VK_BLEND_OP_SUBTRACT;
        case BlendOperation::reverseSubtract: return VK_BLEND_OP_REVERSE_SUBTRACT;
        case BlendOperation::min: return VK_BLEND_OP_MIN;
        case BlendOperation::max: return VK_BLEND_OP_MAX;
    }
    return VK_BLEND_OP_ADD;
}

VkSamplerAddressMode toVk(SamplerAddressMode m) {
    switch (m) {
        case SamplerAddressMode::clampToEdge: return VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE;
        case SamplerAddressMode::repeat: return VK_SAMPLER_ADDRESS_MODE_REPEAT;
        case SamplerAddressMode::mirrorRepeat: return VK_SAMPLER_ADDRESS_MODE_MIRRORED_REPEAT;
    }
    return VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE;
}

VkFilter toVk(SamplerMinMagFilter f) { return f == SamplerMinMagFilter::linear ? VK_FILTER_LINEAR : VK_FILTER_NEAREST; }

shaderc_shader_kind shaderKind(FunctionStage stage) {
    switch (stage) {
        case FunctionStage::vertex: return shaderc_vertex_shader;
        case FunctionStage::fragment: return shaderc_fragment_shader;
        case FunctionStage::kernel: return shaderc_compute_shader;
    }
    return shaderc_vertex_shader;
}

std::string trimmed(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    return text;
}

class VulkanDevice final : public Device {
public:
    explicit VulkanDevice(std::shared_ptr<Core> core)
        : core_(std::move(core)), inFlight_(std::make_shared<InFlightList>()), compiler_(shaderc_compiler_initialize()) {}
    ~VulkanDevice() override {
        drainInFlight(*inFlight_);
        core_->freeSlots.clear();  // their arena blocks refer to the core
        shaderc_compiler_release(compiler_);
    }

    std::string name() const override { return core_->properties.deviceName; }
    Core& core() { return *core_; }
    const std::shared_ptr<Core>& corePointer() const { return core_; }
    const std::shared_ptr<InFlightList>& inFlight() const { return inFlight_; }

    std::shared_ptr<CommandQueue> makeCommandQueue(std::string label) override {
        return makeQueue(core_, inFlight_, std::move(label));
    }

    Result<std::shared_ptr<Buffer>> makeBuffer(std::size_t length, std::string label) override {
        auto buffer = std::make_shared<VulkanBuffer>(core_, std::move(label));
        auto made = buffer->create(length == 0 ? 16 : length,
                                   VK_BUFFER_USAGE_STORAGE_BUFFER_BIT | VK_BUFFER_USAGE_INDEX_BUFFER_BIT |
                                       VK_BUFFER_USAGE_TRANSFER_SRC_BIT | VK_BUFFER_USAGE_TRANSFER_DST_BIT);
        if (!made) return Unexpected(made.error());
        return std::shared_ptr<Buffer>(buffer);
    }

    Result<std::shared_ptr<Texture>> makeTexture(const TextureDescriptor& descriptor) override {
        auto texture = std::make_shared<VulkanTexture>(core_, descriptor);
        auto made = texture->create();
        if (!made) return Unexpected(made.error());
        return std::shared_ptr<Texture>(texture);
    }

    Result<std::shared_ptr<SamplerState>> makeSamplerState(const SamplerDescriptor& d) override {
        auto sampler = std::make_shared<VulkanSampler>(core_, d.label);
        VkSamplerCreateInfo info{VK_STRUCTURE_TYPE_SAMPLER_CREATE_INFO};
        info.magFilter = toVk(d.magFilter);
        info.minFilter = toVk(d.minFilter);
        info.mipmapMode = d.mipFilter == SamplerMipFilter::linear ? VK_SAMPLER_MIPMAP_MODE_LINEAR
                                                                  : VK_SAMPLER_MIPMAP_MODE_NEAREST;
        info.addressModeU = toVk(d.sAddressMode);
        info.addressModeV = toVk(d.tAddressMode);
        info.addressModeW = toVk(d.rAddressMode);
        info.maxLod = d.mipFilter == SamplerMipFilter::notMipmapped ? 0.0f : VK_LOD_CLAMP_NONE;
        if (VkResult r = vkCreateSampler(core_->device, &info, nullptr, &sampler->sampler); r != VK_SUCCESS)
            return Unexpected(vkError(ErrorCode::outOfMemory, "vkCreateSampler", r));
        return std::shared_ptr<SamplerState>(sampler);
    }

    Result<std::shared_ptr<DepthStencilState>> makeDepthStencilState(const DepthStencilDescriptor& d) override {
        return std::shared_ptr<DepthStencilState>(std::make_shared<VulkanDepthState>(d));
    }

    Result<std::shared_ptr<Library>> makeLibrary(std::string_view source) override {
        auto library = std::make_shared<VulkanLibrary>();
        shaderc_compile_options_t options = shaderc_compile_options_initialize();
        shaderc_compile_options_set_source_language(options, shaderc_source_language_glsl);
        shaderc_compile_options_set_forced_version_profile(options, 460, shaderc_profile_none);
        shaderc_compile_options_set_target_env(options, shaderc_target_env_vulkan, shaderc_env_version_vulkan_1_3);
        shaderc_compile_options_set_optimization_level(options, shaderc_optimization_level_performance);
        std::optional<Error> failure;
        for (const EntryPoint& entry : findEntryPoints(source)) {
            const std::string text = entryPointSource(source, entry);
            shaderc_compilation_result_t result = shaderc_compile_into_spv(
                compiler_, text.data(), text.size(), shaderKind(entry.stage), "source", "main", options);
            if (shaderc_result_get_compilation_status(result) != shaderc_compilation_status_success) {
                failure = Error{ErrorCode::compileFailed, trimmed(shaderc_result_get_error_message(result))};
                shaderc_result_release(result);
                break;
            }
            const auto* bytes = reinterpret_cast<const std::uint32_t*>(shaderc_result_get_bytes(result));
            std::vector<std::uint32_t> words(bytes, bytes + shaderc_result_get_length(result) / 4);
            shaderc_result_release(result);
            auto function = std::make_shared<VulkanFunction>(core_, entry.name, entry.stage, std::move(words));
            VkShaderModuleCreateInfo info{VK_STRUCTURE_TYPE_SHADER_MODULE_CREATE_INFO};
            info.codeSize = function->spirv().size() * 4;
            info.pCode = function->spirv().data();
            if (VkResult r = vkCreateShaderModule(core_->device, &info, nullptr, &function->module); r != VK_SUCCESS) {
                failure = vkError(ErrorCode::compileFailed, "vkCreateShaderModule (" + entry.name + ")", r);
                break;
            }
            library->functions.push_back(std::move(function));
        }
        shaderc_compile_options_release(options);
        if (failure) return Unexpected(*failure);
        return std::shared_ptr<Library>(library);
    }

    Result<std::shared_ptr<RenderPipelineState>> makeRenderPipelineState(const RenderPipelineDescriptor& d) override {
        auto fail = [&](ErrorCode code, const std::string& why) {
            return Unexpected(Error{code, "pipeline " + d.label + ": " + why});
        };
        auto vertex = std::dynamic_pointer_cast<VulkanFunction>(d.vertexFunction);
        auto fragment = std::dynamic_pointer_cast<VulkanFunction>(d.fragmentFunction);
        if (!vertex || vertex->stage() != FunctionStage::vertex) return fail(ErrorCode::invalidDescriptor, "no vertex function");
        if (d.fragmentFunction && (!fragment || fragment->stage() != FunctionStage::fragment))
            return fail(ErrorCode::invalidDescriptor, "the fragment function is not a fragment entry point");
        if (d.rasterSampleCount != 1 && d.rasterSampleCount != 4) return fail(ErrorCode::invalidDescriptor, "sample count must be 1 or 4");
        if (d.colorAttachments.size() > static_cast<std::size_t>(kMaxColorAttachments))
            return fail(ErrorCode::invalidDescriptor, "too many colour attachments");
        if (d.depthAttachmentPixelFormat != PixelFormat::invalid && !isDepthFormat(d.depthAttachmentPixelFormat))
            return fail(ErrorCode::invalidDescriptor, "the depth attachment format is not a depth format");

        VkPipelineShaderStageCreateInfo stages[2]{};
        std::uint32_t stageCount = 0;
        for (auto* f : {vertex.get(), fragment.get()}) {
            if (!f) continue;
            VkPipelineShaderStageCreateInfo& s = stages[stageCount++];
            s.sType = VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO;
            s.stage = f->stage() == FunctionStage::vertex ? VK_SHADER_STAGE_VERTEX_BIT : VK_SHADER_STAGE_FRAGMENT_BIT;
            s.module = f->module;
            s.pName = "main";
        }
        std::vector<VkFormat> formats;
        std::vector<VkPipelineColorBlendAttachmentState> blends;
        for (const auto& c : d.colorAttachments) {
            formats.push_back(toVkFormat(c.pixelFormat));
            VkPipelineColorBlendAttachmentState b{};
            b.blendEnable = c.blendingEnabled ? VK_TRUE : VK_FALSE;
            b.srcColorBlendFactor = toVk(c.sourceRGBBlendFactor);
            b.dstColorBlendFactor = toVk(c.destinationRGBBlendFactor);
            b.colorBlendOp = toVk(c.rgbBlendOperation);
            b.srcAlphaBlendFactor = toVk(c.sourceAlphaBlendFactor);
            b.dstAlphaBlendFactor = toVk(c.destinationAlphaBlendFactor);
            b.alphaBlendOp = toVk(c.alphaBlendOperation);
            b.colorWriteMask = c.writeMask & 15u;
            blends.push_back(b);
        }
        VkPipelineRenderingCreateInfo rendering{VK_STRUCTURE_TYPE_PIPELINE_RENDERING_CREATE_INFO};
        rendering.colorAttachmentCount = static_cast<std::uint32_t>(formats.size());
        rendering.pColorAttachmentFormats = formats.data();
        rendering.depthAttachmentFormat = toVkFormat(d.depthAttachmentPixelFormat);

        VkPipelineVertexInputStateCreateInfo vertexInput{VK_STRUCTURE_TYPE_PIPELINE_VERTEX_INPUT_STATE_CREATE_INFO};
        VkPipelineInputAssemblyStateCreateInfo assembly{VK_STRUCTURE_TYPE_PIPELINE_INPUT_ASSEMBLY_STATE_CREATE_INFO};
        assembly.topology = VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST;
        VkPipelineViewportStateCreateInfo viewport{VK_STRUCTURE_TYPE_PIPELINE_VIEWPORT_STATE_CREATE_INFO};
        viewport.viewportCount = 1;
        viewport.scissorCount = 1;
        VkPipelineRasterizationStateCreateInfo raster{VK_STRUCTURE_TYPE_PIPELINE_RASTERIZATION_STATE_CREATE_INFO};
        raster.polygonMode = VK_POLYGON_MODE_FILL;
        raster.lineWidth = 1.0f;
        VkPipelineMultisampleStateCreateInfo multisample{VK_STRUCTURE_TYPE_PIPELINE_MULTISAMPLE_STATE_CREATE_INFO};
        multisample.rasterizationSamples = static_cast<VkSampleCountFlagBits>(d.rasterSampleCount);
        multisample.alphaToCoverageEnable = d.alphaToCoverageEnabled ? VK_TRUE : VK_FALSE;
        VkPipelineDepthStencilStateCreateInfo depth{VK_STRUCTURE_TYPE_PIPELINE_DEPTH_STENCIL_STATE_CREATE_INFO};
        depth.depthCompareOp = VK_COMPARE_OP_ALWAYS;
        VkPipelineColorBlendStateCreateInfo blend{VK_STRUCTURE_TYPE_PIPELINE_COLOR_BLEND_STATE_CREATE_INFO};
        blend.attachmentCount = static_cast<std::uint32_t>(blends.size());
        blend.pAttachments = blends.data();
        const VkDynamicState dynamics[] = {
            VK_DYNAMIC_STATE_VIEWPORT,          VK_DYNAMIC_STATE_SCISSOR,           VK_DYNAMIC_STATE_DEPTH_BIAS,
            VK_DYNAMIC_STATE_BLEND_CONSTANTS,   VK_DYNAMIC_STATE_CULL_MODE,         VK_DYNAMIC_STATE_FRONT_FACE,
            VK_DYNAMIC_STATE_PRIMITIVE_TOPOLOGY, VK_DYNAMIC_STATE_DEPTH_TEST_ENABLE, VK_DYNAMIC_STATE_DEPTH_WRITE_ENABLE,
            VK_DYNAMIC_STATE_DEPTH_COMPARE_OP,  VK_DYNAMIC_STATE_DEPTH_BIAS_ENABLE,
        };
        VkPipelineDynamicStateCreateInfo dynamic{VK_STRUCTURE_TYPE_PIPELINE_DYNAMIC_STATE_CREATE_INFO};
        dynamic.dynamicStateCount = static_cast<std::uint32_t>(std::size(dynamics));
        dynamic.pDynamicStates = dynamics;

        VkGraphicsPipelineCreateInfo info{VK_STRUCTURE_TYPE_GRAPHICS_PIPELINE_CREATE_INFO};
        info.pNext = &rendering;
        info.stageCount = stageCount;
        info.pStages = stages;
        info.pVertexInputState = &vertexInput;
        info.pInputAssemblyState = &assembly;
        info.pViewportState = &viewport;
        info.pRasterizationState = &raster;
        info.pMultisampleState = &multisample;
        info.pDepthStencilState = &depth;
        info.pColorBlendState = &blend;
        info.pDynamicState = &dynamic;
        info.layout = core_->renderLayout;
        auto pipeline = std::make_shared<VulkanRenderPipeline>(core_, d.label);
        if (VkResult r = vkCreateGraphicsPipelines(core_->device, VK_NULL_HANDLE, 1, &info, nullptr, &pipeline->pipeline);
            r != VK_SUCCESS)
            return Unexpected(vkError(ErrorCode::pipelineFailed, "vkCreateGraphicsPipelines (" + d.label + ")", r));
        core_->name(VK_OBJECT_TYPE_PIPELINE, reinterpret_cast<std::uint64_t>(pipeline->pipeline), d.label);
        return std::shared_ptr<RenderPipelineState>(pipeline);
    }

    Result<std::shared_ptr<ComputePipelineState>> makeComputePipelineState(const std::shared_ptr<Function>& kernel) override {
        auto function = std::dynamic_pointer_cast<VulkanFunction>(kernel);
        if (!function || function->stage() != FunctionStage::kernel)
            return Unexpected(Error{ErrorCode::invalidDescriptor, "compute pipeline: not a kernel function"});
        VkComputePipelineCreateInfo info{VK_STRUCTURE_TYPE_COMPUTE_PIPELINE_CREATE_INFO};
        info.stage.sType = VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO;
        info.stage.stage = VK_SHADER_STAGE_COMPUTE_BIT;
        info.stage.module = function->module;
        info.stage.pName = "main";
        info.layout = core_->computeLayout;
        auto pipeline = std::make_shared<VulkanComputePipeline>(core_, function->name());
        pipeline->localSize = localSizeOf(function->spirv());
        if (VkResult r = vkCreateComputePipelines(core_->device, VK_NULL_HANDLE, 1, &info, nullptr, &pipeline->pipeline);
            r != VK_SUCCESS)
            return Unexpected(vkError(ErrorCode::pipelineFailed, "vkCreateComputePipelines (" + function->name() + ")", r));
        return std::shared_ptr<ComputePipelineState>(pipeline);
    }

    void poll() override { pollInFlight(*inFlight_); }

private:
    std::shared_ptr<Core> core_;
    std::shared_ptr<InFlightList> inFlight_;
    shaderc_compiler_t compiler_;
};

// ---- Device creation -----------------------------------------------------------------------------

bool hasExtension(const std::vector<VkExtensionProperties>& list, const char* name) {
    return std::any_of(list.begin(), list.end(),
                       [&](const VkExtensionProperties& e) { return std::strcmp(e.extensionName, name) == 0; });
}

Result<void> makeLayouts(Core& core) {
    auto makeSetLayout = [&](const auto& ranges, VkDescriptorSetLayout& out) {
        std::vector<VkDescriptorSetLayoutBinding> bindings;
        for (const SlotRange& r : ranges) {
            for (int i = 0; i < r.count; ++i) {
                VkDescriptorSetLayoutBinding b{};
                b.binding = r.firstBinding + static_cast<std::uint32_t>(i);
                b.descriptorCount = 1;
                b.stageFlags = r.stage == SlotStage::vertex     ? VK_SHADER_STAGE_VERTEX_BIT
                               : r.stage == SlotStage::fragment ? VK_SHADER_STAGE_FRAGMENT_BIT
                                                                : VK_SHADER_STAGE_COMPUTE_BIT;
                b.descriptorType = r.kind == SlotKind::buffer    ? VK_DESCRIPTOR_TYPE_STORAGE_BUFFER
                                   : r.kind == SlotKind::sampler ? VK_DESCRIPTOR_TYPE_SAMPLER
                                   : r.stage == SlotStage::kernel ? VK_DESCRIPTOR_TYPE_STORAGE_IMAGE
                                                                  : VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE;
                bindings.push_back(b);
            }
        }
        VkDescriptorSetLayoutCreateInfo info{VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_CREATE_INFO};
        info.flags = VK_DESCRIPTOR_SET_LAYOUT_CREATE_PUSH_DESCRIPTOR_BIT_KHR;
        info.bindingCount = static_cast<std::uint32_t>(bindings.size());
        info.pBindings = bindings.data();
        return vkCreateDescriptorSetLayout(core.device, &info, nullptr, &out);
    };
    if (VkResult r = makeSetLayout(kRenderSlots, core.renderSetLayout); r != VK_SUCCESS)
        return Unexpected(vkError(ErrorCode::deviceUnavailable, "vkCreateDescriptorSetLayout", r));
    if (VkResult r = makeSetLayout(kComputeSlots, core.computeSetLayout); r != VK_SUCCESS)
        return Unexpected(vkError(ErrorCode::deviceUnavailable, "vkCreateDescriptorSetLayout", r));
    VkPipelineLayoutCreateInfo info{VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO};
    info.setLayoutCount = 1;
    info.pSetLayouts = &core.renderSetLayout;
    if (VkResult r = vkCreatePipelineLayout(core.device, &info, nullptr, &core.renderLayout); r != VK_SUCCESS)
        return Unexpected(vkError(ErrorCode::deviceUnavailable, "vkCreatePipelineLayout", r));
    VkPushConstantRange grid{VK_SHADER_STAGE_COMPUTE_BIT, 0, kKernelPushConstantBytes};
    info.pSetLayouts = &core.computeSetLayout;
    info.pushConstantRangeCount = 1;
    info.pPushConstantRanges = &grid;
    if (VkResult r = vkCreatePipelineLayout(core.device, &info, nullptr, &core.computeLayout); r != VK_SUCCESS)
        return Unexpected(vkError(ErrorCode::deviceUnavailable, "vkCreatePipelineLayout", r));
    VkCommandPoolCreateInfo pool{VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO};
    pool.flags = VK_COMMAND_POOL_CREATE_TRANSIENT_BIT;
    pool.queueFamilyIndex = core.queueFamily;
    if (VkResult r = vkCreateCommandPool(core.device, &pool, nullptr, &core.oneShotPool); r != VK_SUCCESS)
        return Unexpected(vkError(ErrorCode::deviceUnavailable, "vkCreateCommandPool", r));
    return {};
}

int deviceRank(VkPhysicalDeviceType type) {
    switch (type) {
        case VK_PHYSICAL_DEVICE_TYPE_DISCRETE_GPU: return 4;
        case VK_PHYSICAL_DEVICE_TYPE_INTEGRATED_GPU: return 3;
        case VK_PHYSICAL_DEVICE_TYPE_VIRTUAL_GPU: return 2;
        case VK_PHYSICAL_DEVICE_TYPE_CPU: return 1;
        default: return 0;
    }
}

}  // namespace

Result<std::shared_ptr<Device>> makeVulkanDevice(const VulkanDeviceOptions& options) {
    auto core = std::make_shared<Core>();
    std::uint32_t count = 0;
    vkEnumerateInstanceExtensionProperties(nullptr, &count, nullptr);
    std::vector<VkExtensionProperties> instanceExtensions(count);
    vkEnumerateInstanceExtensionProperties(nullptr, &count, instanceExtensions.data());
    const bool validation = options.validation && validationLayerAvailable();
    const bool debugUtils = hasExtension(instanceExtensions, VK_EXT_DEBUG_UTILS_EXTENSION_NAME) || validation;

    VkApplicationInfo app{VK_STRUCTURE_TYPE_APPLICATION_INFO};
    app.pApplicationName = "Quillmere";
    app.pEngineName = "Quillmere";
    app.apiVersion = VK_API_VERSION_1_3;
    std::vector<const char*> extensions;
    if (debugUtils) extensions.push_back(VK_EXT_DEBUG_UTILS_EXTENSION_NAME);
    // Window surfaces are optional: a headless system renders offscreen only.
    core->surfaces = options.presentation && hasExtension(instanceExtensions, VK_KHR_SURFACE_EXTENSION_NAME) &&
                     hasExtension(instanceExtensions, "VK_KHR_xcb_surface");
    if (core->surfaces) {
        extensions.push_back(VK_KHR_SURFACE_EXTENSION_NAME);
        extensions.push_back("VK_KHR_xcb_surface");
    }
    std::vector<const char*> layers;
    if (validation) layers.push_back(kValidationLayer);
    const VkValidationFeatureEnableEXT enables[] = {VK_VALIDATION_FEATURE_ENABLE_SYNCHRONIZATION_VALIDATION_EXT};
    VkValidationFeaturesEXT features{VK_STRUCTURE_TYPE_VALIDATION_FEATURES_EXT};
    features.enabledValidationFeatureCount = 1;
    features.pEnabledValidationFeatures = enables;
    VkDebugUtilsMessengerCreateInfoEXT messenger{VK_STRUCTURE_TYPE_DEBUG_UTILS_MESSENGER_CREATE_INFO_EXT};
    messenger.messageSeverity = VK_DEBUG_UTILS_MESSAGE_SEVERITY_WARNING_BIT_EXT | VK_DEBUG_UTILS_MESSAGE_SEVERITY_ERROR_BIT_EXT;
    messenger.messageType = VK_DEBUG_UTILS_MESSAGE_TYPE_VALIDATION_BIT_EXT;
    messenger.pfnUserCallback = onDebugMessage;
    features.pNext = &messenger;
    VkInstanceCreateInfo instanceInfo{VK_STRUCTURE_TYPE_INSTANCE_CREATE_INFO};
    instanceInfo.pNext = validation ? &features : nullptr;
    instanceInfo.pApplicationInfo = &app;
    instanceInfo.enabledExtensionCount = static_cast<std::uint32_t>(extensions.size());
    instanceInfo.ppEnabledExtensionNames = extensions.data();
    instanceInfo.enabledLayerCount = static_cast<std::uint32_t>(layers.size());
    instanceInfo.ppEnabledLayerNames = layers.data();
    if (VkResult r = vkCreateInstance(&instanceInfo, nullptr, &core->instance); r != VK_SUCCESS)
        return Unexpected(vkError(ErrorCode::deviceUnavailable, "vkCreateInstance", r));
    if (validation) {
        auto create = reinterpret_cast<PFN_vkCreateDebugUtilsMessengerEXT>(
            vkGetInstanceProcAddr(core->instance, "vkCreateDebugUtilsMessengerEXT"));
        messenger.pNext = nullptr;
        if (create) create(core->instance, &messenger, nullptr, &core->messenger);
    }

    vkEnumeratePhysicalDevices(core->instance, &count, nullptr);
    std::vector<VkPhysicalDevice> devices(count);
    vkEnumeratePhysicalDevices(core->instance, &count, devices.data());
    int bestRank = -1;
    std::string reasons;
    for (VkPhysicalDevice candidate : devices) {
        VkPhysicalDeviceProperties props;
        vkGetPhysicalDeviceProperties(candidate, &props);
        std::uint32_t n = 0;
        vkEnumerateDeviceExtensionProperties(candidate, nullptr, &n, nullptr);
        std::vector<VkExtensionProperties> exts(n);
        vkEnumerateDeviceExtensionProperties(candidate, nullptr, &n, exts.data());
        VkPhysicalDeviceVulkan13Features f13{VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_VULKAN_1_3_FEATURES};
        VkPhysicalDeviceFeatures2 f2{VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_FEATURES_2};
        f2.pNext = &f13;
        vkGetPhysicalDeviceFeatures2(candidate, &f2);
        vkGetPhysicalDeviceQueueFamilyProperties(candidate, &n, nullptr);
        std::vector<VkQueueFamilyProperties> families(n);
        vkGetPhysicalDeviceQueueFamilyProperties(candidate, &n, families.data());
        std::optional<std::uint32_t> family;
        for (std::uint32_t i = 0; i < n && !family; ++i)
            if ((families[i].queueFlags & VK_QUEUE_GRAPHICS_BIT) && (families[i].queueFlags & VK_QUEUE_COMPUTE_BIT) &&
                families[i].timestampValidBits > 0)
                family = i;
        std::string missing;
        if (props.apiVersion < VK_API_VERSION_1_3) missing = "Vulkan 1.3";
        else if (!hasExtension(exts, VK_KHR_PUSH_DESCRIPTOR_EXTENSION_NAME)) missing = "push descriptors";
        else if (!f13.dynamicRendering || !f13.synchronization2 || !f13.maintenance4) missing = "Vulkan 1.3 features";
        else if (!family) missing = "a graphics queue with timestamps";
        if (!missing.empty()) {
            reasons += std::string(reasons.empty() ? "" : "; ") + props.deviceName + " lacks " + missing;
            continue;
        }
        if (deviceRank(props.deviceType) > bestRank) {
            bestRank = deviceRank(props.deviceType);
            core->physicalDevice = candidate;
            core->properties = props;
            core->queueFamily = *family;
            core->swapchains = core->surfaces && hasExtension(exts, VK_KHR_SWAPCHAIN_EXTENSION_NAME);
        }
    }
    if (!core->physicalDevice)
        return Unexpected(unavailable(devices.empty() ? "no Vulkan device" : "no usable Vulkan device: " + reasons));
    vkGetPhysicalDeviceMemoryProperties(core->physicalDevice, &core->memory);

    VkPhysicalDeviceFeatures supported;
    vkGetPhysicalDeviceFeatures(core->physicalDevice, &supported);
    VkPhysicalDeviceVulkan13Features f13{VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_VULKAN_1_3_FEATURES};
    f13.dynamicRendering = VK_TRUE;
    f13.synchronization2 = VK_TRUE;
    f13.maintenance4 = VK_TRUE;
    VkPhysicalDeviceFeatures2 f2{VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_FEATURES_2};
    f2.pNext = &f13;
    f2.features.shaderStorageImageExtendedFormats = supported.shaderStorageImageExtendedFormats;
    f2.features.shaderStorageImageWriteWithoutFormat = supported.shaderStorageImageWriteWithoutFormat;
    f2.features.shaderStorageImageReadWithoutFormat = supported.shaderStorageImageReadWithoutFormat;
    f2.features.depthBiasClamp = supported.depthBiasClamp;
    const float priority = 1.0f;
    VkDeviceQueueCreateInfo queueInfo{VK_STRUCTURE_TYPE_DEVICE_QUEUE_CREATE_INFO};
    queueInfo.queueFamilyIndex = core->queueFamily;
    queueInfo.queueCount = 1;
    queueInfo.pQueuePriorities = &priority;
    std::vector<const char*> deviceExtensions = {VK_KHR_PUSH_DESCRIPTOR_EXTENSION_NAME};
    if (core->swapchains) deviceExtensions.push_back(VK_KHR_SWAPCHAIN_EXTENSION_NAME);
    VkDeviceCreateInfo deviceInfo{VK_STRUCTURE_TYPE_DEVICE_CREATE_INFO};
    deviceInfo.pNext = &f2;
    deviceInfo.queueCreateInfoCount = 1;
    deviceInfo.pQueueCreateInfos = &queueInfo;
    deviceInfo.enabledExtensionCount = static_cast<std::uint32_t>(deviceExtensions.size());
    deviceInfo.ppEnabledExtensionNames = deviceExtensions.data();
    if (VkResult r = vkCreateDevice(core->physicalDevice, &deviceInfo, nullptr, &core->device); r != VK_SUCCESS)
        return Unexpected(vkError(ErrorCode::deviceUnavailable, "vkCreateDevice", r));
    vkGetDeviceQueue(core->device, core->queueFamily, 0, &core->queue);
    core->pushDescriptorSet = reinterpret_cast<PFN_vkCmdPushDescriptorSetKHR>(
        vkGetDeviceProcAddr(core->device, "vkCmdPushDescriptorSetKHR"));
    if (debugUtils)
        core->setObjectName = reinterpret_cast<PFN_vkSetDebugUtilsObjectNameEXT>(
            vkGetInstanceProcAddr(core->instance, "vkSetDebugUtilsObjectNameEXT"));
    VkPhysicalDeviceSubgroupProperties subgroup{VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_SUBGROUP_PROPERTIES};
    VkPhysicalDeviceDriverProperties driver{VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_DRIVER_PROPERTIES};
    subgroup.pNext = &driver;
    VkPhysicalDeviceProperties2 props2{VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_PROPERTIES_2};
    props2.pNext = &subgroup;
    vkGetPhysicalDeviceProperties2(core->physicalDevice, &props2);
    core->subgroupSize = std::max(subgroup.subgroupSize, 1u);
    core->binnedTimestamps = driver.driverID == VK_DRIVER_ID_MESA_LLVMPIPE;
    if (!core->pushDescriptorSet) return Unexpected(unavailable("vkCmdPushDescriptorSetKHR is missing"));
    if (auto made = makeLayouts(*core); !made) return Unexpected(made.error());
    return std::shared_ptr<Device>(std::make_shared<VulkanDevice>(std::move(core)));
}

std::shared_ptr<vk::Core> vk::coreOf(Device& device) {
    auto* vulkan = dynamic_cast<VulkanDevice*>(&device);
    return vulkan ? vulkan->corePointer() : nullptr;
}

bool canPresentToWindows(Device& device) {
    auto core = vk::coreOf(device);
    return core && core->swapchains;
}

VulkanHandles vulkanHandles(Device& device) {
    auto* vulkan = dynamic_cast<VulkanDevice*>(&device);
    if (!vulkan) return {};
    Core& c = vulkan->core();
    return VulkanHandles{c.instance, c.physicalDevice, c.device, c.queue, c.queueFamily};
}

Result<std::shared_ptr<Texture>> wrapVulkanImage(Device& device, VkImage image, PixelFormat format, int width,
                                                 int height, VkImageLayout currentLayout, std::string label) {
    auto* vulkan = dynamic_cast<VulkanDevice*>(&device);
    if (!vulkan) return Unexpected(Error{ErrorCode::invalidDescriptor, "not a Vulkan device"});
    TextureDescriptor d;
    d.pixelFormat = format;
    d.width = width;
    d.height = height;
    d.usage = TextureUsage::renderTarget;
    d.label = std::move(label);
    auto texture = std::make_shared<VulkanTexture>(vulkan->corePointer(), d);
    if (auto made = texture->wrap(image, currentLayout); !made) return Unexpected(made.error());
    return std::shared_ptr<Texture>(texture);
}

}  // namespace quill::gpu
