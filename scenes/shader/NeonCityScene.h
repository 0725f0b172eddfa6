#pragma once
// Neon City Rain: a wet street at night lined with fourteen neon signs (NeonStreet lays them out).
// Their lettering is drawn once into a grey atlas with mipmaps (fragment texture 1), and the signs'
// records go to the shader as extra data every frame.

#include <filesystem>
#include <memory>

#include "scenes/shader/NeonStreet.h"
#include "scenes/shader/ShaderScene.h"

namespace quill {

class NeonCityScene final : public ShaderScene {
public:
    static Made<std::unique_ptr<QuillScene>> make(SceneContext& context);
    // With the lettering's font taken from `font` (tests give another).
    static Made<std::unique_ptr<NeonCityScene>> make(SceneContext& context,
                                                     std::filesystem::path font);

    // The shipped font, in the resource folder.
    static std::filesystem::path defaultFont();

    std::string_view shaderName() const override { return NeonCityModel::sceneClass.shaderName; }

    const std::vector<NeonSign>& signs() const { return signs_; }
    const std::vector<float4>& signData() const { return signData_; }

protected:
    friend class SceneConstruction;
    explicit NeonCityScene(std::filesystem::path font);

    Made<void> setUpScene(SceneContext& context) override;
    SkyState adjustSky(const SkyState& sky) override;
    std::vector<float4> parameters(const SceneView& view) override;
    std::vector<float4> extraData(const SceneView& view) override;

private:
    std::filesystem::path font_;
    std::vector<NeonSign> signs_;
    std::vector<float4> signData_;
};

}  // namespace quill
