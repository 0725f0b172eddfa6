/*
 * Connects each scene class to its model. Every hook hands the base class's state, and any view as
 * a ShaderView, to the model. The library and beach call namespace functions; the harbour and
 * cabin own a model object that prepareFrame advances by the frame's dt.
 */
#include "scenes/shader/LookScenes.h"

#include "core/TimeZone.h"

namespace quill {

Made<std::unique_ptr<QuillScene>> CozyLibraryScene::make(SceneContext& context) {
    return SceneConstruction::make<CozyLibraryScene>(context);
}

SkyState CozyLibraryScene::adjustSky(const SkyState& sky) {
    return CozyLibraryModel::adjustSky(state(), sky);
}

std::vector<float4> CozyLibraryScene::parameters(const SceneView& view) {
    return CozyLibraryModel::parameters(state(), ShaderView::of(view));
}

Made<std::unique_ptr<QuillScene>> HarborCityScene::make(SceneContext& context) {
    return SceneConstruction::make<HarborCityScene>(context);
}

// The harbour model starts from pleasant weather's look in June. Its first prepareFrame snaps to
// the look the option and weather call for.
HarborCityScene::HarborCityScene()
    : model_(AlpineWeatherLook::from(WeatherState::pleasant(), Model::month)) {}

SkyState HarborCityScene::adjustSky(const SkyState& sky) { return Model::adjustSky(state(), sky); }

void HarborCityScene::prepareFrame(const SceneFrame& frame) {
    model_.prepareFrame(state(), frame.dt);
}

std::vector<float4> HarborCityScene::parameters(const SceneView& view) {
    return model_.parameters(state(), ShaderView::of(view));
}

Made<std::unique_ptr<QuillScene>> NorthernLightsScene::make(SceneContext& context) {
    return SceneConstruction::make<NorthernLightsScene>(context);
}

SkyState NorthernLightsScene::adjustSky(const SkyState& sky) {
    // The current time zone is read on every call and passed to the cabin's night.
    return model_.adjustSky(state(), sky, TimeZone::current());
}

void NorthernLightsScene::prepareFrame(const SceneFrame& frame) {
    model_.prepareFrame(state(), frame.dt);
}

std::vector<float4> NorthernLightsScene::parameters(const SceneView& view) {
    return model_.parameters(state(), ShaderView::of(view));
}

Made<std::unique_ptr<QuillScene>> TropicalBeachScene::make(SceneContext& context) {
    return SceneConstruction::make<TropicalBeachScene>(context);
}

SkyState TropicalBeachScene::adjustSky(const SkyState& sky) {
    return TropicalBeachModel::adjustSky(state(), sky);
}

std::vector<float4> TropicalBeachScene::parameters(const SceneView& view) {
    return TropicalBeachModel::parameters(state(), ShaderView::of(view));
}

}  // namespace quill
