// Command buffers, the queue and the list of command buffers in flight, of the Vulkan
// implementation. Encoders are in VulkanRenderEncoder.cpp, VulkanComputeEncoder.cpp and
// VulkanBlitEncoder.cpp.

#include <algorithm>
#include <chrono>
#include <cstring>
#include <utility>

#include "platform/gpu/vulkan/VulkanCommands.h"

namespace quill::gpu::vk {

namespace {

double steadySeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace

VulkanCommandBuffer::VulkanCommandBuffer(std::shared_ptr<Core> core,
                                         std::shared_ptr<InFlightList> inFlight,
                                         std::unique_ptr<Slot> slot)
    : core_(std::move(core)), inFlight_(std::move(inFlight)), slot_(std::move(slot)) {
    vkResetCommandPool(core_->fixed().device, slot_->pool, 0);
    vkResetFences(core_->fixed().device, 1, &slot_->fence);
    slot_->arenaBlock = 0;
    slot_->arenaOffset = 0;
    VkCommandBufferBeginInfo begin{VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO};
    begin.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
    vkBeginCommandBuffer(slot_->cmd, &begin);
    vkCmdResetQueryPool(slot_->cmd, slot_->queries, 0, 2);
}

VulkanCommandBuffer::~VulkanCommandBuffer() {
    if (status_ == CommandBufferStatus::notEnqueued && slot_) {
        // Dropped without commit: run what was recorded anyway, so that the image layouts the
        // layer has recorded for later command buffers are what the GPU really leaves behind.
        // Presentations go ahead too, so that every acquired image and its semaphore are used.
        rules_.closeOpenEncoder();
        enqueue();
    }
    // The threads work on this object until the watcher has seen its fence.
    if (status_ == CommandBufferStatus::committed) waitForWatcher();
    rules_.dropEncoders();
    retained_.clear();
    core_->returnSlot(std::move(slot_));
}

void VulkanCommandBuffer::commit() {
    if (!rules_.mayCommit(recording())) return;
    rules_.closeOpenEncoder();
    enqueue();
    inFlight_->lock()->push_back(shared_from_this());
}

// The thread that committed the command buffer may wait for it while the main thread's poll
// finishes it: whichever comes first finishes it, under the lock.
void VulkanCommandBuffer::waitUntilCompleted() {
    {
        std::lock_guard lock(finishMutex_);
        if (status_ != CommandBufferStatus::committed) return;
    }
    waitForWatcher();
    std::lock_guard lock(finishMutex_);
    if (status_ == CommandBufferStatus::committed) finish();
}

CommandBufferStatus VulkanCommandBuffer::status() {
    std::lock_guard lock(finishMutex_);
    if (status_ == CommandBufferStatus::committed && observed_.load(std::memory_order_acquire))
        finish();
    return status_;
}

std::optional<VkDescriptorBufferInfo> VulkanCommandBuffer::arenaCopy(const void* bytes,
                                                                     std::size_t length) {
    const auto align = static_cast<std::size_t>(std::max<VkDeviceSize>(
        core_->fixed().properties.limits.minStorageBufferOffsetAlignment, 16));
    Slot& s = *slot_;
    std::size_t offset = (s.arenaOffset + align - 1) / align * align;
    if (s.arenaBlock < s.arena.size() && offset + length > arenaBlockBytes) {
        ++s.arenaBlock;
        offset = 0;
    }
    if (s.arenaBlock >= s.arena.size()) {
        auto block = std::make_shared<VulkanBuffer>(core_, "set-bytes arena");
        if (!block->create(arenaBlockBytes, VK_BUFFER_USAGE_STORAGE_BUFFER_BIT))
            return std::nullopt;
        s.arena.push_back(std::move(block));
        offset = 0;
    }
    std::memcpy(static_cast<unsigned char*>(s.arena[s.arenaBlock]->contents()) + offset, bytes,
                length);
    s.arenaOffset = offset + length;
    return VkDescriptorBufferInfo{s.arena[s.arenaBlock]->handle(), offset,
                                  std::max<std::size_t>(length, 4)};
}

void VulkanCommandBuffer::addPresentation(Presentation presentation) {
    if (!recording()) {
        rules_.misuse(misuse::presentationAfterCommit());
        return;
    }
    retain(presentation.texture);
    retain(presentation.keepAlive);
    presentations_.push_back(std::move(presentation));
}

// Ends recording: each presentation's image goes to PRESENT_SRC. The submit waits for every
// acquire and signals every render-finished semaphore; then each image is presented on its own (a
// window that went out of date does not hold back the others). Both happen on the submitter.
void VulkanCommandBuffer::enqueue() {
    endRendering(true);
    stampStart();  // a command buffer without work
    if (!endStamped_)
        vkCmdWriteTimestamp2(slot_->cmd, VK_PIPELINE_STAGE_2_ALL_COMMANDS_BIT, slot_->queries,
                             endQuery);
    BarrierBatch batch;
    for (const Presentation& p : presentations_)
        if (auto* t = dynamic_cast<VulkanTexture*>(p.texture.get()))
            batch.add(*t, 0, 1, VK_IMAGE_LAYOUT_PRESENT_SRC_KHR, false);
    batch.flush(slot_->cmd);
    vkEndCommandBuffer(slot_->cmd);
    status_ = CommandBufferStatus::committed;
    // The threads are ended only with the core, which this object holds.
    core_->submitter().post([this](SubmitterState& own) { submitOnQueue(own); });
}

void VulkanCommandBuffer::submitOnQueue(SubmitterState& own) {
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
    {
        auto queue = core_->queue.use(own);
        submittedAt_ = steadySeconds();
        submitResult_ = vkQueueSubmit2(*queue, 1, &info, slot_->fence);
        for (Presentation& p : presentations_) {
            VkResult result = submitResult_;
            if (result == VK_SUCCESS) {
                VkPresentInfoKHR present{VK_STRUCTURE_TYPE_PRESENT_INFO_KHR};
                present.waitSemaphoreCount = 1;
                present.pWaitSemaphores = &p.rendered;
                present.swapchainCount = 1;
                present.pSwapchains = &p.swapchain;
                present.pImageIndices = &p.imageIndex;
                result = vkQueuePresentKHR(*queue, &present);
            }
            presentResults_.push_back(result);
        }
    }
    if (submitResult_ != VK_SUCCESS) {
        markObserved();
        return;
    }
    core_->watcher().post([this](WatcherState& watcher) { watchCompletion(watcher); });
}

void VulkanCommandBuffer::watchCompletion(WatcherState& own) {
    vkWaitForFences(core_->fixed().device, 1, &slot_->fence, VK_TRUE, UINT64_MAX);
    completedAt_ = steadySeconds();
    // Read here, not where the command buffer is finished: the software rasteriser answers only
    // once the work queued after this command buffer is drawn too, which takes seconds.
    if (vkGetQueryPoolResults(core_->fixed().device, slot_->queries, startQuery, 2, sizeof stamps_,
                              stamps_, sizeof stamps_[0], VK_QUERY_RESULT_64_BIT) != VK_SUCCESS)
        stamps_[0] = stamps_[1] = 0;
    // The work could start once submitted and once the command buffer before it was done.
    ableAt_ = std::min(std::max(submittedAt_, own.lastCompletion), completedAt_);
    own.lastCompletion = completedAt_;
    markObserved();
}

// Once `observed_` is set the main thread may finish and destroy this object at any moment: the
// waiters are woken through the core, which outlives every command buffer, and nothing of this
// object is touched after the store.
void VulkanCommandBuffer::markObserved() {
    Core* core = core_.get();
    observed_.store(true, std::memory_order_release);
    core->completions.announce();
}

void VulkanCommandBuffer::waitForWatcher() {
    core_->completions.waitUntil([this] { return observed_.load(std::memory_order_acquire); });
}

void VulkanCommandBuffer::stampStart() {
    if (startStamped_) return;
    vkCmdWriteTimestamp2(slot_->cmd, VK_PIPELINE_STAGE_2_TOP_OF_PIPE_BIT, slot_->queries,
                         startQuery);
    startStamped_ = true;
}

// Ends the open rendering scope, if any. When it holds the command buffer's last work and
// the driver writes timestamps in draw order, the end timestamp is written inside it.
void VulkanCommandBuffer::endRendering(bool last) {
    if (!renderingOpen_) return;
    if (last && core_->fixed().binnedTimestamps && !renderingResolves_) {
        vkCmdWriteTimestamp2(slot_->cmd, VK_PIPELINE_STAGE_2_TOP_OF_PIPE_BIT, slot_->queries,
                             endQuery);
        endStamped_ = true;
    }
    vkCmdEndRendering(slot_->cmd);
    renderingOpen_ = false;
}

void VulkanCommandBuffer::finish() {
    for (std::size_t i = 0; i < presentations_.size() && i < presentResults_.size(); ++i)
        if (presentations_[i].onPresented) presentations_[i].onPresented(presentResults_[i]);
    presentations_.clear();
    if (submitResult_ != VK_SUCCESS) {
        status_ = CommandBufferStatus::error;
        rules_.misuse(vkError(ErrorCode::deviceUnavailable, "vkQueueSubmit2", submitResult_));
    } else {
        const double period =
            static_cast<double>(core_->fixed().properties.limits.timestampPeriod) * 1e-9;
        const double start = static_cast<double>(stamps_[0]) * period;
        const double end = static_cast<double>(stamps_[1]) * period;
        // Timestamps count when they span some work and no more than the CPU saw the work take.
        const double seen = completedAt_ - ableAt_;
        if (stamps_[0] != 0 && end > start && end - start <= seen + 0.001) {
            gpuStart_ = start;
            gpuEnd_ = end;
            timeSource_ = GpuTimeSource::timestamps;
        } else {
            gpuStart_ = ableAt_;
            gpuEnd_ = completedAt_;
            timeSource_ = GpuTimeSource::completion;
        }
        status_ = CommandBufferStatus::completed;
    }
    rules_.dropEncoders();
    retained_.clear();
    core_->returnSlot(std::move(slot_));
}

namespace {

class VulkanQueue final : public CommandQueue {
public:
    VulkanQueue(std::shared_ptr<Core> core, std::shared_ptr<InFlightList> inFlight,
                std::string label)
        : core_(std::move(core)), inFlight_(std::move(inFlight)), label_(std::move(label)) {}
    const std::string& label() const override { return label_; }
    std::shared_ptr<CommandBuffer> makeCommandBuffer() override {
        if (core_->closed.isSet()) return nullptr;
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

std::shared_ptr<CommandQueue> makeQueue(std::shared_ptr<Core> core,
                                        std::shared_ptr<InFlightList> inFlight, std::string label) {
    return std::make_shared<VulkanQueue>(std::move(core), std::move(inFlight), std::move(label));
}

void pollInFlight(InFlightList& inFlight) {
    std::vector<std::shared_ptr<VulkanCommandBuffer>> done;
    {
        auto list = inFlight.lock();
        for (auto it = list->begin(); it != list->end();) {
            if ((*it)->finished()) {
                done.push_back(std::move(*it));
                it = list->erase(it);
            } else {
                ++it;
            }
        }
    }
    for (auto& cb : done)
        for (auto& handler : cb->takeHandlers()) handler(*cb);
}

void drainInFlight(InFlightList& inFlight) {
    std::vector<std::shared_ptr<VulkanCommandBuffer>> all = std::exchange(*inFlight.lock(), {});
    for (auto& cb : all) cb->waitUntilCompleted();
}

void addPresentation(CommandBuffer& commandBuffer, Presentation presentation) {
    if (auto* cb = dynamic_cast<VulkanCommandBuffer*>(&commandBuffer))
        cb->addPresentation(std::move(presentation));
}

}  // namespace quill::gpu::vk
