// Buffers and textures of the Vulkan implementation, and the barriers that move textures between
// layouts.

#include <algorithm>
#include <cstring>
#include <utility>

#include "platform/gpu/Misuse.h"
#include "platform/gpu/vulkan/VulkanInternal.h"

namespace quill::gpu::vk {

// ---- Buffers
// -------------------------------------------------------------------------------------

VulkanBuffer::~VulkanBuffer() {
    // create can fail after vkCreateBuffer or after vkAllocateMemory, so each handle is checked
    // and released on its own. Freeing mapped memory unmaps it implicitly.
    if (buffer_) vkDestroyBuffer(core_->fixed().device, buffer_, nullptr);
    if (memory_) vkFreeMemory(core_->fixed().device, memory_, nullptr);
}

// Creates the buffer, allocates and binds its memory, and maps it for the buffer's whole life so
// the host can reach it through mapped_. Each failing step returns early and leaves the handles
// made so far to the destructor.
Result<void> VulkanBuffer::create(std::size_t length, VkBufferUsageFlags usage) {
    length_ = length;
    VkBufferCreateInfo info{VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO};
    info.size = length;
    info.usage = usage;
    info.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
    if (VkResult r = vkCreateBuffer(core_->fixed().device, &info, nullptr, &buffer_);
        r != VK_SUCCESS)
        return Unexpected(vkError(ErrorCode::outOfMemory, "vkCreateBuffer (" + label_ + ")", r));
    VkMemoryRequirements req;
    vkGetBufferMemoryRequirements(core_->fixed().device, buffer_, &req);
    // memoryType receives a first set that adds DEVICE_LOCAL to the host-visible coherent bits,
    // and the host bits alone as the third argument. An empty result means no memory type fits.
    const VkMemoryPropertyFlags host =
        VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT;
    auto type =
        core_->memoryType(req.memoryTypeBits, host | VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT, host);
    if (!type)
        return Unexpected(
            Error{ErrorCode::unsupported, "no host-visible memory for buffer " + label_});
    VkMemoryAllocateInfo alloc{VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO};
    // The allocation uses the driver's required size, which may be larger than length.
    alloc.allocationSize = req.size;
    alloc.memoryTypeIndex = *type;
    if (VkResult r = vkAllocateMemory(core_->fixed().device, &alloc, nullptr, &memory_);
        r != VK_SUCCESS)
        return Unexpected(vkError(ErrorCode::outOfMemory, "vkAllocateMemory (" + label_ + ")", r));
    vkBindBufferMemory(core_->fixed().device, buffer_, memory_, 0);
    if (VkResult r = vkMapMemory(core_->fixed().device, memory_, 0, VK_WHOLE_SIZE, 0, &mapped_);
        r != VK_SUCCESS)
        return Unexpected(vkError(ErrorCode::outOfMemory, "vkMapMemory (" + label_ + ")", r));
    // Only the requested length is zeroed, so every new buffer starts out zeroed.
    std::memset(mapped_, 0, length);
    core_->name(VK_OBJECT_TYPE_BUFFER, reinterpret_cast<std::uint64_t>(buffer_), label_);
    return {};
}

// ---- Textures
// ------------------------------------------------------------------------------------

ImageState::~ImageState() {
    // Images adopted by wrap are not owned and are left alone. The state is shared by a texture
    // and every view made from it, so the image lives until the last of them is destroyed.
    if (!owned || !core) return;
    if (image) vkDestroyImage(core->fixed().device, image, nullptr);
    if (memory) vkFreeMemory(core->fixed().device, memory, nullptr);
}

VulkanTexture::~VulkanTexture() {
    // levelView_ exists only for textures with more than one level, and a failed makeViews can
    // leave either view unset, hence both checks.
    if (levelView_) vkDestroyImageView(core_->fixed().device, levelView_, nullptr);
    if (view_) vkDestroyImageView(core_->fixed().device, view_, nullptr);
}

// The descriptor holds the size of this texture's own first level (a view's level of the image).
VkExtent3D VulkanTexture::levelExtent(int level) const {
    // Each level halves the size, rounded down but never below 1. A width of 100 gives 50, 25, 12
    // and 6 at levels 1 to 4, and a width of 5 gives 1 at level 3.
    return VkExtent3D{static_cast<std::uint32_t>(std::max(descriptor_.width >> level, 1)),
                      static_cast<std::uint32_t>(std::max(descriptor_.height >> level, 1)),
                      static_cast<std::uint32_t>(std::max(descriptor_.depth >> level, 1))};
}

Result<void> VulkanTexture::create() {
    const TextureDescriptor& d = descriptor_;
    const VkFormat format = toVkFormat(d.pixelFormat);
    const bool depth = isDepthFormat(d.pixelFormat);
    const bool is3D = d.textureType == TextureType::type3D;
    auto invalid = [&](const std::string& why) {
        return Unexpected(Error{ErrorCode::invalidDescriptor, "texture " + d.label + ": " + why});
    };
    // Descriptors are validated before any Vulkan call: every size must be at least 1 and depth 1
    // unless the texture is 3D. The level count may not exceed fullMipLevelCount. The sample count
    // must be 1 or 4 and match the multisample type, multisampled textures get one level, and
    // memoryless storage requires usage to equal renderTarget exactly.
    if (format == VK_FORMAT_UNDEFINED) return invalid("no pixel format");
    if (d.width < 1 || d.height < 1 || d.depth < 1) return invalid("empty size");
    if (!is3D && d.depth != 1) return invalid("depth above 1 for a 2D texture");
    if (d.mipmapLevelCount < 1 ||
        d.mipmapLevelCount > fullMipLevelCount(d.width, d.height, d.depth))
        return invalid("mipmap level count out of range");
    if (d.sampleCount != 1 && d.sampleCount != 4) return invalid("sample count must be 1 or 4");
    if ((d.sampleCount > 1) != (d.textureType == TextureType::type2DMultisample))
        return invalid("multisample type and sample count disagree");
    if (d.sampleCount > 1 && d.mipmapLevelCount > 1)
        return invalid("multisample textures have one level");
    if (d.storageMode == StorageMode::memoryless && d.usage != TextureUsage::renderTarget)
        return invalid("memoryless textures are render targets only");

    VkImageUsageFlags usage = 0;
    // Memoryless images become transient attachments. All other images can be copy source and
    // destination, which getBytes and replaceRegion rely on.
    if (d.usage & TextureUsage::shaderRead) usage |= VK_IMAGE_USAGE_SAMPLED_BIT;
    if (d.usage & TextureUsage::shaderWrite) usage |= VK_IMAGE_USAGE_STORAGE_BIT;
    if (d.usage & TextureUsage::renderTarget)
        usage |= depth ? VK_IMAGE_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT
                       : VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT;
    if (d.storageMode == StorageMode::memoryless) usage |= VK_IMAGE_USAGE_TRANSIENT_ATTACHMENT_BIT;
    else usage |= VK_IMAGE_USAGE_TRANSFER_SRC_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT;

    VkImageFormatProperties limits{};
    // Asks the device whether it supports this format, type and usage with optimal tiling. The
    // sample count can be tested as a mask because VkSampleCountFlagBits values equal the counts 1
    // and 4.
    VkResult supported = vkGetPhysicalDeviceImageFormatProperties(
        core_->fixed().physicalDevice, format, is3D ? VK_IMAGE_TYPE_3D : VK_IMAGE_TYPE_2D,
        VK_IMAGE_TILING_OPTIMAL, usage, 0, &limits);
    if (supported != VK_SUCCESS ||
        !(limits.sampleCounts & static_cast<VkSampleCountFlags>(d.sampleCount)) ||
        limits.maxExtent.width < static_cast<std::uint32_t>(d.width) ||
        limits.maxExtent.height < static_cast<std::uint32_t>(d.height) ||
        limits.maxExtent.depth < static_cast<std::uint32_t>(d.depth))
        return Unexpected(Error{ErrorCode::unsupported,
                                std::string("texture ") + d.label + ": the device does not offer " +
                                    pixelFormatName(d.pixelFormat) +
                                    " with this size, usage or sample count"});

    state_ = std::make_shared<ImageState>();
    state_->core = core_;
    state_->aspect = depth ? VK_IMAGE_ASPECT_DEPTH_BIT : VK_IMAGE_ASPECT_COLOR_BIT;
    // Layouts are tracked per level and all start UNDEFINED, matching initialLayout below.
    // BarrierBatch reads and updates this list.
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
    if (VkResult r = vkCreateImage(core_->fixed().device, &info, nullptr, &state_->image);
        r != VK_SUCCESS)
        return Unexpected(vkError(ErrorCode::outOfMemory, "vkCreateImage (" + d.label + ")", r));
    VkMemoryRequirements req;
    vkGetImageMemoryRequirements(core_->fixed().device, state_->image, &req);
    // Memoryless textures ask for lazily allocated memory, and all others ask for device-local
    // memory.
    const VkMemoryPropertyFlags wanted = d.storageMode == StorageMode::memoryless
                                             ? VK_MEMORY_PROPERTY_LAZILY_ALLOCATED_BIT
                                             : VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT;
    auto type = core_->memoryType(req.memoryTypeBits, wanted, 0);
    if (!type)
        return Unexpected(Error{ErrorCode::unsupported, "no memory type for texture " + d.label});
    VkMemoryAllocateInfo alloc{VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO};
    alloc.allocationSize = req.size;
    alloc.memoryTypeIndex = *type;
    if (VkResult r = vkAllocateMemory(core_->fixed().device, &alloc, nullptr, &state_->memory);
        r != VK_SUCCESS)
        return Unexpected(vkError(ErrorCode::outOfMemory, "vkAllocateMemory (" + d.label + ")", r));
    vkBindImageMemory(core_->fixed().device, state_->image, state_->memory, 0);
    core_->name(VK_OBJECT_TYPE_IMAGE, reinterpret_cast<std::uint64_t>(state_->image), d.label);
    // The views are made last, after the memory is bound.
    return makeViews();
}

// Adopts an image made elsewhere: it is marked not owned, no memory is allocated, and only one
// layout, given by the caller, is tracked. BarrierBatch::add therefore skips any higher level.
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
    info.viewType =
        d.textureType == TextureType::type3D ? VK_IMAGE_VIEW_TYPE_3D : VK_IMAGE_VIEW_TYPE_2D;
    info.format = toVkFormat(d.pixelFormat);
    // The view starts at baseLevel_, which is nonzero only for views made by makeView, and spans
    // the descriptor's level count.
    info.subresourceRange = {state_->aspect, static_cast<std::uint32_t>(baseLevel_),
                             static_cast<std::uint32_t>(d.mipmapLevelCount), 0, 1};
    if (VkResult r = vkCreateImageView(core_->fixed().device, &info, nullptr, &view_);
        r != VK_SUCCESS)
        return Unexpected(
            vkError(ErrorCode::outOfMemory, "vkCreateImageView (" + d.label + ")", r));
    // A view of just the first level is added only for textures with several levels; with one
    // level, view_ already covers exactly that level.
    if (d.mipmapLevelCount > 1) {
        info.subresourceRange.levelCount = 1;
        if (VkResult r = vkCreateImageView(core_->fixed().device, &info, nullptr, &levelView_);
            r != VK_SUCCESS)
            return Unexpected(
                vkError(ErrorCode::outOfMemory, "vkCreateImageView (" + d.label + ")", r));
    }
    return {};
}

Result<std::shared_ptr<Texture>> VulkanTexture::makeView(int firstLevel, int levelCount) {
    // Levels are counted relative to this texture. With 5 levels, firstLevel 2 and levelCount 3
    // fit (2 + 3 = 5), while levelCount 4 is rejected.
    if (firstLevel < 0 || levelCount < 1 || firstLevel + levelCount > descriptor_.mipmapLevelCount)
        return Unexpected(Error{ErrorCode::indexOutOfRange,
                                "texture view levels out of range for " + descriptor_.label});
    TextureDescriptor d = descriptor_;
    d.mipmapLevelCount = levelCount;
    // The view's descriptor holds the size of its own first level; for example, a 256-wide texture
    // viewed from level 2 is 64 wide.
    d.width = std::max(d.width >> firstLevel, 1);
    d.height = std::max(d.height >> firstLevel, 1);
    d.depth = std::max(d.depth >> firstLevel, 1);
    auto view = std::make_shared<VulkanTexture>(core_, d);
    // Sharing the state makes layout tracking and image lifetime common to the texture and all its
    // views. baseLevel_ adds up, so a view of a view still addresses the right image level.
    view->state_ = state_;
    view->baseLevel_ = baseLevel_ + firstLevel;
    auto made = view->makeViews();
    if (!made) return Unexpected(made.error());
    return std::shared_ptr<Texture>(view);
}

namespace {

VkBufferImageCopy regionCopy(const VulkanTexture& texture, const Region& region, int level,
                             VkImageAspectFlags aspect) {
    VkBufferImageCopy copy{};
    // level is relative to the texture, so the image level is baseLevel() + level. bufferOffset,
    // bufferRowLength and bufferImageHeight stay 0, which Vulkan reads as tightly packed rows from
    // the start of the buffer.
    copy.imageSubresource = {aspect, static_cast<std::uint32_t>(texture.baseLevel() + level), 0, 1};
    copy.imageOffset = {region.x, region.y, region.z};
    copy.imageExtent = {static_cast<std::uint32_t>(region.width),
                        static_cast<std::uint32_t>(region.height),
                        static_cast<std::uint32_t>(region.depth)};
    return copy;
}

}  // namespace

Result<void> VulkanTexture::getBytes(void* out, std::size_t bytesPerRow, Region region, int level) {
    auto checked = checkRegion(descriptor_, region, level, bytesPerRow);
    if (!checked) return Unexpected(checked.error());
    const std::size_t row = *checked;
    // Rows are counted over all depth slices; a region 8 high and 2 deep moves 16 rows of row
    // bytes each.
    const std::size_t rows =
        static_cast<std::size_t>(region.height) * static_cast<std::size_t>(region.depth);
    VulkanBuffer staging(core_, "read-back");
    if (auto made = staging.create(row * rows, VK_BUFFER_USAGE_TRANSFER_DST_BIT); !made)
        return made;
    auto done = core_->submitNow([&](VkCommandBuffer cmd) {
        BarrierBatch batch;
        // Only the level being read moves to TRANSFER_SRC, and its contents are kept.
        batch.add(*this, level, 1, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, false);
        batch.flush(cmd);
        VkBufferImageCopy copy = regionCopy(*this, region, level, state_->aspect);
        vkCmdCopyImageToBuffer(cmd, state_->image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL,
                               staging.handle(), 1, &copy);
        // An empty batch still records flush's global memory barrier, whose destination includes
        // host reads, so the copy's writes are made visible to the mapped staging memory.
        BarrierBatch().flush(cmd);
    });
    if (!done) return done;
    auto* dst = static_cast<unsigned char*>(out);
    const auto* src = static_cast<const unsigned char*>(staging.contents());
    // Unpacks the packed staging rows into the caller's memory, placing them bytesPerRow apart.
    for (std::size_t r = 0; r < rows; ++r) std::memcpy(dst + r * bytesPerRow, src + r * row, row);
    return {};
}

Result<void> VulkanTexture::replaceRegion(Region region, int level, const void* bytes,
                                          std::size_t bytesPerRow) {
    auto checked = checkRegion(descriptor_, region, level, bytesPerRow);
    if (!checked) return Unexpected(checked.error());
    const std::size_t row = *checked;
    const std::size_t rows =
        static_cast<std::size_t>(region.height) * static_cast<std::size_t>(region.depth);
    VulkanBuffer staging(core_, "upload");
    if (auto made = staging.create(row * rows, VK_BUFFER_USAGE_TRANSFER_SRC_BIT); !made)
        return made;
    auto* dst = static_cast<unsigned char*>(staging.contents());
    const auto* src = static_cast<const unsigned char*>(bytes);
    // Packs the caller's rows, read bytesPerRow apart, tightly into the staging buffer before
    // anything is submitted.
    for (std::size_t r = 0; r < rows; ++r) std::memcpy(dst + r * row, src + r * bytesPerRow, row);
    const VkExtent3D e = levelExtent(level);
    // The region covers the whole level only when it starts at the origin and matches the level's
    // size; for level 1 of a 64x64 texture that means 0,0,0 with 32x32x1. Only then does the
    // barrier discard the old contents.
    const bool whole = region.x == 0 && region.y == 0 && region.z == 0 &&
                       static_cast<std::uint32_t>(region.width) == e.width &&
                       static_cast<std::uint32_t>(region.height) == e.height &&
                       static_cast<std::uint32_t>(region.depth) == e.depth;
    return core_->submitNow([&](VkCommandBuffer cmd) {
        BarrierBatch batch;
        batch.add(*this, level, 1, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, whole);
        batch.flush(cmd);
        VkBufferImageCopy copy = regionCopy(*this, region, level, state_->aspect);
        vkCmdCopyBufferToImage(cmd, staging.handle(), state_->image,
                               VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1, &copy);
    });
}

// Adds one barrier per level whose tracked layout differs and records the new layout at once, so
// the tracking follows recording order rather than execution. first is relative to the texture's
// base level.
void BarrierBatch::add(VulkanTexture& texture, int first, int count, VkImageLayout layout,
                       bool discard) {
    ImageState& s = texture.state();
    for (int i = 0; i < count; ++i) {
        const auto level = static_cast<std::size_t>(texture.baseLevel() + first + i);
        // Levels beyond the tracked list, such as levels above 0 of a wrapped image, are skipped,
        // as are levels already in the target layout; adding the same level twice therefore yields
        // one barrier.
        if (level >= s.layouts.size() || s.layouts[level] == layout) continue;
        VkImageMemoryBarrier2 b{VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER_2};
        // The masks cover every stage and all memory on both sides, so the transition is ordered
        // against any earlier or later use.
        b.srcStageMask = VK_PIPELINE_STAGE_2_ALL_COMMANDS_BIT;
        b.srcAccessMask = VK_ACCESS_2_MEMORY_WRITE_BIT;
        b.dstStageMask = VK_PIPELINE_STAGE_2_ALL_COMMANDS_BIT;
        b.dstAccessMask = VK_ACCESS_2_MEMORY_READ_BIT | VK_ACCESS_2_MEMORY_WRITE_BIT;
        // Starting from UNDEFINED lets the driver drop the old contents instead of preserving
        // them.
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
    // A global memory barrier is always recorded, even when no image barriers are pending.
    VkMemoryBarrier2 memory{VK_STRUCTURE_TYPE_MEMORY_BARRIER_2};
    memory.srcStageMask = VK_PIPELINE_STAGE_2_ALL_COMMANDS_BIT;
    memory.srcAccessMask = VK_ACCESS_2_MEMORY_WRITE_BIT;
    memory.dstStageMask = VK_PIPELINE_STAGE_2_ALL_COMMANDS_BIT | VK_PIPELINE_STAGE_2_HOST_BIT;
    memory.dstAccessMask =
        VK_ACCESS_2_MEMORY_READ_BIT | VK_ACCESS_2_MEMORY_WRITE_BIT | VK_ACCESS_2_HOST_READ_BIT;
    VkDependencyInfo dep{VK_STRUCTURE_TYPE_DEPENDENCY_INFO};
    dep.memoryBarrierCount = 1;
    dep.pMemoryBarriers = &memory;
    dep.imageMemoryBarrierCount = static_cast<std::uint32_t>(images_.size());
    dep.pImageMemoryBarriers = images_.data();
    vkCmdPipelineBarrier2(cmd, &dep);
    // Clearing the pending barriers lets the same batch be reused.
    images_.clear();
}

}  // namespace quill::gpu::vk
