#pragma once
// The one way a frame of a scene is encoded: by the frame driver into the surfaces' drawables, by
// the scene host's fade capture into the pictures it fades from, and by its off-screen renders.
//
// Inputs: the scene (with its class's sample count), the frame, and the views with their targets;
// output: which views were drawn. Nothing else is read or written, so the call can move to
// another thread with its inputs.

#include <functional>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "engine/MainTargets.h"
#include "engine/QuillScene.h"
#include "platform/gpu/Gpu.h"

namespace quill {

// One view of a frame and where it is drawn.
struct FrameView {
    SceneView view;
    // The picture: bgra8Unorm, the view's size.
    std::shared_ptr<gpu::Texture> target;
    // The main pass's own targets, made to fit here (kept by the caller across frames, or fresh).
    MainTargets* mainTargets = nullptr;
    // Drawn over the scene in the main pass's encoder (the cross-fade); may be empty.
    std::function<void(gpu::RenderCommandEncoder&)> overlay;
};

// Encodes one frame of `scene` into the command buffer: the scene's shared passes once, then for
// each view in order the scene's passes for it and its main pass into its target (colour at
// `sampleCount`, neither loaded nor cleared; depth cleared to 1), labelled `label`. Returns, per
// view, whether its main pass was encoded; an undrawn target holds nothing to show.
std::vector<bool> encodeFrame(gpu::Device& device, gpu::CommandBuffer& commandBuffer,
                              QuillScene& scene, int sampleCount, const SceneFrame& frame,
                              std::span<const FrameView> views, std::string_view label = {});

}  // namespace quill
