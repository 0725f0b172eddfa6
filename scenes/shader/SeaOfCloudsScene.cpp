/*
 * Wires SeaOfCloudsModel into the ShaderScene hooks. Set-up makes the cloud volume with
 * volumeLevels mip levels as the scene's only texture. Each frame the model then advances,
 * overrides the sky and supplies every view's parameters.
 */
#include "scenes/shader/SeaOfCloudsScene.h"

#include "scenes/shader/ShaderTextures.h"

namespace quill {

Made<void> SeaOfCloudsScene::setUpScene(SceneContext& context) {
    auto volume =
        makeFilledVolume(context, kit(), *library(), "cloudVolume", "cloud volume", volumeLevels);
    if (!volume) return Unexpected(volume.error());
    textures = {*volume};
    return {};
}

SkyState SeaOfCloudsScene::adjustSky(const SkyState& sky) {
    return SeaOfCloudsModel::adjustSky(state(), sky);
}

void SeaOfCloudsScene::prepareFrame(const SceneFrame& frame) {
    model_.prepareFrame(state(), frame.dt);
}

std::vector<float4> SeaOfCloudsScene::parameters(const SceneView& view) {
    return model_.parameters(state(), ShaderView::of(view));
}

}  // namespace quill
