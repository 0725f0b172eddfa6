#pragma once
// DeepReefScene: the renderer of the Deep Reef, the first scene of the catalogue and the one every
// failed load falls back to. It builds the seeded reef, its meshes, the fish and every GPU
// resource once; steps the world each tick; computes the caustic and light-shaft maps once per
// tick for all displays; renders the reef of each view with four samples into targets of its own
// and composites that picture with a depth-of-field blur in the view's main pass. The pointer
// becomes a ray that the fish flee.
//
// Entered under "DeepReefScene" by the scene registration list. Main thread only.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/Camera.h"
#include "engine/FrameRing.h"
#include "engine/MeshBuffers.h"
#include "engine/PerViewCache.h"
#include "engine/QuillScene.h"
#include "engine/SceneContext.h"
#include "engine/SceneKit.h"
#include "scenes/reef/ReefCull.h"
#include "scenes/reef/ReefUniforms.h"
#include "scenes/reef/ReefWorld.h"

namespace quill {

class DeepReefScene : public QuillScene {
public:
    // The engine's main pass is single-sampled: the scene multisamples in its own reef pass.
    static int sampleCount() { return 1; }
    static constexpr int reefSamples = 4;
    static constexpr std::uint64_t layoutSeed = 2026;

    // With the context's developer switch "featureMask".
    static Expected<std::unique_ptr<QuillScene>, SceneError> make(SceneContext& context);
    // With the feature mask given (bit 4 turns the blur off; the shaders read the others).
    static Expected<std::unique_ptr<DeepReefScene>, SceneError> make(SceneContext& context,
                                                                     int featureMask);

    void update(const SceneFrame& frame) override;
    void encodeSharedPasses(gpu::CommandBuffer& commandBuffer, const SceneFrame& frame) override;
    void encodeViewPasses(gpu::CommandBuffer& commandBuffer, const SceneView& view,
                          const SceneFrame& frame) override;
    void draw(gpu::RenderCommandEncoder& encoder, const SceneView& view,
              const SceneFrame& frame) override;
    void advance(const SceneFrame& frame, double seconds) override;
    void forgetView(ViewID view) override;

    // A view's instances of what its frustum may see, written each reef pass.
    struct ViewInstances {
        FrameRing fish, farFish, kelp, grass;
    };

    // Per-view render targets.
    struct Targets {
        std::shared_ptr<gpu::Texture> color;      // the resolved reef picture
        std::shared_ptr<gpu::Texture> depth;      // the nearest depth of each pixel
        std::shared_ptr<gpu::Texture> msaaColor;  // four samples, never leaves the reef pass
        std::shared_ptr<gpu::Texture> msaaDepth;  // four samples, read once by the depth resolve
        float focus = ReefFocusParams::initialFocus;
        bool drawn = false;  // a reef pass has been encoded into them
        std::shared_ptr<ViewInstances> instances;
    };

    // ---- state, for tests and tools
    ReefWorld& world() { return *world_; }
    int featureMask() const { return featureMask_; }
    const Targets* targets(ViewID view) const;
    std::size_t targetCount() const { return targets_.size(); }
    std::optional<float> mapsTime() const { return mapsClock_.mapsTime; }
    // How many times the light maps have been encoded.
    int lightMapUpdates() const { return lightMapUpdates_; }
    const std::shared_ptr<gpu::Buffer>& fishBuffer() const { return fishBuffer_; }
    const std::shared_ptr<gpu::Texture>& causticMap() const { return causticTex_; }
    const std::vector<std::shared_ptr<gpu::Texture>>& shaftLevels() const { return shaftLevels_; }

    // The uniform block for a view of width x height pixels seen from `pose`.
    ReefUniforms uniforms(int width, int height, const CameraPose& pose, float scale) const;

private:
    DeepReefScene() = default;

    static ViewSize targetSize(const SceneView& view);
    Targets* targetsFor(const SceneView& view);
    CameraPose viewPose(const SceneView& view, double now);
    void encodeScene(gpu::RenderCommandEncoder& encoder, const SceneView& view,
                     const CameraPose& pose, Targets& targets);
    void writeFish();

    std::unique_ptr<ReefWorld> world_;
    SceneKit kit_;
    std::shared_ptr<gpu::RenderPipelineState> sand_, reef_, strand_, fish_, fishBody_, background_,
        snow_, dof_;
    // Our own two full-screen passes: the depth resolve and the plain deep-water fill.
    std::shared_ptr<gpu::RenderPipelineState> depthResolve_, fill_;
    std::shared_ptr<gpu::DepthStencilState> depthOff_, depthWrite_, depthRead_, depthReplace_;
    std::shared_ptr<gpu::SamplerState> repeatSampler_, clampSampler_;
    PerViewCache<Targets> targets_;
    std::shared_ptr<gpu::ComputePipelineState> causticMap_, shaftMap_, downsample_;
    std::shared_ptr<gpu::Texture> causticTex_, shaftTex_;
    std::vector<std::shared_ptr<gpu::Texture>> shaftLevels_;
    LightMapClock mapsClock_;
    int lightMapUpdates_ = 0;
    MeshBuffers sandMesh_, reefMesh_, fishMesh_, farFishMesh_, kelpMesh_, grassMesh_;
    std::shared_ptr<gpu::Buffer> kelpInstances_, grassInstances_, species_;
    int kelpCount_ = 0, grassCount_ = 0;
    ReefCull cull_;
    ReefDrawList draws_;
    std::unique_ptr<FrameRing> fishRing_;
    std::shared_ptr<gpu::Buffer> fishBuffer_;
    int featureMask_ = 0;
    PointerThreat pointer_;
};

}  // namespace quill
