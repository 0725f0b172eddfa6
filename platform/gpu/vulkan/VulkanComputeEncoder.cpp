// The compute encoder of the Vulkan implementation: each dispatch gets its own barrier.

#include <utility>

#include "platform/gpu/vulkan/VulkanCommands.h"

namespace quill::gpu::vk {

// Binding calls fill slots_ and textures_, and each dispatch turns that state into texture
// barriers, a pipeline bind, pushed descriptors and push constants before the dispatch itself.
class VulkanComputeEncoder final
    : public VulkanEncoder<ComputeCommandEncoder, computeBindingCount> {
public:
    explicit VulkanComputeEncoder(VulkanCommandBuffer& cb) : VulkanEncoder(cb, computeSlots) {}

    void setComputePipelineState(const std::shared_ptr<ComputePipelineState>& pipeline) override {
        // A null pipeline or one that is not a VulkanComputePipeline is ignored, and the
        // previously set pipeline stays.
        auto* p = dynamic_cast<VulkanComputePipeline*>(pipeline.get());
        if (!active("setComputePipelineState") || !p) return;
        cb_.retain(pipeline);
        pipeline_ = p;
    }

    void setBuffer(const std::shared_ptr<Buffer>& buffer, std::size_t offset, int index) override {
        bindBuffer("setBuffer", SlotStage::kernel, index, buffer, offset);
    }

    void setBytes(const void* bytes, std::size_t length, int index) override {
        bindBytes("setBytes", SlotStage::kernel, index, bytes, length);
    }

    void setTexture(const std::shared_ptr<Texture>& texture, int index) override {
        BoundSlot* s =
            slotFor("setTexture", SlotStage::kernel, SlotKind::texture, index, "texture");
        if (!s) return;
        auto* t = asVulkan(texture);
        // A null texture marks the slot unused and clears its textures_ entry, so the next
        // dispatch puts no barrier on it.
        s->used = t != nullptr;
        textures_[s->binding - computeSlots[1].firstBinding] = t;
        if (t) {
            // The view is bound in GENERAL layout, the same layout that dispatch moves each bound
            // texture into.
            s->image = {VK_NULL_HANDLE, t->levelView(), VK_IMAGE_LAYOUT_GENERAL};
            cb_.retain(texture);
        }
    }

    void dispatchThreadgroups(Size3 groups, Size3 perGroup) override {
        // The grid is the group count times the group size in each axis: 4×2×1 groups of 8×8×1
        // gives a 32×16×1 grid, which dispatch then splits again by the pipeline's own workgroup
        // size.
        dispatch(Size3{groups.width * perGroup.width, groups.height * perGroup.height,
                       groups.depth * perGroup.depth});
    }
    // The per-group size is ignored, because dispatch divides by the workgroup size the shader
    // declares.
    void dispatchThreads(Size3 threads, Size3) override { dispatch(threads); }

    void endEncoding() override { end(); }

private:
    void dispatch(Size3 grid) {
        if (!active("dispatch") || !hasPipeline(pipeline_ != nullptr, "dispatch")) return;
        // An empty grid records nothing, not even the barriers.
        if (grid.width == 0 || grid.height == 0 || grid.depth == 0) return;
        VkCommandBuffer cmd = cb_.cmd();
        Core& core = cb_.core();
        BarrierBatch batch;
        for (VulkanTexture* t : textures_)
            if (t) batch.add(*t, 0, 1, VK_IMAGE_LAYOUT_GENERAL, false);
        batch.flush(cmd);
        vkCmdBindPipeline(cmd, VK_PIPELINE_BIND_POINT_COMPUTE, pipeline_->pipeline);
        pushDescriptors(core, cmd, VK_PIPELINE_BIND_POINT_COMPUTE, core.fixed().computeLayout,
                        slots_);
        // The exact grid size goes to the shader as four 32-bit push constants at offset 0, with
        // the fourth one zero, because the rounded-up group count below may launch more
        // invocations than the grid holds.
        const std::uint32_t size[4] = {grid.width, grid.height, grid.depth, 0};
        vkCmdPushConstants(cmd, core.fixed().computeLayout, VK_SHADER_STAGE_COMPUTE_BIT, 0,
                           sizeof size, size);
        const Size3 local = pipeline_->localSize;
        // Group counts round up: a width of 100 with a local width of 64 gives (100+63)/64 = 2
        // groups.
        vkCmdDispatch(cmd, (grid.width + local.width - 1) / local.width,
                      (grid.height + local.height - 1) / local.height,
                      (grid.depth + local.depth - 1) / local.depth);
    }

    VulkanComputePipeline* pipeline_ = nullptr;
    std::array<VulkanTexture*, 8> textures_{};
};

ComputeCommandEncoder* VulkanCommandBuffer::makeComputeCommandEncoder() {
    // When rules_ refuses to open an encoder, null is returned and no encoder is made.
    if (!rules_.mayOpenEncoder(recording())) return nullptr;
    return rules_.open(std::make_unique<VulkanComputeEncoder>(*this));
}

}  // namespace quill::gpu::vk
