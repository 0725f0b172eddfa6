/*
 * Keeps a surface's depth and multisample targets sized to its picture and builds the pass that
 * draws into them; fit runs before mainPass for each new size or sample count.
 */
#include "engine/MainTargets.h"

#include "engine/SceneKit.h"

namespace quill {

void MainTargets::fit(gpu::Device& device, int w, int h, int samples) {
    // A missing depth target forces a remake, so a failed allocation is tried again on the next
    // call.
    if (sampleCount == samples && depth && width == w && height == h) return;
    auto transient = [&](gpu::PixelFormat format,
                         const char* label) -> std::shared_ptr<gpu::Texture> {
        auto t = device.makeTexture(transientTarget(label, format, w, h, samples));
        return t ? *t : nullptr;
    };
    *this = MainTargets{};
    sampleCount = samples;
    width = w;
    height = h;
    if (samples >= 2) msaaColor = transient(gpu::PixelFormat::bgra8Unorm, "main colour");
    depth = transient(gpu::PixelFormat::depth32Float, "main depth");
}

std::optional<gpu::RenderPassDescriptor> mainPass(const std::shared_ptr<gpu::Texture>& target,
                                                  const MainTargets& targets) {
    if (!targets.complete()) return std::nullopt;
    gpu::RenderPassDescriptor pass;
    auto& color = pass.colorAttachments[0];
    // For example, at 4 samples the scene draws into msaaColor, which is resolved into target; at
    // 1 it draws straight into target.
    if (targets.sampleCount >= 2) {
        color.texture = targets.msaaColor;
        color.resolveTexture = target;
        color.storeAction = gpu::StoreAction::multisampleResolve;
    } else {
        color.texture = target;
        color.storeAction = gpu::StoreAction::store;
    }
    color.loadAction = gpu::LoadAction::dontCare;
    pass.depthAttachment = {targets.depth, gpu::LoadAction::clear, gpu::StoreAction::dontCare, 1.0};
    return pass;
}

}  // namespace quill
