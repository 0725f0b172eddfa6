#pragma once
// Earth from Orbit: the Earth below a slow orbit (or the whole globe), lit by the real sun. The
// day and night images come from the resource folder ("images/earth-day.jpg", sampled as sRGB,
// and "images/earth-night.jpg"); two procedural cloud maps are drawn by the shader's
// "cloudMapFragment" and renewed every 40 s of scene clock (EarthCloudMaps decides when).
//
// Fragment textures: 1 day image, 2 night image, 3 cloud map 0 (older), 4 cloud map 1 (newer).

#include <array>
#include <filesystem>
#include <memory>

#include "scenes/shader/EarthOrbitModel.h"
#include "scenes/shader/ShaderScene.h"

namespace quill {

class EarthOrbitScene final : public ShaderScene {
public:
    static Made<std::unique_ptr<QuillScene>> make(SceneContext& context);
    // With the Earth images taken from `imageFolder` (tests give a folder without them).
    static Made<std::unique_ptr<EarthOrbitScene>> make(SceneContext& context,
                                                       std::filesystem::path imageFolder);

    static constexpr int cloudMapWidth = 2048;
    static constexpr int cloudMapHeight = 1024;

    std::string_view shaderName() const override { return EarthOrbitModel::sceneClass.shaderName; }
    // Draws the cloud maps that are due (both at the first tick and when the "clouds" choice
    // changes, then one every 40 s).
    void encodeSharedPasses(gpu::CommandBuffer& commandBuffer, const SceneFrame& frame) override;

    const EarthCloudMaps& clouds() const { return model_.clouds; }
    // Index 0 the older map, 1 the newer.
    const std::array<std::shared_ptr<gpu::Texture>, 2>& cloudMaps() const { return cloudMaps_; }

protected:
    friend class SceneConstruction;
    explicit EarthOrbitScene(std::filesystem::path imageFolder);

    Made<void> setUpScene(SceneContext& context) override;
    std::vector<float4> parameters(const SceneView& view) override;
    std::vector<float4> extraData(const SceneView& view) override;

private:
    // The image `name` ("earth-day" or "earth-night") with its mipmaps, made on `commandBuffer`.
    Made<std::shared_ptr<gpu::Texture>> loadImage(const std::string& name, bool srgb,
                                                  gpu::CommandBuffer& commandBuffer) const;
    void drawCloudMap(gpu::CommandBuffer& commandBuffer, int map, float seed) const;
    void bindTextures();

    std::filesystem::path imageFolder_;
    EarthOrbitModel model_;
    std::shared_ptr<gpu::RenderPipelineState> cloudPipeline_;
    std::array<std::shared_ptr<gpu::Texture>, 2> cloudMaps_;
    std::shared_ptr<gpu::Texture> dayTexture_;
    std::shared_ptr<gpu::Texture> nightTexture_;
};

}  // namespace quill
