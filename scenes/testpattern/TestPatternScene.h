#pragma once
// A small scene for engine tests and the developer render command, and the pattern of a scene
// family: a world library of its own (TestPatternLayout), a renderer on the scene kit, one shader
// source ("TestPattern"), per-view targets, and two-phase construction.
//
// The picture: a backdrop gradient, a panel in front of it and one hidden behind it (so that depth
// testing shows), colours following the scene clock, the sky's daylight and the option "tint".
// Each view's backdrop is drawn into a target of the view's size by the view's passes and
// composited by the main pass; a view without a fitting backdrop draws the gradient directly, so
// the picture is the same either way.
//
// Not part of the catalogue: its classes carry their own entries, "TestPatternScene" (id
// "testPattern", one sample) and "TestPatternScene4" (id "testPattern4", four samples). The second
// is a subclass whose set-up hook the base calls during construction.

#include <memory>

#include "core/SceneInfo.h"
#include "engine/PerViewCache.h"
#include "engine/QuillScene.h"
#include "engine/SceneContext.h"
#include "engine/SceneKit.h"

namespace quill {

struct TestPanel;

class TestPatternScene : public QuillScene {
public:
    static int sampleCount() { return 1; }
    static Made<std::unique_ptr<QuillScene>> make(SceneContext& context);
    static const SceneInfo& info();

    void update(const SceneFrame& frame) override;
    void encodeViewPasses(gpu::CommandBuffer& commandBuffer, const SceneView& view,
                          const SceneFrame& frame) override;
    void draw(gpu::RenderCommandEncoder& encoder, const SceneView& view,
              const SceneFrame& frame) override;
    void advance(const SceneFrame& frame, double seconds) override;
    void forgetView(ViewID view) override;

    double phase() const { return phase_; }

protected:
    friend class SceneConstruction;
    TestPatternScene() = default;
    // The base's construction: the library, the pipelines (labelled by the class's hook) and the
    // depth state. Runs once the whole object exists.
    Made<void> setUp(SceneContext& context);
    // The label of the class's pipelines.
    virtual std::string pipelineLabel() const { return "testPattern"; }

private:
    void drawPanel(gpu::RenderCommandEncoder& encoder, const TestPanel& panel) const;

    SceneKit kit_;
    std::shared_ptr<gpu::RenderPipelineState> panels_, backdrop_, composite_;
    std::shared_ptr<gpu::DepthStencilState> depth_;
    PerViewCache<std::shared_ptr<gpu::Texture>> backdrops_;
    double phase_ = 0;
    float4 base_ = float4(1, 0.7f, 0.3f, 1);
};

class TestPatternScene4 : public TestPatternScene {
public:
    static int sampleCount() { return 4; }
    static Made<std::unique_ptr<QuillScene>> make(SceneContext& context);
    static const SceneInfo& info();

protected:
    friend class SceneConstruction;
    TestPatternScene4() = default;
    std::string pipelineLabel() const override { return "testPattern4"; }
};

}  // namespace quill
