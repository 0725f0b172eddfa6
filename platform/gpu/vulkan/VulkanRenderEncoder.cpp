// The render encoder of the Vulkan implementation. Its commands are recorded into a list and
// replayed at endEncoding inside one rendering scope, after the barrier for every texture the pass
// samples (see VulkanCommands.h).

#include <algorithm>
#include <utility>

#include "platform/gpu/vulkan/VulkanCommands.h"

namespace quill::gpu::vk {

namespace {

// Maps each load action one to one. The return after the switch covers only values outside the
// three enumerators, which fall back to DONT_CARE.
VkAttachmentLoadOp toVk(LoadAction a) {
    switch (a) {
        case LoadAction::dontCare: return VK_ATTACHMENT_LOAD_OP_DONT_CARE;
        case LoadAction::load: return VK_ATTACHMENT_LOAD_OP_LOAD;
        case LoadAction::clear: return VK_ATTACHMENT_LOAD_OP_CLEAR;
    }
    return VK_ATTACHMENT_LOAD_OP_DONT_CARE;
}

// Each compare function maps one to one; a value outside the enumerators becomes ALWAYS.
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

// Only triangleStrip selects a strip; every other primitive type is drawn as a triangle list.
VkPrimitiveTopology toVk(PrimitiveType t) {
    return t == PrimitiveType::triangleStrip ? VK_PRIMITIVE_TOPOLOGY_TRIANGLE_STRIP
                                             : VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST;
}

// Metal's winding is seen on the target with y down, as Vulkan's is once the viewport flips y.
VkFrontFace toVk(Winding w) {
    return w == Winding::clockwise ? VK_FRONT_FACE_CLOCKWISE : VK_FRONT_FACE_COUNTER_CLOCKWISE;
}

// A value outside the three enumerators falls back to no culling.
VkCullModeFlags toVk(CullMode m) {
    switch (m) {
        case CullMode::none: return VK_CULL_MODE_NONE;
        case CullMode::front: return VK_CULL_MODE_FRONT_BIT;
        case CullMode::back: return VK_CULL_MODE_BACK_BIT;
    }
    return VK_CULL_MODE_NONE;
}

// Flips y by starting the viewport at the bottom edge with a negative height. For example, originY
// 0 and height 600 give y = 600 and height = -600, so the target is addressed with y pointing
// down.
VkViewport toVk(const Viewport& v) {
    return VkViewport{static_cast<float>(v.originX), static_cast<float>(v.originY + v.height),
                      static_cast<float>(v.width),   static_cast<float>(-v.height),
                      static_cast<float>(v.znear),   static_cast<float>(v.zfar)};
}

}  // namespace

// Each setter and draw becomes a closure in commands_ instead of writing to the Vulkan command
// buffer at once. Bindings are kept in the base class's slots_, and dirty_ marks when they must be
// pushed as descriptors before the next draw.
class VulkanRenderEncoder final : public VulkanEncoder<RenderCommandEncoder, renderBindingCount> {
public:
    using Command = std::function<void(VkCommandBuffer)>;

    VulkanRenderEncoder(VulkanCommandBuffer& cb, const RenderPassDescriptor& pass,
                        VkExtent2D extent)
        : VulkanEncoder(cb, renderSlots), pass_(pass), extent_(extent) {
        // setDepthStencilState uses this to ignore depth state in a pass without a depth
        // attachment, and endEncoding uses it to decide whether Vulkan sees the depth attachment
        // info.
        hasDepth_ = pass.depthAttachment.texture != nullptr;
    }

    void setRenderPipelineState(const std::shared_ptr<RenderPipelineState>& pipeline) override {
        // If the pipeline is null or belongs to another implementation, it is ignored and nothing
        // is recorded.
        auto* p = dynamic_cast<VulkanRenderPipeline*>(pipeline.get());
        if (!active("setRenderPipelineState") || !p) return;
        cb_.retain(pipeline);
        // readyToDraw refuses draws until this is set. The closure captures only the raw handle,
        // which is why the pipeline itself goes to cb_.retain.
        pipelineSet_ = true;
        VkPipeline handle = p->pipeline;
        commands_.push_back([handle](VkCommandBuffer cmd) {
            vkCmdBindPipeline(cmd, VK_PIPELINE_BIND_POINT_GRAPHICS, handle);
        });
    }

    void setDepthStencilState(const std::shared_ptr<DepthStencilState>& state) override {
        if (!active("setDepthStencilState") || !state || !hasDepth_) return;
        // The descriptor is copied into the closure, so the replay never reads the state object.
        // This call always turns the depth test on, while endEncoding starts every pass with it
        // off.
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
        commands_.push_back(
            [winding](VkCommandBuffer cmd) { vkCmdSetFrontFace(cmd, toVk(winding)); });
    }

    void setViewport(const Viewport& viewport) override {
        if (!active("setViewport")) return;
        const VkViewport v = toVk(viewport);
        commands_.push_back([v](VkCommandBuffer cmd) { vkCmdSetViewport(cmd, 0, 1, &v); });
    }

    void setScissorRect(const ScissorRect& rect) override {
        if (!active("setScissorRect")) return;
        // Clamps the rectangle into the target: x and y go into [0, extent], then width and height
        // into the space remaining right of and below that point. With an 800-wide target, x 700
        // and width 200 give x 700 and width 100, while x -10 and width 100 give x 0 and width
        // 100.
        const int x = std::clamp(rect.x, 0, static_cast<int>(extent_.width));
        const int y = std::clamp(rect.y, 0, static_cast<int>(extent_.height));
        const VkRect2D r{{x, y},
                         {static_cast<std::uint32_t>(
                              std::clamp(rect.width, 0, static_cast<int>(extent_.width) - x)),
                          static_cast<std::uint32_t>(
                              std::clamp(rect.height, 0, static_cast<int>(extent_.height) - y))}};
        commands_.push_back([r](VkCommandBuffer cmd) { vkCmdSetScissor(cmd, 0, 1, &r); });
    }

    void setDepthBias(float depthBias, float slopeScale, float clamp) override {
        if (!active("setDepthBias")) return;
        // Vulkan takes the constant factor, then the clamp, then the slope factor, so the last two
        // values are swapped relative to this method's parameters. Setting a bias also enables it;
        // endEncoding disables it at the start of each pass.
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

    void setVertexBuffer(const std::shared_ptr<Buffer>& buffer, std::size_t offset,
                         int index) override {
        // Only a successful binding sets dirty_, so the next draw pushes a fresh descriptor set. A
        // rejected binding leaves the earlier slots in effect.
        if (bindBuffer("set buffer", SlotStage::vertex, index, buffer, offset)) dirty_ = true;
    }
    void setFragmentBuffer(const std::shared_ptr<Buffer>& buffer, std::size_t offset,
                           int index) override {
        if (bindBuffer("set buffer", SlotStage::fragment, index, buffer, offset)) dirty_ = true;
    }
    void setVertexBytes(const void* bytes, std::size_t length, int index) override {
        if (bindBytes("set bytes", SlotStage::vertex, index, bytes, length)) dirty_ = true;
    }
    void setFragmentBytes(const void* bytes, std::size_t length, int index) override {
        if (bindBytes("set bytes", SlotStage::fragment, index, bytes, length)) dirty_ = true;
    }
    // Textures and samplers go through the private helpers below, which set dirty_ themselves,
    // even when a slot is cleared with null.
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

    void drawPrimitives(PrimitiveType type, int vertexStart, int vertexCount, int instanceCount,
                        int baseInstance) override {
        // readyToDraw runs before the count checks, so a draw with no vertices or instances can
        // still queue a pending descriptor push. A negative start is clamped to 0 before the
        // unsigned cast; for example, vertexStart -3 draws from vertex 0.
        if (!readyToDraw("drawPrimitives") || vertexCount <= 0 || instanceCount <= 0) return;
        const auto first = static_cast<std::uint32_t>(std::max(vertexStart, 0));
        const auto base = static_cast<std::uint32_t>(std::max(baseInstance, 0));
        commands_.push_back([type, first, vertexCount, instanceCount, base](VkCommandBuffer cmd) {
            vkCmdSetPrimitiveTopology(cmd, toVk(type));
            vkCmdDraw(cmd, static_cast<std::uint32_t>(vertexCount),
                      static_cast<std::uint32_t>(instanceCount), first, base);
        });
    }

    void drawIndexedPrimitives(PrimitiveType type, int indexCount, IndexType indexType,
                               const std::shared_ptr<Buffer>& indexBuffer,
                               std::size_t indexBufferOffset, int instanceCount) override {
        // A buffer of another implementation yields null here, and indexRangeFits then receives
        // null instead of the buffer. Every check must pass before b is dereferenced below.
        auto* b = asVulkan(indexBuffer);
        if (!readyToDraw("drawIndexedPrimitives") ||
            !indexRangeFits(b ? indexBuffer : nullptr, indexType, indexBufferOffset, indexCount,
                            "drawIndexedPrimitives") ||
            indexCount <= 0 || instanceCount <= 0)
            return;
        // The closure keeps only the raw VkBuffer handle, so the shared buffer goes to cb_.retain.
        cb_.retain(indexBuffer);
        VkBuffer handle = b->handle();
        const VkIndexType vkType =
            indexType == IndexType::uint16 ? VK_INDEX_TYPE_UINT16 : VK_INDEX_TYPE_UINT32;
        // The offset is applied when the index buffer is bound, so firstIndex, vertexOffset and
        // firstInstance are all 0.
        commands_.push_back([=](VkCommandBuffer cmd) {
            vkCmdSetPrimitiveTopology(cmd, toVk(type));
            vkCmdBindIndexBuffer(cmd, handle, indexBufferOffset, vkType);
            vkCmdDrawIndexed(cmd, static_cast<std::uint32_t>(indexCount),
                             static_cast<std::uint32_t>(instanceCount), 0, 0, 0);
        });
    }

    void endEncoding() override {
        // Nothing is recorded unless end() accepts the call.
        if (!end()) return;
        VkCommandBuffer cmd = cb_.renderCmd();
        BarrierBatch batch;
        // Every sampled texture moves all its levels to the read-only layout. A texture bound
        // twice adds no second barrier, because BarrierBatch::add skips levels whose tracked
        // layout already matches.
        for (const auto& t : sampled_)
            batch.add(*t, 0, t->mipmapLevelCount(), VK_IMAGE_LAYOUT_READ_ONLY_OPTIMAL, false);

        // Slots without a texture keep only their sType and a null image view, which Vulkan treats
        // as unused, so gaps between used slots are allowed. colorCount ends one past the highest
        // used slot; for example, textures in slots 0 and 2 give 3.
        std::array<VkRenderingAttachmentInfo, maxColorAttachments> colors{};
        std::uint32_t colorCount = 0;
        bool resolves = false;
        for (int i = 0; i < maxColorAttachments; ++i) {
            const RenderPassColorAttachment& a =
                pass_.colorAttachments[static_cast<std::size_t>(i)];
            VkRenderingAttachmentInfo& info = colors[static_cast<std::size_t>(i)];
            info.sType = VK_STRUCTURE_TYPE_RENDERING_ATTACHMENT_INFO;
            auto* t = asVulkan(a.texture);
            if (!t) continue;
            colorCount = static_cast<std::uint32_t>(i + 1);
            // The old contents are discarded (the barrier starts from UNDEFINED) unless the pass
            // loads them.
            batch.add(*t, 0, 1, VK_IMAGE_LAYOUT_ATTACHMENT_OPTIMAL,
                      a.loadAction != LoadAction::load);
            info.imageView = t->levelView();
            info.imageLayout = VK_IMAGE_LAYOUT_ATTACHMENT_OPTIMAL;
            info.loadOp = toVk(a.loadAction);
            info.storeOp = a.storeAction == StoreAction::store ? VK_ATTACHMENT_STORE_OP_STORE
                                                               : VK_ATTACHMENT_STORE_OP_DONT_CARE;
            info.clearValue.color = {
                {static_cast<float>(a.clearColor.red), static_cast<float>(a.clearColor.green),
                 static_cast<float>(a.clearColor.blue), static_cast<float>(a.clearColor.alpha)}};
            // A resolve target is used only when the store action asks for a resolve. It is always
            // discarded, because the averaging resolve overwrites the whole level.
            if (auto* r = asVulkan(a.resolveTexture);
                r && a.storeAction == StoreAction::multisampleResolve) {
                batch.add(*r, 0, 1, VK_IMAGE_LAYOUT_ATTACHMENT_OPTIMAL, true);
                info.resolveMode = VK_RESOLVE_MODE_AVERAGE_BIT;
                info.resolveImageView = r->levelView();
                info.resolveImageLayout = VK_IMAGE_LAYOUT_ATTACHMENT_OPTIMAL;
                resolves = true;
            }
        }
        // This info is built even when the pass has no depth texture; hasDepth_ below decides
        // whether it is passed on. The stencil clear value is 0.
        VkRenderingAttachmentInfo depth{VK_STRUCTURE_TYPE_RENDERING_ATTACHMENT_INFO};
        if (auto* d = asVulkan(pass_.depthAttachment.texture)) {
            batch.add(*d, 0, 1, VK_IMAGE_LAYOUT_ATTACHMENT_OPTIMAL,
                      pass_.depthAttachment.loadAction != LoadAction::load);
            depth.imageView = d->levelView();
            depth.imageLayout = VK_IMAGE_LAYOUT_ATTACHMENT_OPTIMAL;
            depth.loadOp = toVk(pass_.depthAttachment.loadAction);
            depth.storeOp = pass_.depthAttachment.storeAction == StoreAction::store
                                ? VK_ATTACHMENT_STORE_OP_STORE
                                : VK_ATTACHMENT_STORE_OP_DONT_CARE;
            depth.clearValue.depthStencil = {static_cast<float>(pass_.depthAttachment.clearDepth),
                                             0};
        }
        // All layout changes, for sampled textures and attachments alike, are recorded in one
        // barrier before the rendering scope opens.
        batch.flush(cmd);

        VkRenderingInfo info{VK_STRUCTURE_TYPE_RENDERING_INFO};
        // The render area is always the whole extent that makeRenderCommandEncoder derived from
        // the pass.
        info.renderArea = {{0, 0}, extent_};
        info.layerCount = 1;
        info.colorAttachmentCount = colorCount;
        info.pColorAttachments = colors.data();
        info.pDepthAttachment = hasDepth_ ? &depth : nullptr;
        vkCmdBeginRendering(cmd, &info);
        cb_.renderingBegun();
        // Resets every dynamic state the recorded commands may change, so each pass starts from
        // the same defaults: full viewport and scissor, no culling, clockwise front faces,
        // triangle lists, depth test, write and bias off, and zero blend constants. These calls
        // must come after vkCmdBeginRendering and before the replay, whose commands then override
        // them.
        const VkViewport viewport = toVk(Viewport{0, 0, static_cast<double>(extent_.width),
                                                  static_cast<double>(extent_.height), 0, 1});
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
        // Replays the closures in recording order. Clearing them afterwards also releases
        // everything they captured.
        for (const Command& c : commands_) c(cmd);
        cb_.renderingRecorded(resolves);
        commands_.clear();
    }

private:
    // Fails without recording anything when the encoder is inactive or has no pipeline. When
    // bindings have changed, it queues one descriptor push carrying a copy of slots_ taken now, so
    // later bindings affect only later draws.
    bool readyToDraw(const char* what) {
        if (!active(what) || !hasPipeline(pipelineSet_, what)) return false;
        if (dirty_) {
            dirty_ = false;
            Core* core = &cb_.core();
            commands_.push_back([core, slots = slots_](VkCommandBuffer cmd) {
                pushDescriptors(*core, cmd, VK_PIPELINE_BIND_POINT_GRAPHICS,
                                core->fixed().renderLayout, slots);
            });
        }
        return true;
    }

    void bindTexture(SlotStage stage, const std::shared_ptr<Texture>& texture, int index) {
        // slotFor returns null for a slot that does not fit, and nothing changes then.
        BoundSlot* s = slotFor("set texture", stage, SlotKind::texture, index, "texture");
        if (!s) return;
        auto* t = asVulkan(texture);
        // A null or foreign texture clears the slot's used flag rather than keeping the old
        // texture. The raw pointer goes into sampled_ so endEncoding can transition its layout,
        // while the shared pointer is what cb_.retain receives.
        s->used = t != nullptr;
        if (t) {
            s->image = {VK_NULL_HANDLE, t->sampledView(), VK_IMAGE_LAYOUT_READ_ONLY_OPTIMAL};
            cb_.retain(texture);
            sampled_.push_back(t);
        }
        dirty_ = true;
    }

    void bindSampler(SlotStage stage, const std::shared_ptr<SamplerState>& sampler, int index) {
        BoundSlot* b = slotFor("set sampler", stage, SlotKind::sampler, index, "sampler");
        if (!b) return;
        // As in bindTexture, only a VulkanSampler fills the slot. The image view stays null
        // because a sampler slot carries only the sampler.
        auto* s = dynamic_cast<VulkanSampler*>(sampler.get());
        b->used = s != nullptr;
        if (s) {
            b->image = {s->sampler, VK_NULL_HANDLE, VK_IMAGE_LAYOUT_UNDEFINED};
            cb_.retain(sampler);
        }
        dirty_ = true;
    }

    // A copy, so endEncoding reads the attachments as they were when the encoder was made.
    RenderPassDescriptor pass_;
    VkExtent2D extent_;
    bool hasDepth_ = false;
    bool pipelineSet_ = false;
    // Starts true, so the first draw always pushes descriptors, even if nothing was bound.
    bool dirty_ = true;
    std::vector<VulkanTexture*> sampled_;  // kept alive by the command buffer
    std::vector<Command> commands_;
};

RenderCommandEncoder* VulkanCommandBuffer::makeRenderCommandEncoder(
    const RenderPassDescriptor& pass) {
    // Checks in order whether an encoder may open now, whether the pass is valid (which also
    // yields its extent), and whether every attachment belongs to this implementation. Any failure
    // reports misuse and returns null before anything is retained.
    if (!rules_.mayOpenEncoder(recording())) return nullptr;
    auto extent = checkRenderPass(pass);
    if (!extent) {
        rules_.misuse(extent.error());
        return nullptr;
    }
    // A null texture is not foreign; only a non-null texture that asVulkan cannot convert is.
    auto foreign = [](const std::shared_ptr<Texture>& t) { return t && !asVulkan(t); };
    bool anyForeign = foreign(pass.depthAttachment.texture);
    for (const auto& a : pass.colorAttachments)
        anyForeign = anyForeign || foreign(a.texture) || foreign(a.resolveTexture);
    if (anyForeign) {
        rules_.misuse(misuse::renderPass("an attachment is not a texture of this device"));
        return nullptr;
    }
    // Attachments go to retain here because endEncoding uses only their raw views.
    for (const auto& a : pass.colorAttachments) {
        retain(a.texture);
        retain(a.resolveTexture);
    }
    retain(pass.depthAttachment.texture);
    const VkExtent2D size{static_cast<std::uint32_t>(extent->width),
                          static_cast<std::uint32_t>(extent->height)};
    return rules_.open(std::make_unique<VulkanRenderEncoder>(*this, pass, size));
}

}  // namespace quill::gpu::vk
