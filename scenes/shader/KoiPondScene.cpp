/*
 * Forwards the scene's hooks to its KoiPondModel, passing the base state and each view as a
 * ShaderView.
 */
#include "scenes/shader/KoiPondScene.h"

namespace quill {

Made<std::unique_ptr<QuillScene>> KoiPondScene::make(SceneContext& context) {
    return SceneConstruction::make<KoiPondScene>(context);
}

void KoiPondScene::advance(const SceneFrame& frame, double seconds) {
    // mutableState is needed here because the model updates the scene state itself, one 1/15 s
    // step at a time.
    model_.advance(mutableState(), frame, seconds);
}

void KoiPondScene::prepareFrame(const SceneFrame&) { model_.prepareFrame(state()); }

std::vector<float4> KoiPondScene::parameters(const SceneView& view) {
    return model_.parameters(state(), ShaderView::of(view));
}

std::vector<float4> KoiPondScene::extraData(const SceneView& view) {
    return model_.extraData(state(), ShaderView::of(view));
}

}  // namespace quill
