#pragma once
// A small scene for engine tests and the developer render command: a gradient background with two
// pixel-aligned panels, one in front of it and one hidden behind it (so depth testing shows), whose
// colours follow the scene clock, the sky's daylight and the option "tint". It has its own shader
// source and is not part of the catalogue; registerTestScenes enters its two classes,
// "TestPatternScene" (one sample) and "TestPatternScene4" (four samples).

#include <map>
#include <memory>

#include "core/SceneInfo.h"
#include "engine/QuillScene.h"
#include "engine/SceneContext.h"

namespace quill {

class TestPatternScene : public QuillScene {
public:
    static int sampleCount() { return 1; }
    static Expected<std::unique_ptr<QuillScene>, SceneError> make(SceneContext& context);

    // The catalogue-style entries of the two classes (ids "testPattern" and "testPattern4").
    static const SceneInfo& info();
    static const SceneInfo& info4();

    void update(const SceneFrame& frame) override;
    void encodeViewPasses(gpu::CommandBuffer& commandBuffer, const SceneView& view, const SceneFrame& frame) override;
    void draw(gpu::RenderCommandEncoder& encoder, const SceneView& view, const SceneFrame& frame) override;
    void advance(const SceneFrame& frame, double seconds) override;
    void forgetView(ViewID view) override;

    double phase() const { return phase_; }
    std::size_t viewCount() const { return views_.size(); }

    // The shader source of the scene (entry points testPatternVertex and testPatternFragment).
    static const char* shaderSource();

protected:
    explicit TestPatternScene(std::shared_ptr<gpu::RenderPipelineState> pipeline,
                              std::shared_ptr<gpu::DepthStencilState> depth)
        : pipeline_(std::move(pipeline)), depth_(std::move(depth)) {}
    static Expected<std::unique_ptr<QuillScene>, SceneError> make(SceneContext& context, int samples);

private:
    std::shared_ptr<gpu::RenderPipelineState> pipeline_;
    std::shared_ptr<gpu::DepthStencilState> depth_;
    double phase_ = 0;
    float daylight_ = 1;
    bool cool_ = false;
    std::map<ViewID, std::pair<int, int>> views_;
};

class TestPatternScene4 : public TestPatternScene {
public:
    static int sampleCount() { return 4; }
    static Expected<std::unique_ptr<QuillScene>, SceneError> make(SceneContext& context);
};

// Enters both test classes in the scene registry.
void registerTestScenes();

}  // namespace quill
