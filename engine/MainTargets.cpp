#include "engine/MainTargets.h"

namespace quill {

namespace {

std::shared_ptr<gpu::Texture> transient(gpu::Device& device, gpu::PixelFormat format, int w, int h, int samples,
                                        const char* label) {
    gpu::TextureDescriptor d;
    d.textureType = samples >= 2 ? gpu::TextureType::type2DMultisample : gpu::TextureType::type2D;
    d.pixelFormat = format;
    d.width = w;
    d.height = h;
    d.sampleCount = samples >= 2 ? samples : 1;
    d.usage = gpu::TextureUsage::renderTarget;
    d.storageMode = gpu::StorageMode::memoryless;
    d.label = label;
    auto t = device.makeTexture(d);
    return t ? *t : nullptr;
}

}  // namespace

MainTargets MainTargets::make(gpu::Device& device, int width, int height, int samples) {
    MainTargets t;
    t.sampleCount = samples;
    t.width = width;
    t.height = height;
    if (samples >= 2)
        t.msaaColor = transient(device, gpu::PixelFormat::bgra8Unorm, width, height, samples, "main colour");
    t.depth = transient(device, gpu::PixelFormat::depth32Float, width, height, samples, "main depth");
    return t;
}

std::optional<gpu::RenderPassDescriptor> mainPass(const std::shared_ptr<gpu::Texture>& target,
                                                  const MainTargets& targets) {
    if (!targets.complete()) return std::nullopt;
    gpu::RenderPassDescriptor pass;
    auto& color = pass.colorAttachments[0];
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
