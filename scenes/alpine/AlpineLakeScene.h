#pragma once
// AlpineLakeScene: the renderer of the Alpine Lake, a mountain lake seen from just above its
// water, with two massifs, a spruce forest, a sky and clouds that follow the real sun, moon and
// weather, a mirror reflection on the lake, rain, snow, fog and lightning.
//
// At construction it bakes the terrain's height and normal maps on the GPU once, reads both
// height maps back and places the forest on them, so that the trees stand on the ground the
// terrain shader draws. Each tick it keeps the weather look, light, clouds and lightning moving
// (AlpineLakeState); the shared passes redraw the sky panorama and the sun's shadow map when they
// are due; each view gets a half-size reflection of the world in the water plane, which its main
// pass shows on the lake.
//
// Entered under "AlpineLakeScene" by the scene registration list. Main thread only.

#include <memory>
#include <string>

#include "engine/MeshBuffers.h"
#include "engine/PerViewCache.h"
#include "engine/PlanarReflection.h"
#include "engine/QuillScene.h"
#include "engine/SceneContext.h"
#include "engine/SceneKit.h"
#include "engine/FrameRing.h"
#include "scenes/alpine/AlpineCamera.h"
#include "scenes/alpine/AlpineCull.h"
#include "scenes/alpine/AlpineLakeRules.h"

namespace quill {

class AlpineLakeScene : public QuillScene {
public:
    static Made<std::unique_ptr<QuillScene>> make(SceneContext& context);
    static Made<std::unique_ptr<AlpineLakeScene>> build(SceneContext& context);

    void update(const SceneFrame& frame) override;
    void encodeSharedPasses(gpu::CommandBuffer& commandBuffer, const SceneFrame& frame) override;
    void encodeViewPasses(gpu::CommandBuffer& commandBuffer, const SceneView& view,
                          const SceneFrame& frame) override;
    void draw(gpu::RenderCommandEncoder& encoder, const SceneView& view,
              const SceneFrame& frame) override;
    void advance(const SceneFrame& frame, double seconds) override;
    void forgetView(ViewID view) override;

    struct Pipelines {
        std::shared_ptr<gpu::RenderPipelineState> sky, terrain, trees;
    };
    // A view's trees in sight, written by each of its passes, for the whole and the plain spruce.
    struct ViewTrees {
        FrameRing mirror, main, mirrorPlain, mainPlain;
    };

    // ---- state, for tests and tools
    const AlpineLakeState& state() const { return state_; }
    const AlpineHeights& heights() const { return heights_; }
    const std::vector<AlpineTreeGPU>& trees() const { return trees_; }
    // The view's reflection target, of whatever size it was made.
    const gpu::Texture* reflection(ViewID view) const { return reflection_.kept(view); }
    std::size_t reflectionCount() const { return reflection_.count(); }
    int panoramaPasses() const { return panoramaPasses_; }
    int shadowPasses() const { return shadowPasses_; }
    // The GPU time of the construction's height-map bake, seconds.
    double bakeSeconds() const { return bakeSeconds_; }
    // The pose of a view at the scene's clock.
    CameraPose pose(int displayIndex, float2 parallax) const;

private:
    AlpineLakeScene() = default;

    Made<void> bakeHeights(SceneContext& context,
                           const std::shared_ptr<gpu::RenderPipelineState>& heightMap);
    void drawWorld(gpu::RenderCommandEncoder& encoder, const AlpineUniforms& uniforms,
                   const Pipelines& set, FrameRing* trees, FrameRing* plainTrees);
    ViewTrees* viewTrees(ViewID view);
    static AlpineFrameInput input(const SceneFrame& frame);

    SceneKit kit_;
    Pipelines main_, mirror_;
    std::shared_ptr<gpu::RenderPipelineState> water_, precip_, panoramaPipe_, shadowPipe_;
    std::shared_ptr<gpu::DepthStencilState> depthWrite_, depthRead_;
    std::shared_ptr<gpu::SamplerState> clampSampler_, repeatSampler_;
    std::shared_ptr<gpu::Texture> nearH_, nearN_, farH_, farN_, shadow_, panorama_;
    std::shared_ptr<gpu::Buffer> grid_, gridIndices_, coarseGridIndices_;
    AlpineCull cull_;
    AlpineDrawList draws_;
    PerViewCache<ViewTrees, int> viewTrees_;
    MeshBuffers spruce_, plainSpruce_;
    std::shared_ptr<gpu::Buffer> treeBuffer_;
    std::vector<AlpineTreeGPU> trees_;
    PlanarReflection reflection_;
    AlpineCamera camera_;
    AlpineHeights heights_;
    AlpineLakeState state_;
    int panoramaPasses_ = 0;
    int shadowPasses_ = 0;
    double bakeSeconds_ = 0;
};

}  // namespace quill
