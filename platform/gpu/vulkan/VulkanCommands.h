#pragma once
// Command buffers and the encoders' shared parts of the Vulkan implementation.
//
// Synchronisation is the layer's business, not the caller's: every encoder (and every dispatch and
// blit) starts with one pipeline barrier that orders all earlier GPU work before it and moves the
// images it uses into the layout it needs. That is coarser than a hand-tuned frame graph, but the
// scenes encode a handful of passes per frame and correctness never depends on scene code.
// Render commands are recorded into a list and replayed at endEncoding, after the barrier for every
// texture the pass reads; Vulkan forbids layout changes inside a rendering scope. The scope is
// ended by the command buffer when the next work or the submit comes (see endRendering).

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/gpu/Misuse.h"
#include "platform/gpu/vulkan/VulkanInternal.h"

namespace quill::gpu::vk {

// One descriptor of a pipeline layout's set 0 and what is bound to it.
struct BoundSlot {
    std::uint32_t binding = 0;
    VkDescriptorType type = VK_DESCRIPTOR_TYPE_STORAGE_BUFFER;
    VkDescriptorBufferInfo buffer{};
    VkDescriptorImageInfo image{};
    bool used = false;
};

// Every slot of a layout's ranges, unbound.
template <std::size_t N, class Ranges>
std::array<BoundSlot, N> emptySlots(const Ranges& ranges) {
    std::array<BoundSlot, N> slots{};
    for (const SlotRange& r : ranges)
        for (int i = 0; i < r.count; ++i) {
            BoundSlot& s = slots[r.firstBinding + static_cast<std::uint32_t>(i)];
            s.binding = r.firstBinding + static_cast<std::uint32_t>(i);
            s.type = descriptorType(r);
        }
    return slots;
}

// Pushes the bound slots as set 0.
template <std::size_t N>
void pushDescriptors(const Core& core, VkCommandBuffer cmd, VkPipelineBindPoint point,
                     VkPipelineLayout layout, const std::array<BoundSlot, N>& slots) {
    std::array<VkWriteDescriptorSet, N> writes{};
    std::uint32_t count = 0;
    for (const BoundSlot& s : slots) {
        if (!s.used) continue;
        VkWriteDescriptorSet& w = writes[count++];
        w.sType = VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET;
        w.dstBinding = s.binding;
        w.descriptorCount = 1;
        w.descriptorType = s.type;
        if (s.type == VK_DESCRIPTOR_TYPE_STORAGE_BUFFER) w.pBufferInfo = &s.buffer;
        else w.pImageInfo = &s.image;
    }
    if (count > 0) core.fixed().pushDescriptorSet(cmd, point, layout, 0, count, writes.data());
}

inline VulkanBuffer* asVulkan(const std::shared_ptr<Buffer>& b) {
    return dynamic_cast<VulkanBuffer*>(b.get());
}
inline VulkanTexture* asVulkan(const std::shared_ptr<Texture>& t) {
    return dynamic_cast<VulkanTexture*>(t.get());
}

class VulkanCommandBuffer final : public CommandBuffer,
                                  public std::enable_shared_from_this<VulkanCommandBuffer> {
public:
    VulkanCommandBuffer(std::shared_ptr<Core> core, std::shared_ptr<InFlightList> inFlight,
                        std::unique_ptr<Slot> slot);
    ~VulkanCommandBuffer() override;

    void setLabel(std::string label) override { label_ = std::move(label); }
    const std::string& label() const override { return label_; }

    RenderCommandEncoder* makeRenderCommandEncoder(const RenderPassDescriptor& pass) override;
    ComputeCommandEncoder* makeComputeCommandEncoder() override;
    BlitCommandEncoder* makeBlitCommandEncoder() override;

    void commit() override;
    void waitUntilCompleted() override;
    CommandBufferStatus status() override;
    void addCompletedHandler(std::function<void(CommandBuffer&)> handler) override {
        handlers_.push_back(std::move(handler));
    }
    double gpuStartTime() override { return gpuStart_; }
    double gpuEndTime() override { return gpuEnd_; }
    GpuTimeSource gpuTimeSource() const override { return timeSource_; }
    std::optional<Error> error() const override { return rules_.firstMisuse(); }

    // ---- for the encoders and the device

    Core& core() { return *core_; }
    CommandBufferRules& rules() { return rules_; }
    // Where work other than a render pass is recorded: after the rendering scope a render
    // encoder left open, and after the start timestamp.
    VkCommandBuffer cmd() {
        endRendering(false);
        stampStart();
        return slot_->cmd;
    }
    // A render encoder records its barriers here, then begins its rendering scope.
    VkCommandBuffer renderCmd() {
        endRendering(false);
        return slot_->cmd;
    }
    // Called once the rendering scope has begun: the start timestamp goes inside the scope, so
    // that the software rasteriser does not run a pass for it alone.
    void renderingBegun() { stampStart(); }
    // The render encoder is done; its scope stays open until the next work or the submit, which
    // can then write the end timestamp inside it (`resolves`: the scope ends in a resolve).
    void renderingRecorded(bool resolves) {
        renderingOpen_ = true;
        renderingResolves_ = resolves;
    }
    void retain(std::shared_ptr<const void> object) {
        if (object) retained_.push_back(std::move(object));
    }
    bool recording() const { return status_ == CommandBufferStatus::notEnqueued; }

    // Copies bytes into this command buffer's uniform arena; returns where they went.
    std::optional<VkDescriptorBufferInfo> arenaCopy(const void* bytes, std::size_t length);

    void addPresentation(Presentation presentation);

    // True once the GPU is done (the watcher has seen the fence); reclaims what the work held.
    bool finished() { return status() != CommandBufferStatus::committed; }

    std::vector<std::function<void(CommandBuffer&)>> takeHandlers() {
        return std::exchange(handlers_, {});
    }

private:
    static constexpr std::uint32_t startQuery = 0, endQuery = 1;

    // Ends recording and hands the submission (and the presentations) to the submitter.
    void enqueue();
    // On the submitter: submits, presents, then hands the fence to the watcher.
    void submitOnQueue(SubmitterState& own);
    // On the watcher: waits for the fence and notes when the work was seen done.
    void watchCompletion(WatcherState& own);
    void waitForWatcher();
    // Sets `observed_` and wakes whoever waits for a command buffer.
    void markObserved();
    void stampStart();
    void endRendering(bool last);
    void finish();

    std::shared_ptr<Core> core_;
    std::shared_ptr<InFlightList> inFlight_;
    std::unique_ptr<Slot> slot_;
    std::string label_;
    CommandBufferStatus status_ = CommandBufferStatus::notEnqueued;
    CommandBufferRules rules_;
    std::vector<std::shared_ptr<const void>> retained_;
    std::vector<std::function<void(CommandBuffer&)>> handlers_;
    std::mutex finishMutex_;  // guards status_ once committed, and finish()
    double gpuStart_ = 0, gpuEnd_ = 0;
    bool startStamped_ = false, endStamped_ = false;
    bool renderingOpen_ = false, renderingResolves_ = false;
    std::vector<Presentation> presentations_;
    GpuTimeSource timeSource_ = GpuTimeSource::timestamps;
    // Written by the submitter and the watcher before `observed_` is set, read after it.
    VkResult submitResult_ = VK_SUCCESS;
    std::vector<VkResult> presentResults_;
    double submittedAt_ = 0, ableAt_ = 0, completedAt_ = 0;
    std::uint64_t stamps_[2] = {0, 0};  // start and end timestamps, 0 when unreadable
    std::atomic<bool> observed_{false};
};

// What every encoder of this device shares: the layer's rules, its command buffer, and the
// slots of its pipeline layout (`Slots`: the ranges of the binding table, `N`: their bindings).
template <class Base, std::size_t N>
class VulkanEncoder : public EncoderRules<Base> {
public:
    template <class Slots>
    VulkanEncoder(VulkanCommandBuffer& cb, const Slots& ranges)
        : EncoderRules<Base>(cb.rules()), cb_(cb), slots_(emptySlots<N>(ranges)) {}
    // An encoder that binds nothing (blits).
    explicit VulkanEncoder(VulkanCommandBuffer& cb) : EncoderRules<Base>(cb.rules()), cb_(cb) {}
    void setLabel(std::string label) override { label_ = std::move(label); }

protected:
    // The slot a call binds, or none when the call is refused (after endEncoding, or an index
    // outside the binding table).
    BoundSlot* slotFor(std::string_view call, SlotStage stage, SlotKind kind, int index,
                       std::string_view what) {
        if (!this->active(call)) return nullptr;
        auto binding = this->slot(stage, kind, index, what);
        return binding ? &slots_[*binding] : nullptr;
    }
    // A buffer (none unbinds) from `offset`; false when the call is refused.
    bool bindBuffer(std::string_view call, SlotStage stage, int index,
                    const std::shared_ptr<Buffer>& buffer, std::size_t offset) {
        BoundSlot* s = slotFor(call, stage, SlotKind::buffer, index, "buffer");
        if (!s) return false;
        auto* b = asVulkan(buffer);
        s->used = b != nullptr && offset < b->length();
        if (s->used) {
            s->buffer = {b->handle(), offset, VK_WHOLE_SIZE};
            cb_.retain(buffer);
        }
        return true;
    }
    // Set-bytes, copied into the command buffer's arena; false when the call is refused or the
    // arena cannot grow.
    bool bindBytes(std::string_view call, SlotStage stage, int index, const void* bytes,
                   std::size_t length) {
        BoundSlot* s = slotFor(call, stage, SlotKind::buffer, index, "bytes");
        if (!s || !this->bytesFit(length)) return false;
        auto info = cb_.arenaCopy(bytes, length);
        if (!info) {
            this->fail(Error{ErrorCode::outOfMemory, "set-bytes arena could not grow"});
            return false;
        }
        s->used = true;
        s->buffer = *info;
        return true;
    }

    VulkanCommandBuffer& cb_;
    std::string label_;
    std::array<BoundSlot, N> slots_;
};

}  // namespace quill::gpu::vk
