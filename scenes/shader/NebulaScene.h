#pragma once
// Nebula Flythrough: a slow drift along a wavy path through glowing gas. The gas is a 128^3 volume
// the library's "nebulaVolume" kernel fills once; a half-size layer marches it on every frame that
// moves the clock, and the main pass adds the stars (NebulaPath flies the camera).

#include <memory>

#include "scenes/shader/NebulaPath.h"
#include "scenes/shader/ShaderScene.h"

namespace quill {

class NebulaScene final : public ShaderScene {
public:
    static Made<std::unique_ptr<QuillScene>> make(SceneContext& context) {
        return SceneConstruction::make<NebulaScene>(context);
    }

    std::string_view shaderName() const override { return NebulaModel::sceneClass.shaderName; }
    std::optional<ShaderLayerSettings> layerSettings() const override {
        return NebulaModel::sceneClass.layer;
    }

    const std::shared_ptr<gpu::Texture>& volume() const { return textures.front(); }

protected:
    friend class SceneConstruction;
    NebulaScene() = default;

    Made<void> setUpScene(SceneContext& context) override;
    void prepareFrame(const SceneFrame& frame) override;
    std::vector<float4> parameters(const SceneView& view) override;

private:
    NebulaModel model_;
};

}  // namespace quill
