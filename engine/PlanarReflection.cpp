/*
 * Keeps one half-size colour and depth pair per view in a PerViewCache and encodes the mirrored
 * pass into it. The colour is handed out only after a pass has succeeded at the view's present
 * size.
 */
#include "engine/PlanarReflection.h"

#include <algorithm>
#include <optional>

namespace quill {

ViewSize PlanarReflection::size(int width, int height) {
    // Integer halving truncates: a 1921 x 1 view gives 960 x 0, and the max lifts that to 960 x 1.
    return {std::max(width / 2, 1), std::max(height / 2, 1)};
}

bool PlanarReflection::encode(gpu::CommandBuffer& commandBuffer, const SceneView& view,
                              const Draw& draw) {
    Targets* targets =
        views_.get(view.id, size(view), [this](ViewSize s) -> std::optional<Targets> {
            Targets made;
            // If either target fails, the lambda returns none, so the cache keeps neither target
            // for the view.
            if (store(made.color, kit_.texture(renderTarget(label_, colorFormat, s.width, s.height))))
                return std::nullopt;
            if (store(made.depth, kit_.texture(transientTarget(label_ + " depth", depthFormat,
                                                               s.width, s.height))))
                return std::nullopt;
            return made;
        });
    if (!targets) return false;

    gpu::RenderPassDescriptor pass;
    // Colour is neither loaded nor cleared, so the draw callback must cover every pixel of the
    // reflection.
    pass.colorAttachments[0] = {
        targets->color, nullptr, gpu::LoadAction::dontCare, gpu::StoreAction::store, {}};
    // Depth is cleared to 1 and not stored, which matches its transient target.
    pass.depthAttachment = {targets->depth, gpu::LoadAction::clear, gpu::StoreAction::dontCare,
                            1.0};
    gpu::RenderCommandEncoder* encoder = commandBuffer.makeRenderCommandEncoder(pass);
    if (!encoder) return false;
    encoder->setLabel(label_);
    draw(*encoder, size(view));
    encoder->endEncoding();
    // This is set only after the encoder was made and ended.
    targets->written = true;
    return true;
}

std::shared_ptr<gpu::Texture> PlanarReflection::written(const SceneView& view) const {
    const Targets* targets = views_.find(view.id, size(view));
    // The lookup is by present size, so a target kept from an earlier size is never returned here.
    return targets && targets->written ? targets->color : nullptr;
}

const gpu::Texture* PlanarReflection::kept(ViewID view) const {
    const Targets* targets = views_.find(view);
    return targets ? targets->color.get() : nullptr;
}

}  // namespace quill
