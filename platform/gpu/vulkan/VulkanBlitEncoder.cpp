// The blit encoder of the Vulkan implementation: mipmaps, scaling and copies, each after its own
// barrier.

#include <utility>

#include "platform/gpu/vulkan/VulkanCommands.h"

namespace quill::gpu::vk {

// Every encoding method first asks active() with its own name and does nothing more when it
// refuses or when asVulkan gives null for an argument; otherwise it retains each object for the
// command buffer and records a barrier batch before the transfer command.
class VulkanBlitEncoder final : public VulkanEncoder<BlitCommandEncoder, 0> {
public:
    using VulkanEncoder::VulkanEncoder;

    // Only the texture's own levels are filled: level indices are relative to baseLevel, so with
    // baseLevel 2 the step for level 1 blits image mip 2 into mip 3.
    void generateMipmaps(const std::shared_ptr<Texture>& texture) override {
        auto* t = asVulkan(texture);
        if (!active("generateMipmaps") || !t) return;
        // Memoryless and depth textures are refused because the chain is built with
        // linear-filtered blits on the colour aspect.
        if (t->descriptor().storageMode == StorageMode::memoryless ||
            isDepthFormat(t->pixelFormat())) {
            fail(Error{ErrorCode::encoderMisuse,
                       "generateMipmaps on " + t->label() + ", which cannot be filtered"});
            return;
        }
        cb_.retain(texture);
        VkCommandBuffer cmd = cb_.cmd();
        const VkImage image = t->state().image;
        // Each level is made from the one written in the step before, so the next iteration's
        // barrier turns that level from a destination into a source. With one level the loop never
        // runs and only the retain is recorded.
        for (int level = 1; level < t->mipmapLevelCount(); ++level) {
            BarrierBatch batch;
            batch.add(*t, level - 1, 1, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, false);
            // true lets the destination level lose its old contents, since the blit overwrites it
            // whole.
            batch.add(*t, level, 1, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, true);
            batch.flush(cmd);
            const VkExtent3D from = t->levelExtent(level - 1), to = t->levelExtent(level);
            VkImageBlit blit{};
            blit.srcSubresource = {VK_IMAGE_ASPECT_COLOR_BIT,
                                   static_cast<std::uint32_t>(t->baseLevel() + level - 1), 0, 1};
            blit.srcOffsets[1] = {static_cast<std::int32_t>(from.width),
                                  static_cast<std::int32_t>(from.height),
                                  static_cast<std::int32_t>(from.depth)};
            blit.dstSubresource = {VK_IMAGE_ASPECT_COLOR_BIT,
                                   static_cast<std::uint32_t>(t->baseLevel() + level), 0, 1};
            blit.dstOffsets[1] = {static_cast<std::int32_t>(to.width),
                                  static_cast<std::int32_t>(to.height),
                                  static_cast<std::int32_t>(to.depth)};
            vkCmdBlitImage(cmd, image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, image,
                           VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1, &blit, VK_FILTER_LINEAR);
        }
    }

    void scaleTexture(const std::shared_ptr<Texture>& source,
                      const std::shared_ptr<Texture>& destination) override {
        auto* s = asVulkan(source);
        auto* d = asVulkan(destination);
        if (!active("scaleTexture") || !s || !d) return;
        // Only depth is 1 for these textures, which is why the blit offsets below use a fixed z of
        // 1.
        if (isDepthFormat(s->pixelFormat()) || isDepthFormat(d->pixelFormat()) ||
            s->sampleCount() > 1 || d->sampleCount() > 1 ||
            s->textureType() == TextureType::type3D || d->textureType() == TextureType::type3D) {
            fail(Error{ErrorCode::invalidDescriptor,
                       "scaleTexture works on single-sample 2D colour textures"});
            return;
        }
        // The whole of level 0 is stretched onto the whole of the destination's level 0 with
        // linear filtering, whatever the two aspect ratios; 512x256 onto 128x128 shrinks x by 4
        // and y by 2.
        VkCommandBuffer cmd = transfer(source, 0, destination, 0);
        const VkExtent3D from = s->levelExtent(0), to = d->levelExtent(0);
        VkImageBlit blit{};
        blit.srcSubresource = {VK_IMAGE_ASPECT_COLOR_BIT,
                               static_cast<std::uint32_t>(s->baseLevel()), 0, 1};
        blit.srcOffsets[1] = {static_cast<std::int32_t>(from.width),
                              static_cast<std::int32_t>(from.height), 1};
        blit.dstSubresource = {VK_IMAGE_ASPECT_COLOR_BIT,
                               static_cast<std::uint32_t>(d->baseLevel()), 0, 1};
        blit.dstOffsets[1] = {static_cast<std::int32_t>(to.width),
                              static_cast<std::int32_t>(to.height), 1};
        vkCmdBlitImage(cmd, s->state().image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL,
                       d->state().image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1, &blit,
                       VK_FILTER_LINEAR);
    }

    void copyBuffer(const std::shared_ptr<Buffer>& source, std::size_t sourceOffset,
                    const std::shared_ptr<Buffer>& destination, std::size_t destinationOffset,
                    std::size_t size) override {
        auto* s = asVulkan(source);
        auto* d = asVulkan(destination);
        // A zero size returns before the bounds check and records nothing.
        if (!active("copyBuffer") || !s || !d || size == 0) return;
        // The copy must fit both buffers: a source of length 100 with offset 96 and size 8 reaches
        // 104 and is refused.
        if (sourceOffset + size > s->length() || destinationOffset + size > d->length()) {
            fail(misuse::copyOutsideBuffer());
            return;
        }
        cb_.retain(source);
        cb_.retain(destination);
        // An empty batch is flushed before the copy, as after the copy in copyTextureToBuffer, so
        // the copy is placed after whatever that flush records.
        BarrierBatch().flush(cb_.cmd());
        const VkBufferCopy region{sourceOffset, destinationOffset, size};
        vkCmdCopyBuffer(cb_.cmd(), s->handle(), d->handle(), 1, &region);
    }

    void copyTexture(const std::shared_ptr<Texture>& source, int sourceLevel,
                     const std::shared_ptr<Texture>& destination, int destinationLevel) override {
        auto* s = asVulkan(source);
        auto* d = asVulkan(destination);
        if (!active("copyTexture") || !s || !d) return;
        // Levels are relative to each texture's baseLevel and must lie below its mipmapLevelCount.
        if (sourceLevel < 0 || sourceLevel >= s->mipmapLevelCount() || destinationLevel < 0 ||
            destinationLevel >= d->mipmapLevelCount()) {
            fail(Error{ErrorCode::indexOutOfRange, "copyTexture level out of range"});
            return;
        }
        const VkExtent3D extent = s->levelExtent(sourceLevel);
        const VkExtent3D other = d->levelExtent(destinationLevel);
        // The extents must match exactly, so a 256x256 source at level 1 (128x128) needs a 128x128
        // destination level.
        if (s->pixelFormat() != d->pixelFormat() || s->sampleCount() != d->sampleCount() ||
            extent.width != other.width || extent.height != other.height ||
            extent.depth != other.depth) {
            fail(Error{ErrorCode::invalidDescriptor,
                       "copyTexture between levels of different format or size"});
            return;
        }
        VkCommandBuffer cmd = transfer(source, sourceLevel, destination, destinationLevel);
        VkImageCopy region{};
        // The source's aspect is used instead of the colour aspect, so unlike the blits this copy
        // also takes depth textures that pass the format check.
        region.srcSubresource = {s->state().aspect,
                                 static_cast<std::uint32_t>(s->baseLevel() + sourceLevel), 0, 1};
        region.dstSubresource = {
            d->state().aspect, static_cast<std::uint32_t>(d->baseLevel() + destinationLevel), 0, 1};
        region.extent = extent;
        vkCmdCopyImage(cmd, s->state().image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL,
                       d->state().image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1, &region);
    }

    void copyTextureToBuffer(const std::shared_ptr<Texture>& source,
                             const std::shared_ptr<Buffer>& destination) override {
        auto* s = asVulkan(source);
        auto* d = asVulkan(destination);
        if (!active("copyTextureToBuffer") || !s || !d) return;
        // The rules for this copy are held in misuse::textureToBuffer, which returns the error to
        // report when it refuses.
        if (auto refused = misuse::textureToBuffer(*s, *d)) {
            fail(*refused);
            return;
        }
        cb_.retain(source);
        cb_.retain(destination);
        VkCommandBuffer cmd = cb_.cmd();
        BarrierBatch batch;
        // false keeps the source's contents, which are about to be read.
        batch.add(*s, 0, 1, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, false);
        batch.flush(cmd);
        VkBufferImageCopy copy{};
        copy.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT,
                                 static_cast<std::uint32_t>(s->baseLevel()), 0, 1};
        // Only level 0 is copied, to the buffer's start; a zero bufferRowLength and
        // bufferImageHeight make Vulkan pack the rows tightly by the image extent.
        copy.imageExtent = s->levelExtent(0);
        vkCmdCopyImageToBuffer(cmd, s->state().image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL,
                               d->handle(), 1, &copy);
        BarrierBatch().flush(cmd);  // the bytes are visible to the host once the work is done
    }

    // Encoding ends through the base class's end(), the same path the other encoders use to close.
    void endEncoding() override { end(); }

private:
    // Keeps both textures for the command buffer and moves a level of each into the layout of a
    // transfer from one to the other (the destination's old contents go); where to record it.
    VkCommandBuffer transfer(const std::shared_ptr<Texture>& source, int sourceLevel,
                             const std::shared_ptr<Texture>& destination, int destinationLevel) {
        cb_.retain(source);
        cb_.retain(destination);
        VkCommandBuffer cmd = cb_.cmd();
        BarrierBatch batch;
        // The source level keeps its contents while the destination level is marked as losing
        // them, since the transfer that follows writes all of it.
        batch.add(*asVulkan(source), sourceLevel, 1, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, false);
        batch.add(*asVulkan(destination), destinationLevel, 1, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL,
                  true);
        batch.flush(cmd);
        return cmd;
    }
};

BlitCommandEncoder* VulkanCommandBuffer::makeBlitCommandEncoder() {
    // Returns null when the command buffer's rules refuse a new encoder now; otherwise the rules
    // take ownership of the encoder and the caller gets a pointer it does not own.
    if (!rules_.mayOpenEncoder(recording())) return nullptr;
    return rules_.open(std::make_unique<VulkanBlitEncoder>(*this));
}

}  // namespace quill::gpu::vk
