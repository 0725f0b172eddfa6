/*
 * Connects NebulaModel to the ShaderScene hooks. Set-up fills the one volume texture, each frame
 * advances the model by dt, and every view's parameters come from the model with the current
 * state.
 */
#include "scenes/shader/NebulaScene.h"

#include "scenes/shader/ShaderTextures.h"

namespace quill {

Made<void> NebulaScene::setUpScene(SceneContext& context) {
    auto volume = makeFilledVolume(context, kit(), *library(), "nebulaVolume", "nebula volume", 1);
    if (!volume) return Unexpected(volume.error());
    textures = {*volume};
    return {};
}

void NebulaScene::prepareFrame(const SceneFrame& frame) { model_.prepareFrame(state(), frame.dt); }

std::vector<float4> NebulaScene::parameters(const SceneView& view) {
    return model_.parameters(state(), ShaderView::of(view));
}

}  // namespace quill
