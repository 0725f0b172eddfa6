#pragma once
// FairytaleCastleScene: the renderer of the Fairytale Castle: a lantern-lit castle on a hill
// behind a misty lake at night, with a road and a jetty lined with lanterns, a forest, the
// castle's mirror image on the water and, now and then, fireworks over the lake that light up
// the scene. It builds the world's meshes and records once, runs the fireworks on its own clock
// (CastleSceneState), renders each view's reflection into a half-size target of its own and then
// the world, the water and the fireworks into the view's main pass.
//
// Entered under "FairytaleCastleScene" by the scene registration list. Main thread only.

#include <cstdint>
#include <memory>

#include "engine/FrameRing.h"
#include "engine/MeshBuffers.h"
#include "engine/PerViewCache.h"
#include "engine/PlanarReflection.h"
#include "engine/QuillScene.h"
#include "engine/SceneContext.h"
#include "engine/SceneKit.h"
#include "scenes/castle/CastleCull.h"
#include "scenes/castle/CastleSceneState.h"

namespace quill {

class FairytaleCastleScene : public QuillScene {
public:
    static constexpr std::uint64_t layoutSeed = 1888;

    static Expected<std::unique_ptr<QuillScene>, SceneError> make(SceneContext& context);
    static Expected<std::unique_ptr<FairytaleCastleScene>, SceneError> makeScene(
        SceneContext& context);

    void update(const SceneFrame& frame) override;
    void encodeViewPasses(gpu::CommandBuffer& commandBuffer, const SceneView& view,
                          const SceneFrame& frame) override;
    void draw(gpu::RenderCommandEncoder& encoder, const SceneView& view,
              const SceneFrame& frame) override;
    void advance(const SceneFrame& frame, double seconds) override;
    void forgetView(ViewID view) override;

    // The pipelines of one pass: the main pass or the mirrored reflection pass.
    struct Pipelines {
        std::shared_ptr<gpu::RenderPipelineState> sky, terrain, castle, trees, glow, stars, rise,
            flash, smoke;
    };

    // ---- state, for tests and tools
    const CastleSceneState& state() const { return state_; }
    const std::shared_ptr<gpu::Buffer>& shellBuffer() const { return shellBuffer_; }
    int lanternCount() const { return lanternCount_; }
    // The view's reflection target, of whatever size it was made.
    const gpu::Texture* reflection(ViewID view) const { return reflection_.kept(view); }
    std::size_t reflectionCount() const { return reflection_.count(); }

private:
    // A view's trees in sight, written by each of its passes: the reflection's and the main's,
    // for the whole meshes and the plain ones.
    struct ViewTrees {
        FrameRing conifers, rounds, mirrorConifers, mirrorRounds;
        FrameRing plainConifers, plainRounds, mirrorPlainConifers, mirrorPlainRounds;
    };

    FairytaleCastleScene() = default;

    Made<Pipelines> makePipelines(const gpu::Library& library, int sampleCount, bool mirror) const;
    void prepareShells();
    void drawWorld(gpu::RenderCommandEncoder& encoder, const CastleUniforms& uniforms,
                   const Pipelines& pipelines, const std::shared_ptr<gpu::Texture>& reflection,
                   ViewID view);
    ViewTrees* viewTrees(ViewID view);

    SceneKit kit_;
    CastleSceneState state_;
    Pipelines main_, mirror_;
    std::shared_ptr<gpu::RenderPipelineState> water_;
    std::shared_ptr<gpu::DepthStencilState> depthWrite_, depthRead_;
    std::shared_ptr<gpu::SamplerState> reflectionSampler_;
    MeshBuffers terrainMesh_, coarseTerrainMesh_, castleMesh_, extrasMesh_, coniferMesh_,
        roundMesh_;
    MeshBuffers plainConiferMesh_, plainRoundMesh_;
    std::shared_ptr<gpu::Buffer> conifers_, rounds_, lanterns_, lanternCells_;
    int coniferCount_ = 0, roundCount_ = 0, lanternCount_ = 0;
    std::unique_ptr<FrameRing> shellRing_;
    std::shared_ptr<gpu::Buffer> shellBuffer_;
    PlanarReflection reflection_;
    std::vector<CastleTreeGPU> conifersGPU_, roundsGPU_;
    CastleCull cull_;
    CastleDrawList draws_;
    PerViewCache<ViewTrees, int> viewTrees_;
};

}  // namespace quill
