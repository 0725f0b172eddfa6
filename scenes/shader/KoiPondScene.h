#pragma once
// Zen Koi Pond: nine koi under lily pads, simulated on the CPU (KoiPondModel) and drawn by
// KoiPond.glsl from the fish, ripples, pads and leaves packed into the extra data.

#include <memory>
#include <vector>

#include "scenes/shader/KoiPondModel.h"
#include "scenes/shader/ShaderScene.h"

namespace quill {

class KoiPondScene : public ShaderScene {
public:
    static Made<std::unique_ptr<QuillScene>> make(SceneContext& context);

    std::string_view shaderName() const override { return KoiPondModel::sceneClass.shaderName; }
    // Steps of 1/15 s, so that a jump ahead settles the fish as live frames would.
    void advance(const SceneFrame& frame, double seconds) override;

    const KoiPondModel& model() const { return model_; }

protected:
    friend class SceneConstruction;
    KoiPondScene() = default;

    void prepareFrame(const SceneFrame& frame) override;
    std::vector<float4> parameters(const SceneView& view) override;
    std::vector<float4> extraData(const SceneView& view) override;

private:
    KoiPondModel model_;
};

}  // namespace quill
