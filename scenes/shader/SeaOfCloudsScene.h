#pragma once
// Above the Clouds: a flight over a sea of clouds toward far peaks. The clouds are a 128^3 volume
// with four mip levels, filled once by the library's "cloudVolume" kernel with the mipmaps blitted
// on the same command buffer; a half-size layer that keeps its previous drawing marches them, and
// the main pass draws the sky and the peaks beneath it (CloudFlight sets the light and the pace).

#include <memory>

#include "scenes/shader/CloudFlight.h"
#include "scenes/shader/ShaderScene.h"

namespace quill {

class SeaOfCloudsScene final : public ShaderScene {
public:
    static constexpr int volumeLevels = 4;

    static Made<std::unique_ptr<QuillScene>> make(SceneContext& context) {
        return SceneConstruction::make<SeaOfCloudsScene>(context);
    }

    std::string_view shaderName() const override { return SeaOfCloudsModel::sceneClass.shaderName; }
    std::optional<ShaderLayerSettings> layerSettings() const override {
        return SeaOfCloudsModel::sceneClass.layer;
    }
    bool keepsPreviousLayer() const override {
        return SeaOfCloudsModel::sceneClass.keepsPreviousLayer;
    }

    const std::shared_ptr<gpu::Texture>& volume() const { return textures.front(); }

protected:
    friend class SceneConstruction;
    SeaOfCloudsScene() = default;

    Made<void> setUpScene(SceneContext& context) override;
    SkyState adjustSky(const SkyState& sky) override;
    void prepareFrame(const SceneFrame& frame) override;
    std::vector<float4> parameters(const SceneView& view) override;

private:
    SeaOfCloudsModel model_;
};

}  // namespace quill
