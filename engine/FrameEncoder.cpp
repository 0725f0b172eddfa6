/*
 * Encodes a frame for several views into one command buffer: the scene's shared passes once, then
 * for each view its own passes and a main pass into its target, with the overlay drawn last in
 * that same encoder.
 */
#include "engine/FrameEncoder.h"

#include <string>

namespace quill {

std::vector<bool> encodeFrame(gpu::Device& device, gpu::CommandBuffer& commandBuffer,
                              QuillScene& scene, int sampleCount, const SceneFrame& frame,
                              std::span<const FrameView> views, std::string_view label) {
    scene.encodeSharedPasses(commandBuffer, frame);
    std::vector<bool> drawn;
    for (const FrameView& v : views) {
        scene.encodeViewPasses(commandBuffer, v.view, frame);
        // Fitted just before mainPass so that a resized target or a changed sample count gets
        // matching depth and multisample targets.
        v.mainTargets->fit(device, v.target->width(), v.target->height(), sampleCount);
        auto pass = mainPass(v.target, *v.mainTargets);
        gpu::RenderCommandEncoder* encoder =
            pass ? commandBuffer.makeRenderCommandEncoder(*pass) : nullptr;
        if (encoder) {
            if (!label.empty()) encoder->setLabel(std::string(label));
            scene.draw(*encoder, v.view, frame);
            if (v.overlay) v.overlay(*encoder);
            encoder->endEncoding();
        }
        // The encoder is null when a target is missing or the command buffer refuses one, so the
        // result stays index for index with `views`.
        drawn.push_back(encoder != nullptr);
    }
    return drawn;
}

}  // namespace quill
