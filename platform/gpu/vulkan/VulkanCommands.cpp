// Queues, command buffers and encoders of the Vulkan implementation.
//
// Synchronisation is the layer's business, not the caller's: every encoder (and every dispatch and
// blit) starts with one pipeline barrier that orders all earlier GPU work before it and moves the
// images it uses into the layout it needs. That is coarser than a hand-tuned frame graph, but the
// scenes encode a handful of passes per frame and correctness never depends on scene code.
// Render commands are recorded into a list and replayed at endEncoding, after the barrier for every
// texture the pass reads; Vulkan forbids layout changes inside a rendering scope. The scope is
// ended by the command buffer when the next work or the submit comes (see endRendering).

#include <algorithm>
#include <cstring>
#include <utility>

#include "platform/gpu/vulkan/VulkanInternal.h"

namespace quill::gpu::vk {

namespace {

struct BoundSlot {
    std::uint32_t binding = 0;
    VkDescriptorType type = VK_DESCRIPTOR_TYPE_STORAGE_BUFFER;
    VkDescriptorBufferInfo buffer{};
    VkDescriptorImageInfo image{};
    bool used = false;
};

template <std::size_t N>
void pushDescriptors(const Core& core, VkCommandBuffer cmd, VkPipelineBindPoint point, VkPipelineLayout layout,
                     const std::array<BoundSlot, N>& slots) {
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
    if (count > 0) core.pushDescriptorSet(cmd, point, layout, 0, count, writes.data());
}

VkAttachmentLoadOp toVk(LoadAction a) {
    switch (a) {
        case LoadAction::dontCare: return VK_ATTACHMENT_LOAD_OP_DONT_CARE;
        case LoadAction::load: return VK_ATTACHMENT_LOAD_OP_LOAD;
        case LoadAction::clear: return VK_ATTACHMENT_LOAD_OP_CLEAR;
    }
    return VK_ATTACHMENT_LOAD_OP_DONT_CARE;
}

VkCompareOp toVk(CompareFunction f) {
    switch (f) {
        case CompareFunction::never: return VK_COMPARE_OP_NEVER;
        case CompareFunction::less: return VK_COMPARE_OP_LESS;
        case CompareFunction::equal: return VK_COMPARE_OP_EQUAL;
        case CompareFunction::lessEqual: return VK_COMPARE_OP_LESS_OR_EQUAL;
        case CompareFunction::greater: return VK_COMPARE_OP_GREATER;
        case CompareFunction::notEqual: return VK_COMPARE_OP_NOT_EQUAL;
        case CompareFunction::greaterEqual: return VK_COMPARE_OP_GREATER_OR_EQUAL;
        case CompareFunction::always: return VK_COMPARE_OP_ALWAYS;
    }
    return VK_COMPARE_OP_ALWAYS;
}

VkPrimitiveTopology toVk(PrimitiveType t) {
    return t == PrimitiveType::triangleStrip ? VK_PRIMITIVE_TOPOLOGY_TRIANGLE_STRIP : VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST;
}

// Metal's winding is seen on the target with y down, as Vulkan's is once the viewport flips y.
VkFrontFace toVk(Winding w) {
    return w == Winding::clockwise ? VK_FRONT_FACE_CLOCKWISE : VK_FRONT_FACE_COUNTER_CLOCKWISE;
}

VkCullModeFlags toVk(CullMode m) {
    switch (m) {
        case CullMode::none: return VK_CULL_MODE_NONE;
        case CullMode::front: return VK_CULL_MODE_FRONT_BIT;
        case CullMode::back: return VK_CULL_MODE_BACK_BIT;
    }
    return VK_CULL_MODE_NONE;
}

VkViewport toVk(const Viewport& v) {
    return VkViewport{static_cast<float>(v.originX), static_cast<float>(v.originY + v.height),
                      static_cast<float>(v.width), static_cast<float>(-v.height), static_cast<float>(v.znear),
                      static_cast<float>(v.zfar)};
}

Error misuseError(ErrorCode code, std::string message) { return Error{code, std::move(message)}; }

}  // namespace

// ---- Command buffer ------------------------------------------------------------------------------

class VulkanCommandBuffer final : public CommandBuffer, public std::enable_shared_from_this<VulkanCommandBuffer> {
public:
    // Each slot comes from the core's free list and may still hold the previous command buffer's
    // commands, its signalled fence and its arena position, so all three are reset before
    // recording starts again.
    VulkanCommandBuffer(std::shared_ptr<Core> core, std::shared_ptr<InFlightList> inFlight, std::unique_ptr<Slot> slot)
        : core_(std::move(core)), inFlight_(std::move(inFlight)), slot_(std::move(slot)) {
        vkResetCommandPool(core_->device, slot_->pool, 0);
        // Submission signals this fence, and status and waitUntilCompleted poll it; left signalled
        // from a previous use, it would report this command buffer as done at once.
        vkResetFences(core_->device, 1, &slot_->fence);
        // The arena blocks stay in the slot across uses; rewinding to block 0, offset 0 lets
        // arenaCopy overwrite them from the start instead of allocating new ones.
        slot_->arenaBlock = 0;
        slot_->arenaOffset = 0;
        VkCommandBufferBeginInfo begin{VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO};
        begin.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
        vkBeginCommandBuffer(slot_->cmd, &begin);
        // Queries 0 and 1 are the start and end timestamps. The reset is recorded first so that it
        // runs on the GPU before both timestamp writes later in the same command buffer.
        vkCmdResetQueryPool(slot_->cmd, slot_->queries, 0, 2);
    }

    ~VulkanCommandBuffer() override {
        if (status_ == CommandBufferStatus::notEnqueued && slot_) {
            // Dropped without commit: run what was recorded anyway, so that the image layouts the
            // layer has recorded for later command buffers are what the GPU really leaves behind.
            // Presentations go ahead too, so that every acquired image and its semaphore are used.
            closeOpenEncoder();
            // If the submit fails, status_ stays notEnqueued, so the fence wait below is skipped;
            // a failed submit never signals the fence.
            if (submit() == VK_SUCCESS) status_ = CommandBufferStatus::committed;
        }
        // Committed means submitted but not yet finished, so the GPU may still be reading this
        // slot's command buffer, arena and the retained objects; waiting on the fence keeps them
        // alive until it is done.
        if (status_ == CommandBufferStatus::committed) vkWaitForFences(core_->device, 1, &slot_->fence, VK_TRUE, UINT64_MAX);
        encoders_.clear();
        retained_.clear();
        // finish has already moved the slot back when it ran, leaving slot_ null, so only a slot
        // not yet returned goes back to the free list here.
        if (slot_) core_->freeSlots.push_back(std::move(slot_));
    }

    void setLabel(std::string label) override { label_ = std::move(label); }
    const std::string& label() const override { return label_; }

    // These three are defined after the encoder classes further down. Each returns null once
    // canOpen refuses, and otherwise a pointer owned by encoders_.
    RenderCommandEncoder* makeRenderCommandEncoder(const RenderPassDescriptor& pass) override;
    ComputeCommandEncoder* makeComputeCommandEncoder() override;
    BlitCommandEncoder* makeBlitCommandEncoder() override;

    // Commit ends any encoder still open, so its commands still reach the command buffer, then
    // submits. On success it adds a shared reference to the in-flight list, which keeps this
    // object alive until pollInFlight or drainInFlight lets it go. shared_from_this requires a
    // shared_ptr owner, which makeCommandBuffer always provides.
    void commit() override {
        // Covers a second commit and a commit after a failed one (status error): the misuse is
        // recorded and nothing else happens.
        if (status_ != CommandBufferStatus::notEnqueued) {
            misuse(misuseError(ErrorCode::encoderMisuse, "command buffer committed twice"));
            return;
        }
        closeOpenEncoder();
        if (VkResult r = submit(); r != VK_SUCCESS) {
            status_ = CommandBufferStatus::error;
            misuse(vkError(ErrorCode::deviceUnavailable, "vkQueueSubmit2", r));
            return;
        }
        status_ = CommandBufferStatus::committed;
        // Only successful submits enter the list; a failed one is already in its final error state
        // and has no fence to wait for.
        inFlight_->buffers.push_back(shared_from_this());
    }

    // Returns at once unless committed: never committed, already completed or failed. Otherwise it
    // blocks on the fence with no timeout and then reclaims the slot. It does not run the
    // completed handlers; only pollInFlight does.
    void waitUntilCompleted() override {
        if (status_ != CommandBufferStatus::committed) return;
        vkWaitForFences(core_->device, 1, &slot_->fence, VK_TRUE, UINT64_MAX);
        finish();
    }

    // Polls without blocking: VK_SUCCESS from vkGetFenceStatus means the fence is signalled.
    // Finishing happens here, so calling status (or finished) is what reclaims the slot and reads
    // the timestamps.
    CommandBufferStatus status() override {
        if (status_ == CommandBufferStatus::committed && vkGetFenceStatus(core_->device, slot_->fence) == VK_SUCCESS)
            finish();
        return status_;
    }

    // Handlers are only stored; pollInFlight runs them once the command buffer has finished.
    void addCompletedHandler(std::function<void(CommandBuffer&)> handler) override {
        handlers_.push_back(std::move(handler));
    }
    // Both stay 0 until finish has read the timestamp queries; after that they are in seconds of
    // the GPU's timestamp clock.
    double gpuStartTime() override { return gpuStart_; }
    double gpuEndTime() override { return gpuEnd_; }
    // Holds the first misuse or failure recorded on this command buffer or any of its encoders.
    std::optional<Error> error() const override { return error_; }

    // ---- for the encoders and the device

    Core& core() { return *core_; }
    // Where work other than a render pass is recorded: after the rendering scope a render
    // encoder left open, and after the start timestamp.
    VkCommandBuffer cmd() {
        // Compute and blit work and its barriers cannot be recorded inside a rendering scope, so a
        // scope left open by a render encoder is ended first, without an end timestamp since more
        // work follows. The start timestamp is then written before this work.
        endRendering(false);
        stampStart();
        return slot_->cmd;
    }
    // A render encoder records its barriers here, then begins its rendering scope.
    VkCommandBuffer renderCmd() {
        // No start timestamp here: the render encoder writes it inside its scope through
        // renderingBegun, after vkCmdBeginRendering.
        endRendering(false);
        return slot_->cmd;
    }
    // Called once the rendering scope has begun: the start timestamp goes inside the scope, so
    // that the software rasteriser does not run a pass for it alone.
    void renderingBegun() { stampStart(); }
    // The render encoder is done; its scope stays open until the next work or the submit, which
    // can then write the end timestamp inside it (`resolves`: the scope ends in a resolve).
    void renderingRecorded(bool resolves) {
        // Marks the scope the render encoder began as still open; the next cmd(), renderCmd() or
        // submit ends it through endRendering.
        renderingOpen_ = true;
        renderingResolves_ = resolves;
    }
    // Retained objects stay alive until finish or the destructor clears the list, so nothing the
    // GPU uses is destroyed while the work is in flight. A null pointer is ignored.
    void retain(std::shared_ptr<const void> object) {
        if (object) retained_.push_back(std::move(object));
    }
    // Keeps the first error only; later misuse on the same command buffer is dropped.
    void misuse(Error e) {
        if (!error_) error_ = std::move(e);
    }
    bool recording() const { return status_ == CommandBufferStatus::notEnqueued; }

    // Copies bytes into this command buffer's uniform arena; returns where they went.
    std::optional<VkDescriptorBufferInfo> arenaCopy(const void* bytes, std::size_t length) {
        // The alignment is the device's minimum storage-buffer offset alignment, but never below
        // 16. The next offset is the current end rounded up to it: with an alignment of 64 and
        // arenaOffset 100, the copy goes to offset 128.
        const auto align = static_cast<std::size_t>(std::max<VkDeviceSize>(core_->properties.limits.minStorageBufferOffsetAlignment, 16));
        Slot& s = *slot_;
        std::size_t offset = (s.arenaOffset + align - 1) / align * align;
        // If the copy would run past the end of the current block, it moves on to the next one and
        // starts at offset 0. With offset 128 and length 200, that happens once 328 exceeds
        // kArenaBlockBytes.
        if (s.arenaBlock < s.arena.size() && offset + length > kArenaBlockBytes) {
            ++s.arenaBlock;
            offset = 0;
        }
        // No block exists yet at this index, so a new one is allocated and kept in the slot for
        // later command buffers. If allocation fails, nothing is copied and the caller reports
        // outOfMemory.
        if (s.arenaBlock >= s.arena.size()) {
            auto block = std::make_shared<VulkanBuffer>(core_, "set-bytes arena");
            if (!block->create(kArenaBlockBytes, VK_BUFFER_USAGE_STORAGE_BUFFER_BIT)) return std::nullopt;
            s.arena.push_back(std::move(block));
            offset = 0;
        }
        std::memcpy(static_cast<unsigned char*>(s.arena[s.arenaBlock]->contents()) + offset, bytes, length);
        s.arenaOffset = offset + length;
        // The descriptor range is at least 4 bytes, so a copy of 0 or 2 bytes still yields a
        // 4-byte range.
        return VkDescriptorBufferInfo{s.arena[s.arenaBlock]->handle(), offset, std::max<std::size_t>(length, 4)};
    }

    // Accepted only while recording. The texture and keepAlive are retained so that they live
    // until the command buffer finishes; the presentation itself runs at submit.
    void addPresentation(Presentation presentation) {
        if (!recording()) {
            misuse(misuseError(ErrorCode::encoderMisuse, "presentation added after commit"));
            return;
        }
        retain(presentation.texture);
        retain(presentation.keepAlive);
        presentations_.push_back(std::move(presentation));
    }

    // True once the GPU is done (the fence is checked); reclaims what the work held.
    bool finished() { return status() != CommandBufferStatus::committed; }

    // Swapping in an empty vector means each handler is handed out, and run, only once.
    std::vector<std::function<void(CommandBuffer&)>> takeHandlers() { return std::exchange(handlers_, {}); }

    // Called by an encoder's end(): it frees the command buffer to open another encoder. The
    // encoder object itself stays owned by encoders_.
    void encoderEnded() { open_ = nullptr; }

private:
    // Ends recording and submits: each presentation's image goes to PRESENT_SRC, the submit waits
    // for every acquire and signals every render-finished semaphore, then each image is presented
    // on its own (a window that went out of date does not hold back the others).
    VkResult submit() {
        // Passing true means a render scope left open by the last encoder can take the end
        // timestamp inside it.
        endRendering(true);
        // A command buffer with no recorded work still needs its start query written, so that
        // finish reads two real timestamps.
        stampStart();  // a command buffer without work
        // Unless the end timestamp was already written inside the last rendering scope, it is
        // written here, after all the recorded work.
        if (!endStamped_)
            vkCmdWriteTimestamp2(slot_->cmd, VK_PIPELINE_STAGE_2_ALL_COMMANDS_BIT, slot_->queries, kEndQuery);
        // Every presented texture that is a VulkanTexture is moved to PRESENT_SRC with one flush;
        // textures of any other type are skipped.
        BarrierBatch batch;
        for (const Presentation& p : presentations_)
            if (auto* t = dynamic_cast<VulkanTexture*>(p.texture.get()))
                batch.add(*t, 0, 1, VK_IMAGE_LAYOUT_PRESENT_SRC_KHR, false);
        batch.flush(slot_->cmd);
        vkEndCommandBuffer(slot_->cmd);
        // One wait per acquire semaphore and one signal per render-finished semaphore, both at the
        // all-commands stage, so no work starts before every acquired image is ready.
        std::vector<VkSemaphoreSubmitInfo> waits, signals;
        for (const Presentation& p : presentations_) {
            VkSemaphoreSubmitInfo info{VK_STRUCTURE_TYPE_SEMAPHORE_SUBMIT_INFO};
            info.stageMask = VK_PIPELINE_STAGE_2_ALL_COMMANDS_BIT;
            info.semaphore = p.acquired;
            waits.push_back(info);
            info.semaphore = p.rendered;
            signals.push_back(info);
        }
        VkCommandBufferSubmitInfo cmdInfo{VK_STRUCTURE_TYPE_COMMAND_BUFFER_SUBMIT_INFO};
        cmdInfo.commandBuffer = slot_->cmd;
        VkSubmitInfo2 info{VK_STRUCTURE_TYPE_SUBMIT_INFO_2};
        info.commandBufferInfoCount = 1;
        info.pCommandBufferInfos = &cmdInfo;
        info.waitSemaphoreInfoCount = static_cast<std::uint32_t>(waits.size());
        info.pWaitSemaphoreInfos = waits.data();
        info.signalSemaphoreInfoCount = static_cast<std::uint32_t>(signals.size());
        info.pSignalSemaphoreInfos = signals.data();
        // The fence given here is the one status and waitUntilCompleted check later.
        const VkResult r = vkQueueSubmit2(core_->queue, 1, &info, slot_->fence);
        // Each image is presented in its own call, so one failing swapchain does not affect the
        // others. If the submit failed, no present is attempted and the callback receives the
        // submit's error instead.
        for (Presentation& p : presentations_) {
            VkResult result = r;
            if (r == VK_SUCCESS) {
                VkPresentInfoKHR present{VK_STRUCTURE_TYPE_PRESENT_INFO_KHR};
                present.waitSemaphoreCount = 1;
                present.pWaitSemaphores = &p.rendered;
                present.swapchainCount = 1;
                present.pSwapchains = &p.swapchain;
                present.pImageIndices = &p.imageIndex;
                result = vkQueuePresentKHR(core_->queue, &present);
            }
            // The callback runs here, on the thread that commits or destroys the command buffer,
            // before submit returns.
            if (p.onPresented) p.onPresented(result);
        }
        // Cleared so that presentations cannot run twice; the retained textures keep them alive
        // until finish.
        presentations_.clear();
        return r;
    }

    // Indices into the slot's query pool; the constructor resets both.
    static constexpr std::uint32_t kStartQuery = 0, kEndQuery = 1;

    // Writes the start timestamp at most once per command buffer, at the top of the pipe, before
    // the first recorded work.
    void stampStart() {
        if (startStamped_) return;
        vkCmdWriteTimestamp2(slot_->cmd, VK_PIPELINE_STAGE_2_TOP_OF_PIPE_BIT, slot_->queries, kStartQuery);
        startStamped_ = true;
    }
    // Ends the open rendering scope, if any. When it holds the command buffer's last work and
    // the driver writes timestamps in draw order, the end timestamp is written inside it.
    void endRendering(bool last) {
        if (!renderingOpen_) return;
        // A scope that ends in a resolve is excluded: its end timestamp is left to submit, which
        // writes it after vkCmdEndRendering at the all-commands stage.
        if (last && core_->binnedTimestamps && !renderingResolves_) {
            vkCmdWriteTimestamp2(slot_->cmd, VK_PIPELINE_STAGE_2_TOP_OF_PIPE_BIT, slot_->queries, kEndQuery);
            endStamped_ = true;
        }
        vkCmdEndRendering(slot_->cmd);
        renderingOpen_ = false;
    }

    // Ownership goes to encoders_, which finish and the destructor clear; the returned raw pointer
    // is valid until then. open_ marks it as the single open encoder.
    template <class E>
    E* open(std::unique_ptr<E> encoder) {
        E* raw = encoder.get();
        open_ = raw;
        encoders_.push_back(std::move(encoder));
        return raw;
    }
    // At most one encoder may be open at a time, and only while recording; a refusal records the
    // misuse and makes the caller return null.
    bool canOpen() {
        if (!recording()) {
            misuse(misuseError(ErrorCode::encoderMisuse, "encoder requested after commit"));
            return false;
        }
        if (open_) {
            misuse(misuseError(ErrorCode::encoderMisuse, "encoder requested while another is open"));
            return false;
        }
        return true;
    }
    // The misuse is recorded, and the encoder is still ended: for a render encoder this is what
    // replays its commands into the command buffer. Its endEncoding calls encoderEnded, which
    // clears open_.
    void closeOpenEncoder() {
        if (!open_) return;
        misuse(misuseError(ErrorCode::encoderMisuse, "command buffer committed with an open encoder"));
        open_->endEncoding();
    }
    // Reads both timestamps and scales ticks to seconds: timestampPeriod is nanoseconds per tick,
    // so with a period of 1.0, a stamp of 2,000,000,000 becomes 2.0 seconds. If the read fails,
    // the times stay 0. It then drops the encoders and retained objects and returns the slot,
    // leaving slot_ null.
    void finish() {
        std::uint64_t stamps[2] = {0, 0};
        if (vkGetQueryPoolResults(core_->device, slot_->queries, kStartQuery, 2, sizeof stamps, stamps, sizeof stamps[0],
                                  VK_QUERY_RESULT_64_BIT) == VK_SUCCESS) {
            const double period = static_cast<double>(core_->properties.limits.timestampPeriod) * 1e-9;
            gpuStart_ = static_cast<double>(stamps[0]) * period;
            gpuEnd_ = static_cast<double>(stamps[1]) * period;
        }
        status_ = CommandBufferStatus::completed;
        encoders_.clear();
        retained_.clear();
        core_->freeSlots.push_back(std::move(slot_));
    }

    // The shared core keeps the device, the queue and the free slot list alive for as long as any
    // command buffer exists.
    std::shared_ptr<Core> core_;
    std::shared_ptr<InFlightList> inFlight_;
    // Null once finish has returned the slot to the core.
    std::unique_ptr<Slot> slot_;
    std::string label_;
    CommandBufferStatus status_ = CommandBufferStatus::notEnqueued;
    // Owns every encoder made on this command buffer, including ended ones, because the caller
    // holds raw pointers to them.
    std::vector<std::unique_ptr<CommandEncoder>> encoders_;
    // Non-owning pointer to the open encoder, or null; it points into encoders_.
    CommandEncoder* open_ = nullptr;
    std::vector<std::shared_ptr<const void>> retained_;
    std::vector<std::function<void(CommandBuffer&)>> handlers_;
    std::optional<Error> error_;
    double gpuStart_ = 0, gpuEnd_ = 0;
    // Keep the start and end timestamps to one write each, whichever of endRendering and submit
    // writes the end one.
    bool startStamped_ = false, endStamped_ = false;
    // Whether a render encoder's scope is still open, and whether it ends in a multisample
    // resolve.
    bool renderingOpen_ = false, renderingResolves_ = false;
    // Emptied by submit once every image has been presented.
    std::vector<Presentation> presentations_;
};

// ---- Encoders: shared bookkeeping ----------------------------------------------------------------

template <class Base>
class EncoderBase : public Base {
public:
    // The command buffer owns this encoder through encoders_, so the reference stays valid for the
    // encoder's whole life.
    explicit EncoderBase(VulkanCommandBuffer& cb) : cb_(cb) {}
    void setLabel(std::string label) override { label_ = std::move(label); }
    std::optional<Error> error() const override { return error_; }

protected:
    // Once endEncoding has run, every further call records a misuse and is ignored.
    bool active(const char* what) {
        if (ended_) {
            fail(misuseError(ErrorCode::encoderMisuse, std::string(what) + " after endEncoding"));
            return false;
        }
        return true;
    }
    // The error goes both to the encoder and to the command buffer; each keeps only its first
    // error.
    void fail(Error e) {
        if (!error_) error_ = e;
        cb_.misuse(std::move(e));
    }
    // bindingFor maps stage, kind and index to a binding number; an index with no binding records
    // indexOutOfRange. The callers call this before active, so on an ended encoder an out-of-range
    // index is the error that is recorded.
    std::optional<std::uint32_t> slot(SlotStage stage, SlotKind kind, int index, const char* what) {
        auto binding = bindingFor(stage, kind, index);
        if (!binding) fail(misuseError(ErrorCode::indexOutOfRange, std::string(what) + " index " + std::to_string(index) + " is outside the binding table"));
        return binding;
    }
    // Caps a single set-bytes call at kMaxSetBytes; longer data is refused, not truncated.
    bool bytesFit(std::size_t length) {
        if (length <= kMaxSetBytes) return true;
        fail(misuseError(ErrorCode::bytesTooLarge, "set-bytes of " + std::to_string(length) + " bytes; at most " +
                                                      std::to_string(kMaxSetBytes) + " per call"));
        return false;
    }
    // After this, active refuses every call, and the command buffer may open its next encoder.
    void end() {
        ended_ = true;
        cb_.encoderEnded();
    }

    VulkanCommandBuffer& cb_;
    std::string label_;
    std::optional<Error> error_;
    bool ended_ = false;
};

// Builds the binding table from the slot ranges: binding firstBinding + i gets a storage buffer
// for buffers, a sampler for samplers, a storage image for kernel textures and a sampled image for
// other textures. For example, a fragment texture range with firstBinding 4 and count 3 fills
// slots 4 to 6 as sampled images. Every range must end within N, and uncovered slots keep binding
// 0 and used false.
template <std::size_t N, class Ranges>
std::array<BoundSlot, N> emptySlots(const Ranges& ranges) {
    std::array<BoundSlot, N> slots{};
    for (const SlotRange& r : ranges)
        for (int i = 0; i < r.count; ++i) {
            BoundSlot& s = slots[r.firstBinding + static_cast<std::uint32_t>(i)];
            s.binding = r.firstBinding + static_cast<std::uint32_t>(i);
            s.type = r.kind == SlotKind::buffer    ? VK_DESCRIPTOR_TYPE_STORAGE_BUFFER
                     : r.kind == SlotKind::sampler ? VK_DESCRIPTOR_TYPE_SAMPLER
                     : r.stage == SlotStage::kernel ? VK_DESCRIPTOR_TYPE_STORAGE_IMAGE
                                                    : VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE;
        }
    return slots;
}

// Null for a null pointer or an object of another backend; callers treat that as nothing to bind
// or a silent no-op.
VulkanBuffer* asVulkan(const std::shared_ptr<Buffer>& b) { return dynamic_cast<VulkanBuffer*>(b.get()); }
VulkanTexture* asVulkan(const std::shared_ptr<Texture>& t) { return dynamic_cast<VulkanTexture*>(t.get()); }

// ---- Render encoder ------------------------------------------------------------------------------

class VulkanRenderEncoder final : public EncoderBase<RenderCommandEncoder> {
public:
    using Command = std::function<void(VkCommandBuffer)>;

    // Render commands are captured as closures holding copied values and replayed in endEncoding,
    // after the barriers for every sampled texture and attachment. hasDepth_ decides whether depth
    // state is accepted and whether a depth attachment is passed to rendering.
    VulkanRenderEncoder(VulkanCommandBuffer& cb, const RenderPassDescriptor& pass, VkExtent2D extent)
        : EncoderBase(cb), pass_(pass), extent_(extent), slots_(emptySlots<kRenderBindingCount>(kRenderSlots)) {
        hasDepth_ = pass.depthAttachment.texture != nullptr;
    }

    void setRenderPipelineState(const std::shared_ptr<RenderPipelineState>& pipeline) override {
        auto* p = dynamic_cast<VulkanRenderPipeline*>(pipeline.get());
        // A null pipeline, or one from another backend, is ignored without an error.
        if (!active("setRenderPipelineState") || !p) return;
        cb_.retain(pipeline);
        pipelineSet_ = true;
        VkPipeline handle = p->pipeline;
        commands_.push_back([handle](VkCommandBuffer cmd) { vkCmdBindPipeline(cmd, VK_PIPELINE_BIND_POINT_GRAPHICS, handle); });
    }

    void setDepthStencilState(const std::shared_ptr<DepthStencilState>& state) override {
        // Ignored without a depth attachment, so depth testing stays disabled, as endEncoding sets
        // it before the replay.
        if (!active("setDepthStencilState") || !state || !hasDepth_) return;
        // The descriptor is copied so the closure does not depend on the state object at replay
        // time.
        const DepthStencilDescriptor d = state->descriptor();
        commands_.push_back([d](VkCommandBuffer cmd) {
            vkCmdSetDepthTestEnable(cmd, VK_TRUE);
            vkCmdSetDepthWriteEnable(cmd, d.depthWriteEnabled ? VK_TRUE : VK_FALSE);
            vkCmdSetDepthCompareOp(cmd, toVk(d.depthCompareFunction));
        });
    }

    void setCullMode(CullMode mode) override {
        if (!active("setCullMode")) return;
        commands_.push_back([mode](VkCommandBuffer cmd) { vkCmdSetCullMode(cmd, toVk(mode)); });
    }

    void setFrontFacingWinding(Winding winding) override {
        if (!active("setFrontFacingWinding")) return;
        commands_.push_back([winding](VkCommandBuffer cmd) { vkCmdSetFrontFace(cmd, toVk(winding)); });
    }

    void setViewport(const Viewport& viewport) override {
        if (!active("setViewport")) return;
        const VkViewport v = toVk(viewport);
        commands_.push_back([v](VkCommandBuffer cmd) { vkCmdSetViewport(cmd, 0, 1, &v); });
    }

    void setScissorRect(const ScissorRect& rect) override {
        if (!active("setScissorRect")) return;
        // The scissor is clamped to the attachments' extent. With an 800x600 target, a rect at
        // (-10, 500) sized 100x200 becomes (0, 500) sized 100x100.
        const int x = std::clamp(rect.x, 0, static_cast<int>(extent_.width));
        const int y = std::clamp(rect.y, 0, static_cast<int>(extent_.height));
        const VkRect2D r{{x, y},
                         {static_cast<std::uint32_t>(std::clamp(rect.width, 0, static_cast<int>(extent_.width) - x)),
                          static_cast<std::uint32_t>(std::clamp(rect.height, 0, static_cast<int>(extent_.height) - y))}};
        commands_.push_back([r](VkCommandBuffer cmd) { vkCmdSetScissor(cmd, 0, 1, &r); });
    }

    void setDepthBias(float depthBias, float slopeScale, float clamp) override {
        if (!active("setDepthBias")) return;
        // Vulkan takes constant factor, clamp, slope factor in that order, hence the reordering.
        // Bias stays enabled for the rest of the pass once set.
        commands_.push_back([=](VkCommandBuffer cmd) {
            vkCmdSetDepthBiasEnable(cmd, VK_TRUE);
            vkCmdSetDepthBias(cmd, depthBias, clamp, slopeScale);
        });
    }

    void setBlendColor(float red, float green, float blue, float alpha) override {
        if (!active("setBlendColor")) return;
        const std::array<float, 4> c{red, green, blue, alpha};
        commands_.push_back([c](VkCommandBuffer cmd) { vkCmdSetBlendConstants(cmd, c.data()); });
    }

    void setVertexBuffer(const std::shared_ptr<Buffer>& buffer, std::size_t offset, int index) override {
        bindBuffer(SlotStage::vertex, buffer, offset, index);
    }
    void setFragmentBuffer(const std::shared_ptr<Buffer>& buffer, std::size_t offset, int index) override {
        bindBuffer(SlotStage::fragment, buffer, offset, index);
    }
    void setVertexBytes(const void* bytes, std::size_t length, int index) override {
        bindBytes(SlotStage::vertex, bytes, length, index);
    }
    void setFragmentBytes(const void* bytes, std::size_t length, int index) override {
        bindBytes(SlotStage::fragment, bytes, length, index);
    }
    void setVertexTexture(const std::shared_ptr<Texture>& texture, int index) override {
        bindTexture(SlotStage::vertex, texture, index);
    }
    void setFragmentTexture(const std::shared_ptr<Texture>& texture, int index) override {
        bindTexture(SlotStage::fragment, texture, index);
    }
    void setVertexSamplerState(const std::shared_ptr<SamplerState>& sampler, int index) override {
        bindSampler(SlotStage::vertex, sampler, index);
    }
    void setFragmentSamplerState(const std::shared_ptr<SamplerState>& sampler, int index) override {
        bindSampler(SlotStage::fragment, sampler, index);
    }

    void drawPrimitives(PrimitiveType type, int vertexStart, int vertexCount, int instanceCount) override {
        // Non-positive counts make the draw a no-op, and a negative vertexStart is clamped to 0.
        // Topology is set with every draw because it is dynamic state shared by all pipelines.
        if (!readyToDraw("drawPrimitives") || vertexCount <= 0 || instanceCount <= 0) return;
        const auto first = static_cast<std::uint32_t>(std::max(vertexStart, 0));
        commands_.push_back([type, first, vertexCount, instanceCount](VkCommandBuffer cmd) {
            vkCmdSetPrimitiveTopology(cmd, toVk(type));
            vkCmdDraw(cmd, static_cast<std::uint32_t>(vertexCount), static_cast<std::uint32_t>(instanceCount), first, 0);
        });
    }

    void drawIndexedPrimitives(PrimitiveType type, int indexCount, IndexType indexType,
                               const std::shared_ptr<Buffer>& indexBuffer, std::size_t indexBufferOffset,
                               int instanceCount) override {
        auto* b = asVulkan(indexBuffer);
        // A missing index buffer is reported even on an ended encoder, since this check runs
        // before readyToDraw.
        if (!b) {
            fail(misuseError(ErrorCode::encoderMisuse, "drawIndexedPrimitives without an index buffer"));
            return;
        }
        if (!readyToDraw("drawIndexedPrimitives") || indexCount <= 0 || instanceCount <= 0) return;
        // The offset must be a multiple of the index size, and the whole range must lie in the
        // buffer: 100 uint16 indices at offset 6 need a buffer of at least 206 bytes.
        const std::size_t stride = indexType == IndexType::uint16 ? 2 : 4;
        if (indexBufferOffset % stride != 0 || indexBufferOffset + stride * static_cast<std::size_t>(indexCount) > b->length()) {
            fail(misuseError(ErrorCode::indexOutOfRange, "index range outside buffer " + b->label()));
            return;
        }
        cb_.retain(indexBuffer);
        VkBuffer handle = b->handle();
        const VkIndexType vkType = indexType == IndexType::uint16 ? VK_INDEX_TYPE_UINT16 : VK_INDEX_TYPE_UINT32;
        commands_.push_back([=](VkCommandBuffer cmd) {
            vkCmdSetPrimitiveTopology(cmd, toVk(type));
            vkCmdBindIndexBuffer(cmd, handle, indexBufferOffset, vkType);
            // The offset goes to vkCmdBindIndexBuffer, so the first index, the vertex offset and
            // the first instance are all 0.
            vkCmdDrawIndexed(cmd, static_cast<std::uint32_t>(indexCount), static_cast<std::uint32_t>(instanceCount), 0, 0, 0);
        });
    }

    // Ending runs the recorded pass: barriers first, then the rendering scope begins, the default
    // dynamic state is set, and the captured commands are replayed in order. The scope is left
    // open for the command buffer to end later.
    void endEncoding() override {
        if (!active("endEncoding")) return;
        end();
        // renderCmd ends any earlier scope still open, so these barriers are recorded outside a
        // rendering scope.
        VkCommandBuffer cmd = cb_.renderCmd();
        BarrierBatch batch;
        // Every texture bound for sampling during the pass, across all its mip levels, is moved to
        // read-only before the scope begins. A texture unbound later still has its entry in
        // sampled_.
        for (const auto& t : sampled_) batch.add(*t, 0, t->mipmapLevelCount(), VK_IMAGE_LAYOUT_READ_ONLY_OPTIMAL, false);

        std::array<VkRenderingAttachmentInfo, kMaxColorAttachments> colors{};
        std::uint32_t colorCount = 0;
        bool resolves = false;
        // colorCount is the highest attachment index that has a texture, plus 1; entries below it
        // without a texture keep a null image view.
        for (int i = 0; i < kMaxColorAttachments; ++i) {
            const RenderPassColorAttachment& a = pass_.colorAttachments[static_cast<std::size_t>(i)];
            VkRenderingAttachmentInfo& info = colors[static_cast<std::size_t>(i)];
            info.sType = VK_STRUCTURE_TYPE_RENDERING_ATTACHMENT_INFO;
            auto* t = asVulkan(a.texture);
            if (!t) continue;
            colorCount = static_cast<std::uint32_t>(i + 1);
            // The last argument is true unless the attachment loads its old contents, that is, for
            // clear and dontCare.
            batch.add(*t, 0, 1, VK_IMAGE_LAYOUT_ATTACHMENT_OPTIMAL, a.loadAction != LoadAction::load);
            info.imageView = t->levelView();
            info.imageLayout = VK_IMAGE_LAYOUT_ATTACHMENT_OPTIMAL;
            info.loadOp = toVk(a.loadAction);
            info.storeOp = a.storeAction == StoreAction::store ? VK_ATTACHMENT_STORE_OP_STORE : VK_ATTACHMENT_STORE_OP_DONT_CARE;
            info.clearValue.color = {{static_cast<float>(a.clearColor.red), static_cast<float>(a.clearColor.green),
                                      static_cast<float>(a.clearColor.blue), static_cast<float>(a.clearColor.alpha)}};
            // Resolving needs both a multisampleResolve store action and a Vulkan resolve texture.
            // The store op then becomes DONT_CARE, so only the averaged resolve image keeps the
            // result.
            if (auto* r = asVulkan(a.resolveTexture); r && a.storeAction == StoreAction::multisampleResolve) {
                batch.add(*r, 0, 1, VK_IMAGE_LAYOUT_ATTACHMENT_OPTIMAL, true);
                info.resolveMode = VK_RESOLVE_MODE_AVERAGE_BIT;
                info.resolveImageView = r->levelView();
                info.resolveImageLayout = VK_IMAGE_LAYOUT_ATTACHMENT_OPTIMAL;
                resolves = true;
            }
        }
        VkRenderingAttachmentInfo depth{VK_STRUCTURE_TYPE_RENDERING_ATTACHMENT_INFO};
        if (auto* d = asVulkan(pass_.depthAttachment.texture)) {
            batch.add(*d, 0, 1, VK_IMAGE_LAYOUT_ATTACHMENT_OPTIMAL, pass_.depthAttachment.loadAction != LoadAction::load);
            depth.imageView = d->levelView();
            depth.imageLayout = VK_IMAGE_LAYOUT_ATTACHMENT_OPTIMAL;
            depth.loadOp = toVk(pass_.depthAttachment.loadAction);
            depth.storeOp = pass_.depthAttachment.storeAction == StoreAction::store ? VK_ATTACHMENT_STORE_OP_STORE
                                                                                     : VK_ATTACHMENT_STORE_OP_DONT_CARE;
            // The stencil clear value is fixed at 0; this encoder sets no other stencil state.
            depth.clearValue.depthStencil = {static_cast<float>(pass_.depthAttachment.clearDepth), 0};
        }
        // All barriers go out in one flush before vkCmdBeginRendering, since layouts cannot change
        // inside the scope.
        batch.flush(cmd);

        VkRenderingInfo info{VK_STRUCTURE_TYPE_RENDERING_INFO};
        info.renderArea = {{0, 0}, extent_};
        info.layerCount = 1;
        info.colorAttachmentCount = colorCount;
        info.pColorAttachments = colors.data();
        info.pDepthAttachment = hasDepth_ ? &depth : nullptr;
        vkCmdBeginRendering(cmd, &info);
        // The start timestamp goes inside the scope; it is a no-op if earlier work already wrote
        // it.
        cb_.renderingBegun();
        // Each pass starts from the same dynamic state, whatever the previous pass left: a
        // full-extent viewport flipped like toVk, full scissor, no culling, clockwise front faces,
        // a triangle list, depth test, write and bias off, and zero blend constants. The replayed
        // commands then override it.
        const VkViewport viewport = toVk(Viewport{0, 0, static_cast<double>(extent_.width), static_cast<double>(extent_.height), 0, 1});
        const VkRect2D scissor{{0, 0}, extent_};
        const float zero[4] = {0, 0, 0, 0};
        vkCmdSetViewport(cmd, 0, 1, &viewport);
        vkCmdSetScissor(cmd, 0, 1, &scissor);
        vkCmdSetCullMode(cmd, VK_CULL_MODE_NONE);
        vkCmdSetFrontFace(cmd, toVk(Winding::clockwise));
        vkCmdSetPrimitiveTopology(cmd, VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST);
        vkCmdSetDepthTestEnable(cmd, VK_FALSE);
        vkCmdSetDepthWriteEnable(cmd, VK_FALSE);
        vkCmdSetDepthCompareOp(cmd, VK_COMPARE_OP_ALWAYS);
        vkCmdSetDepthBiasEnable(cmd, VK_FALSE);
        vkCmdSetDepthBias(cmd, 0, 0, 0);
        vkCmdSetBlendConstants(cmd, zero);
        for (const Command& c : commands_) c(cmd);
        // The scope stays open; resolves tells the command buffer not to write the end timestamp
        // inside it.
        cb_.renderingRecorded(resolves);
        // Releases the closures and what they captured; the pass cannot be replayed twice because
        // active refuses a second endEncoding.
        commands_.clear();
    }

private:
    // A draw needs a pipeline. If any binding changed since the last draw, a descriptor push is
    // queued before it, carrying a copy of the whole table, because later binds change slots_
    // before the replay. dirty_ starts true, so the first draw always pushes.
    bool readyToDraw(const char* what) {
        if (!active(what)) return false;
        if (!pipelineSet_) {
            fail(misuseError(ErrorCode::encoderMisuse, std::string(what) + " without a pipeline"));
            return false;
        }
        if (dirty_) {
            dirty_ = false;
            // The closure keeps a raw pointer to the core; the command buffer holds the core for
            // at least as long as the replay runs.
            Core* core = &cb_.core();
            commands_.push_back([core, slots = slots_](VkCommandBuffer cmd) {
                pushDescriptors(*core, cmd, VK_PIPELINE_BIND_POINT_GRAPHICS, core->renderLayout, slots);
            });
        }
        return true;
    }

    // A null buffer, or an offset at or past the end (offset 256 in a 256-byte buffer), unbinds
    // the slot instead of recording an error. The range runs from the offset to the end of the
    // buffer.
    void bindBuffer(SlotStage stage, const std::shared_ptr<Buffer>& buffer, std::size_t offset, int index) {
        auto binding = slot(stage, SlotKind::buffer, index, "buffer");
        if (!active("set buffer") || !binding) return;
        auto* b = asVulkan(buffer);
        BoundSlot& s = slots_[*binding];
        s.used = b != nullptr && offset < b->length();
        if (s.used) {
            s.buffer = {b->handle(), offset, VK_WHOLE_SIZE};
            cb_.retain(buffer);
        }
        dirty_ = true;
    }

    // The bytes are copied into the arena at once, so the caller may reuse its memory right after
    // the call. Every call takes fresh arena space, even for the same slot.
    void bindBytes(SlotStage stage, const void* bytes, std::size_t length, int index) {
        auto binding = slot(stage, SlotKind::buffer, index, "bytes");
        if (!active("set bytes") || !binding || !bytesFit(length)) return;
        auto info = cb_.arenaCopy(bytes, length);
        if (!info) {
            fail(Error{ErrorCode::outOfMemory, "set-bytes arena could not grow"});
            return;
        }
        BoundSlot& s = slots_[*binding];
        s.used = true;
        s.buffer = *info;
        dirty_ = true;
    }

    // A bound texture is also listed in sampled_ so endEncoding can move it to read-only; a null
    // texture unbinds the slot.
    void bindTexture(SlotStage stage, const std::shared_ptr<Texture>& texture, int index) {
        auto binding = slot(stage, SlotKind::texture, index, "texture");
        if (!active("set texture") || !binding) return;
        auto* t = asVulkan(texture);
        BoundSlot& s = slots_[*binding];
        s.used = t != nullptr;
        if (t) {
            s.image = {VK_NULL_HANDLE, t->sampledView(), VK_IMAGE_LAYOUT_READ_ONLY_OPTIMAL};
            cb_.retain(texture);
            sampled_.push_back(t);
        }
        dirty_ = true;
    }

    // Samplers fill only the sampler field of the image info; a null or foreign sampler unbinds
    // the slot.
    void bindSampler(SlotStage stage, const std::shared_ptr<SamplerState>& sampler, int index) {
        auto binding = slot(stage, SlotKind::sampler, index, "sampler");
        if (!active("set sampler") || !binding) return;
        auto* s = dynamic_cast<VulkanSampler*>(sampler.get());
        BoundSlot& b = slots_[*binding];
        b.used = s != nullptr;
        if (s) {
            b.image = {s->sampler, VK_NULL_HANDLE, VK_IMAGE_LAYOUT_UNDEFINED};
            cb_.retain(sampler);
        }
        dirty_ = true;
    }

    // Copy of the descriptor, read again at endEncoding to build the attachments.
    RenderPassDescriptor pass_;
    // The common size of all attachments, checked in makeRenderCommandEncoder; it bounds the
    // render area, the default viewport and the scissor clamp.
    VkExtent2D extent_;
    bool hasDepth_ = false;
    bool pipelineSet_ = false;
    bool dirty_ = true;
    std::array<BoundSlot, kRenderBindingCount> slots_;
    std::vector<VulkanTexture*> sampled_;  // kept alive by the command buffer
    // Closures replayed in order at endEncoding; empty after it.
    std::vector<Command> commands_;
};

// Before the encoder opens, every attachment must be a Vulkan render-target texture of the right
// format kind, not 3D, and all must match in size. All but the resolve textures must match in
// sample count, and at least one attachment must be present. The first problem found is the one
// reported; check returns early once a problem is set.
RenderCommandEncoder* VulkanCommandBuffer::makeRenderCommandEncoder(const RenderPassDescriptor& pass) {
    if (!canOpen()) return nullptr;
    std::optional<VkExtent2D> extent;
    std::optional<int> samples;
    std::string problem;
    auto check = [&](const std::shared_ptr<Texture>& texture, bool depth, const char* role) {
        if (!texture || !problem.empty()) return;
        auto* t = asVulkan(texture);
        if (!t) problem = std::string(role) + " is not a texture of this device";
        else if (!(t->descriptor().usage & TextureUsage::renderTarget)) problem = std::string(role) + " " + t->label() + " is not a render target";
        else if (isDepthFormat(t->pixelFormat()) != depth) problem = std::string(role) + " " + t->label() + " has the wrong kind of format";
        else if (t->textureType() == TextureType::type3D) problem = std::string(role) + " " + t->label() + " is a 3D texture";
        else {
            // Only level 0 is compared; the first attachment checked sets the extent the others
            // must match.
            const VkExtent3D e = t->levelExtent(0);
            if (extent && (extent->width != e.width || extent->height != e.height)) problem = "attachments differ in size";
            extent = VkExtent2D{e.width, e.height};
            // Resolve textures are left out of the sample-count match, since they hold the
            // single-sample result of a multisample attachment.
            if (std::string(role) != "resolve texture") {
                if (samples && *samples != t->sampleCount()) problem = "attachments differ in sample count";
                samples = t->sampleCount();
            }
        }
    };
    for (const auto& a : pass.colorAttachments) {
        check(a.texture, false, "colour attachment");
        if (a.texture && a.storeAction == StoreAction::multisampleResolve) {
            // Reported when the store action asks for a resolve but no resolve texture is given;
            // check then skips the null texture.
            if (!a.resolveTexture) problem = "multisample resolve without a resolve texture";
            check(a.resolveTexture, false, "resolve texture");
        }
    }
    check(pass.depthAttachment.texture, true, "depth attachment");
    // Reached when no attachment had a texture at all, since every successful check sets extent;
    // an earlier problem takes precedence.
    if (!extent && problem.empty()) problem = "a render pass without attachments";
    if (!problem.empty()) {
        misuse(Error{ErrorCode::invalidDescriptor, "render pass: " + problem});
        return nullptr;
    }
    // Attachments are retained only after validation passes; retain ignores null entries.
    for (const auto& a : pass.colorAttachments) {
        retain(a.texture);
        retain(a.resolveTexture);
    }
    retain(pass.depthAttachment.texture);
    return open(std::make_unique<VulkanRenderEncoder>(*this, pass, *extent));
}

// ---- Compute encoder -----------------------------------------------------------------------------

class VulkanComputeEncoder final : public EncoderBase<ComputeCommandEncoder> {
public:
    // Unlike the render encoder, it records each dispatch directly into the command buffer as it
    // is made; binds only change the table and the texture list.
    explicit VulkanComputeEncoder(VulkanCommandBuffer& cb)
        : EncoderBase(cb), slots_(emptySlots<kComputeBindingCount>(kComputeSlots)) {}

    void setComputePipelineState(const std::shared_ptr<ComputePipelineState>& pipeline) override {
        auto* p = dynamic_cast<VulkanComputePipeline*>(pipeline.get());
        // A null or foreign pipeline is ignored without an error, so a later dispatch fails for
        // lack of one.
        if (!active("setComputePipelineState") || !p) return;
        cb_.retain(pipeline);
        pipeline_ = p;
    }

    void setBuffer(const std::shared_ptr<Buffer>& buffer, std::size_t offset, int index) override {
        auto binding = slot(SlotStage::kernel, SlotKind::buffer, index, "buffer");
        if (!active("setBuffer") || !binding) return;
        auto* b = asVulkan(buffer);
        BoundSlot& s = slots_[*binding];
        // Same rule as the render encoder: a null buffer, or an offset at or past the end, leaves
        // the slot unbound.
        s.used = b != nullptr && offset < b->length();
        if (s.used) {
            s.buffer = {b->handle(), offset, VK_WHOLE_SIZE};
            cb_.retain(buffer);
        }
    }

    void setBytes(const void* bytes, std::size_t length, int index) override {
        auto binding = slot(SlotStage::kernel, SlotKind::buffer, index, "bytes");
        if (!active("setBytes") || !binding || !bytesFit(length)) return;
        auto info = cb_.arenaCopy(bytes, length);
        if (!info) {
            fail(Error{ErrorCode::outOfMemory, "set-bytes arena could not grow"});
            return;
        }
        slots_[*binding].used = true;
        slots_[*binding].buffer = *info;
    }

    void setTexture(const std::shared_ptr<Texture>& texture, int index) override {
        auto binding = slot(SlotStage::kernel, SlotKind::texture, index, "texture");
        if (!active("setTexture") || !binding) return;
        auto* t = asVulkan(texture);
        BoundSlot& s = slots_[*binding];
        s.used = t != nullptr;
        // textures_ lists the storage images for the barrier at each dispatch; binding null clears
        // the entry along with the slot.
        textures_[*binding - kComputeSlots[1].firstBinding] = t;
        if (t) {
            s.image = {VK_NULL_HANDLE, t->levelView(), VK_IMAGE_LAYOUT_GENERAL};
            cb_.retain(texture);
        }
    }

    void dispatchThreadgroups(Size3 groups, Size3 perGroup) override {
        // Threadgroups are turned into a total thread count and dispatch divides it again by the
        // pipeline's local size: 4 groups of 64 threads give a 256-thread grid.
        dispatch(Size3{groups.width * perGroup.width, groups.height * perGroup.height, groups.depth * perGroup.depth});
    }
    // The threads-per-group argument is ignored; the group size comes from the pipeline's
    // localSize.
    void dispatchThreads(Size3 threads, Size3) override { dispatch(threads); }

    void endEncoding() override {
        // Ending records nothing, because each dispatch was already recorded when it was made.
        if (active("endEncoding")) end();
    }

private:
    void dispatch(Size3 grid) {
        if (!active("dispatch")) return;
        if (!pipeline_) {
            fail(misuseError(ErrorCode::encoderMisuse, "dispatch without a pipeline"));
            return;
        }
        // A grid with any zero dimension records nothing at all, not even the barrier.
        if (grid.width == 0 || grid.height == 0 || grid.depth == 0) return;
        // cmd() ends a render scope left open and writes the start timestamp first.
        VkCommandBuffer cmd = cb_.cmd();
        Core& core = cb_.core();
        BarrierBatch batch;
        // Every dispatch moves its storage images to GENERAL, which also orders it after earlier
        // GPU work.
        for (VulkanTexture* t : textures_)
            if (t) batch.add(*t, 0, 1, VK_IMAGE_LAYOUT_GENERAL, false);
        batch.flush(cmd);
        vkCmdBindPipeline(cmd, VK_PIPELINE_BIND_POINT_COMPUTE, pipeline_->pipeline);
        pushDescriptors(core, cmd, VK_PIPELINE_BIND_POINT_COMPUTE, core.computeLayout, slots_);
        // The exact grid goes to the shader as 16 bytes of push constants, with the fourth word 0,
        // while the group count below is rounded up.
        const std::uint32_t size[4] = {grid.width, grid.height, grid.depth, 0};
        vkCmdPushConstants(cmd, core.computeLayout, VK_SHADER_STAGE_COMPUTE_BIT, 0, sizeof size, size);
        const Size3 local = pipeline_->localSize;
        // Rounded-up division: a grid width of 100 with a local width of 64 runs 2 groups, or 128
        // invocations.
        vkCmdDispatch(cmd, (grid.width + local.width - 1) / local.width, (grid.height + local.height - 1) / local.height,
                      (grid.depth + local.depth - 1) / local.depth);
    }

    VulkanComputePipeline* pipeline_ = nullptr;
    std::array<BoundSlot, kComputeBindingCount> slots_;
    // One entry per texture binding of the compute table, holding at most 8.
    std::array<VulkanTexture*, 8> textures_{};
};

ComputeCommandEncoder* VulkanCommandBuffer::makeComputeCommandEncoder() {
    if (!canOpen()) return nullptr;
    return open(std::make_unique<VulkanComputeEncoder>(*this));
}

// ---- Blit encoder --------------------------------------------------------------------------------

class VulkanBlitEncoder final : public EncoderBase<BlitCommandEncoder> {
public:
    using EncoderBase::EncoderBase;

    // Each level is blitted with linear filtering from the level above it: the source level goes
    // to TRANSFER_SRC and the target level to TRANSFER_DST, with its old contents discarded. A
    // 256x256 texture with 9 levels takes 8 blits, and a single-level texture takes none. Level
    // numbers are relative to the texture's baseLevel.
    void generateMipmaps(const std::shared_ptr<Texture>& texture) override {
        auto* t = asVulkan(texture);
        if (!active("generateMipmaps") || !t) return;
        // Memoryless and depth textures are refused, since the blit reads and filters colour data.
        if (t->descriptor().storageMode == StorageMode::memoryless || isDepthFormat(t->pixelFormat())) {
            fail(misuseError(ErrorCode::encoderMisuse, "generateMipmaps on " + t->label() + ", which cannot be filtered"));
            return;
        }
        cb_.retain(texture);
        VkCommandBuffer cmd = cb_.cmd();
        const VkImage image = t->state().image;
        for (int level = 1; level < t->mipmapLevelCount(); ++level) {
            BarrierBatch batch;
            batch.add(*t, level - 1, 1, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, false);
            batch.add(*t, level, 1, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, true);
            batch.flush(cmd);
            const VkExtent3D from = t->levelExtent(level - 1), to = t->levelExtent(level);
            VkImageBlit blit{};
            blit.srcSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, static_cast<std::uint32_t>(t->baseLevel() + level - 1), 0, 1};
            blit.srcOffsets[1] = {static_cast<std::int32_t>(from.width), static_cast<std::int32_t>(from.height),
                                  static_cast<std::int32_t>(from.depth)};
            blit.dstSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, static_cast<std::uint32_t>(t->baseLevel() + level), 0, 1};
            blit.dstOffsets[1] = {static_cast<std::int32_t>(to.width), static_cast<std::int32_t>(to.height),
                                  static_cast<std::int32_t>(to.depth)};
            vkCmdBlitImage(cmd, image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL,
                           1, &blit, VK_FILTER_LINEAR);
        }
    }

    void scaleTexture(const std::shared_ptr<Texture>& source, const std::shared_ptr<Texture>& destination) override {
        auto* s = asVulkan(source);
        auto* d = asVulkan(destination);
        if (!active("scaleTexture") || !s || !d) return;
        // Only single-sample, non-3D colour textures are accepted; the blit filters linearly, and
        // the sizes may differ.
        if (isDepthFormat(s->pixelFormat()) || isDepthFormat(d->pixelFormat()) || s->sampleCount() > 1 || d->sampleCount() > 1 ||
            s->textureType() == TextureType::type3D || d->textureType() == TextureType::type3D) {
            fail(misuseError(ErrorCode::invalidDescriptor, "scaleTexture works on single-sample 2D colour textures"));
            return;
        }
        cb_.retain(source);
        cb_.retain(destination);
        VkCommandBuffer cmd = cb_.cmd();
        BarrierBatch batch;
        batch.add(*s, 0, 1, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, false);
        batch.add(*d, 0, 1, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, true);
        batch.flush(cmd);
        const VkExtent3D from = s->levelExtent(0), to = d->levelExtent(0);
        VkImageBlit blit{};
        blit.srcSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, static_cast<std::uint32_t>(s->baseLevel()), 0, 1};
        // Only level 0 of each texture, with a depth of 1, is scaled from its full extent onto the
        // other's full extent.
        blit.srcOffsets[1] = {static_cast<std::int32_t>(from.width), static_cast<std::int32_t>(from.height), 1};
        blit.dstSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, static_cast<std::uint32_t>(d->baseLevel()), 0, 1};
        blit.dstOffsets[1] = {static_cast<std::int32_t>(to.width), static_cast<std::int32_t>(to.height), 1};
        vkCmdBlitImage(cmd, s->state().image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, d->state().image,
                       VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1, &blit, VK_FILTER_LINEAR);
    }

    void copyBuffer(const std::shared_ptr<Buffer>& source, std::size_t sourceOffset,
                    const std::shared_ptr<Buffer>& destination, std::size_t destinationOffset, std::size_t size) override {
        auto* s = asVulkan(source);
        auto* d = asVulkan(destination);
        // A zero size, or a null or foreign buffer, returns without an error.
        if (!active("copyBuffer") || !s || !d || size == 0) return;
        // Both ranges must lie inside their buffers: copying 64 bytes from offset 200 needs a
        // source of at least 264 bytes.
        if (sourceOffset + size > s->length() || destinationOffset + size > d->length()) {
            fail(misuseError(ErrorCode::indexOutOfRange, "copyBuffer outside a buffer"));
            return;
        }
        cb_.retain(source);
        cb_.retain(destination);
        // No image changes layout here; flushing an empty batch only records the ordering before
        // the copy.
        BarrierBatch().flush(cb_.cmd());
        const VkBufferCopy region{sourceOffset, destinationOffset, size};
        vkCmdCopyBuffer(cb_.cmd(), s->handle(), d->handle(), 1, &region);
    }

    void copyTexture(const std::shared_ptr<Texture>& source, int sourceLevel, const std::shared_ptr<Texture>& destination,
                     int destinationLevel) override {
        auto* s = asVulkan(source);
        auto* d = asVulkan(destination);
        if (!active("copyTexture") || !s || !d) return;
        // Levels are relative to each texture's base level and must exist in it.
        if (sourceLevel < 0 || sourceLevel >= s->mipmapLevelCount() || destinationLevel < 0 ||
            destinationLevel >= d->mipmapLevelCount()) {
            fail(misuseError(ErrorCode::indexOutOfRange, "copyTexture level out of range"));
            return;
        }
        const VkExtent3D extent = s->levelExtent(sourceLevel);
        const VkExtent3D other = d->levelExtent(destinationLevel);
        // Format, sample count and full extent must match exactly, since vkCmdCopyImage copies
        // texels without conversion.
        if (s->pixelFormat() != d->pixelFormat() || s->sampleCount() != d->sampleCount() || extent.width != other.width ||
            extent.height != other.height || extent.depth != other.depth) {
            fail(misuseError(ErrorCode::invalidDescriptor, "copyTexture between levels of different format or size"));
            return;
        }
        cb_.retain(source);
        cb_.retain(destination);
        VkCommandBuffer cmd = cb_.cmd();
        BarrierBatch batch;
        batch.add(*s, sourceLevel, 1, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, false);
        batch.add(*d, destinationLevel, 1, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, true);
        batch.flush(cmd);
        VkImageCopy region{};
        // The aspect comes from the texture state, so depth textures are copied as depth.
        region.srcSubresource = {s->state().aspect, static_cast<std::uint32_t>(s->baseLevel() + sourceLevel), 0, 1};
        region.dstSubresource = {d->state().aspect, static_cast<std::uint32_t>(d->baseLevel() + destinationLevel), 0, 1};
        region.extent = extent;
        vkCmdCopyImage(cmd, s->state().image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, d->state().image,
                       VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1, &region);
    }

    void endEncoding() override {
        if (active("endEncoding")) end();
    }
};

BlitCommandEncoder* VulkanCommandBuffer::makeBlitCommandEncoder() {
    if (!canOpen()) return nullptr;
    return open(std::make_unique<VulkanBlitEncoder>(*this));
}

// ---- Queue and in-flight list --------------------------------------------------------------------

namespace {

// Command buffers come from the core's free slots; makeCommandBuffer returns null when none is
// available, and callers must handle that.
class VulkanQueue final : public CommandQueue {
public:
    VulkanQueue(std::shared_ptr<Core> core, std::shared_ptr<InFlightList> inFlight, std::string label)
        : core_(std::move(core)), inFlight_(std::move(inFlight)), label_(std::move(label)) {}
    const std::string& label() const override { return label_; }
    std::shared_ptr<CommandBuffer> makeCommandBuffer() override {
        auto slot = core_->takeSlot();
        if (!slot) return nullptr;
        return std::make_shared<VulkanCommandBuffer>(core_, inFlight_, std::move(slot));
    }

private:
    std::shared_ptr<Core> core_;
    std::shared_ptr<InFlightList> inFlight_;
    std::string label_;
};

}  // namespace

std::shared_ptr<CommandQueue> makeQueue(std::shared_ptr<Core> core, std::shared_ptr<InFlightList> inFlight, std::string label) {
    return std::make_shared<VulkanQueue>(std::move(core), std::move(inFlight), std::move(label));
}

// finished() calls status(), which finishes any command buffer whose fence is signalled. Finished
// ones move to done first, and their handlers run only after the list walk, so a handler that
// commits a new command buffer, and so appends to this list, cannot disturb the iteration. The
// references in done are released when the function returns.
void pollInFlight(InFlightList& inFlight) {
    std::vector<std::shared_ptr<VulkanCommandBuffer>> done;
    auto& list = inFlight.buffers;
    for (auto it = list.begin(); it != list.end();) {
        if ((*it)->finished()) {
            done.push_back(std::move(*it));
            it = list.erase(it);
        } else {
            ++it;
        }
    }
    for (auto& cb : done)
        for (auto& handler : cb->takeHandlers()) handler(*cb);
}

// Blocks on each command buffer in turn, then drops the list's references. Completed handlers are
// not run here.
void drainInFlight(InFlightList& inFlight) {
    for (auto& cb : inFlight.buffers) cb->waitUntilCompleted();
    inFlight.buffers.clear();
}

}  // namespace quill::gpu::vk

namespace quill::gpu::vk {

// Presentations on a command buffer of another backend are ignored without an error.
void addPresentation(CommandBuffer& commandBuffer, Presentation presentation) {
    if (auto* cb = dynamic_cast<VulkanCommandBuffer*>(&commandBuffer)) cb->addPresentation(std::move(presentation));
}

}  // namespace quill::gpu::vk
