/*
 * Declares the four scene classes, each made only through SceneConstruction, a friend, since the
 * constructors are protected. Each takes its shader name from its model's sceneClass, and where
 * one is set its facing azimuth and layer settings too. Scenes that step state over time override
 * prepareFrame; the library and beach only adjust the sky and give parameters.
 */
#pragma once
// Four shader scenes without textures or extra data of their own, each a thin class over its
// model (LookSceneModels.h): Cozy Fireplace Library, Harbor City Lights, Northern Lights Cabin
// (with a half-size aurora layer redrawn every frame) and Tropical Beach Sunset.

#include <memory>
#include <vector>

#include "core/AlpineWeatherLook.h"
#include "scenes/shader/LookSceneModels.h"
#include "scenes/shader/ShaderScene.h"

namespace quill {

class CozyLibraryScene : public ShaderScene {
public:
    static Made<std::unique_ptr<QuillScene>> make(SceneContext& context);
    std::string_view shaderName() const override { return CozyLibraryModel::sceneClass.shaderName; }

protected:
    friend class SceneConstruction;
    CozyLibraryScene() = default;
    SkyState adjustSky(const SkyState& sky) override;
    std::vector<float4> parameters(const SceneView& view) override;
};

// The harbour is the only scene here whose model is a template: it is instantiated with
// AlpineWeatherLook as the weather look, which the model's concept requires.
class HarborCityScene : public ShaderScene {
public:
    using Model = HarborCityModel<AlpineWeatherLook>;

    static Made<std::unique_ptr<QuillScene>> make(SceneContext& context);
    std::string_view shaderName() const override { return Model::sceneClass.shaderName; }
    float facingAzimuth() const override { return Model::sceneClass.facingAzimuth; }

    // Read-only access to the model so its eased look and drifts can be inspected.
    const Model& model() const { return model_; }

protected:
    friend class SceneConstruction;
    HarborCityScene();
    SkyState adjustSky(const SkyState& sky) override;
    void prepareFrame(const SceneFrame& frame) override;
    std::vector<float4> parameters(const SceneView& view) override;

private:
    Model model_;
};

// The cabin both steps an aurora clock each frame and keeps a cached night, so it owns its model.
// It also asks the base class for a separate layer.
class NorthernLightsScene : public ShaderScene {
public:
    static Made<std::unique_ptr<QuillScene>> make(SceneContext& context);
    std::string_view shaderName() const override {
        return NorthernLightsModel::sceneClass.shaderName;
    }
    float facingAzimuth() const override { return NorthernLightsModel::sceneClass.facingAzimuth; }
    // Returns the model's layer settings, half size with the second value 0, so the aurora layer
    // is set up apart from the main scene.
    std::optional<ShaderLayerSettings> layerSettings() const override {
        return NorthernLightsModel::sceneClass.layer;
    }

protected:
    friend class SceneConstruction;
    NorthernLightsScene() = default;
    SkyState adjustSky(const SkyState& sky) override;
    void prepareFrame(const SceneFrame& frame) override;
    std::vector<float4> parameters(const SceneView& view) override;

private:
    NorthernLightsModel model_;
};

// Stateless like the library, but it sets a facing azimuth, which the scripted sunset's sun is
// placed against.
class TropicalBeachScene : public ShaderScene {
public:
    static Made<std::unique_ptr<QuillScene>> make(SceneContext& context);
    std::string_view shaderName() const override {
        return TropicalBeachModel::sceneClass.shaderName;
    }
    float facingAzimuth() const override { return TropicalBeachModel::sceneClass.facingAzimuth; }

protected:
    friend class SceneConstruction;
    TropicalBeachScene() = default;
    SkyState adjustSky(const SkyState& sky) override;
    std::vector<float4> parameters(const SceneView& view) override;
};

}  // namespace quill
