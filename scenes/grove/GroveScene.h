#pragma once
// GroveScene: the renderer the four grove scenes share. It uploads one GroveWorld at construction
// (solid and ground meshes, an optional moving mesh, leaf cards in 16 view sectors, fallen leaves,
// grass, floating leaves, lamps) and never changes it; everything that moves is driven by the
// scene clock through the uniform record (GroveFrame.h) and animated by the shaders ("Grove" and a
// class's extra source). Each tick it redraws the sun-shadow map when the light has moved, draws
// each view's mirror reflection at half size when the scene has water, and then the view's main
// pass from the draw lists of GrovePasses.h. Each pass draws only the pieces its sight reaches
// (GroveCulling.h): the world goes up laid out for that, its records regrouped by place within
// each share a pass draws, its ground in tiles.
//
// A scene class changes the renderer only through its GroveSceneValues and the hooks below. The
// classes are made in two phases (SceneKit.h): the whole object first, then setUp, which calls
// makeWorld, moverMesh, extraShaderSource and makeSkyTexture of the class being made.
//
// Main thread only.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/Camera.h"
#include "engine/MeshBuffers.h"
#include "engine/PlanarReflection.h"
#include "engine/QuillScene.h"
#include "engine/SceneContext.h"
#include "engine/SceneKit.h"
#include "scenes/grove/GroveFrame.h"
#include "scenes/grove/GrovePasses.h"
#include "scenes/grove/GroveSceneRules.h"
#include "scenes/grove/GroveWorld.h"

namespace quill {

class GroveScene : public QuillScene {
public:
    static int sampleCount() { return 4; }
    static constexpr int shadowMapSize = 2048;
    static constexpr gpu::PixelFormat reflectionFormat = PlanarReflection::colorFormat;

    void update(const SceneFrame& frame) override;
    void encodeSharedPasses(gpu::CommandBuffer& commandBuffer, const SceneFrame& frame) override;
    void encodeViewPasses(gpu::CommandBuffer& commandBuffer, const SceneView& view,
                          const SceneFrame& frame) override;
    void draw(gpu::RenderCommandEncoder& encoder, const SceneView& view,
              const SceneFrame& frame) override;
    void advance(const SceneFrame& frame, double seconds) override;
    void forgetView(ViewID view) override;

    // ---- for tests and tools
    double clock() const { return state_.clock; }
    // Sets the scene clock, so that a picture shows the scene at a chosen moment of its own time.
    void setClock(double seconds) { state_.clock = seconds; }
    // What the uniform record reads of the last update, through the class's hooks.
    GroveFrameLook look() const;
    CameraPose cameraPose(const SceneView& view) const;
    GroveUniforms makeUniforms(int width, int height, bool mirror, const CameraPose& pose) const;
    GroveDrawInputs drawInputs() const;
    // The light direction the shadow map was last drawn for; none before its first drawing.
    const std::optional<float3>& shadowKey() const { return shadowKey_; }
    int shadowDrawings() const { return shadowDrawings_; }
    // The view's reflection, only once a pass has drawn it at the view's present size.
    const gpu::Texture* reflection(const SceneView& view) const {
        return reflection_.written(view).get();
    }
    std::size_t reflectionCount() const { return reflection_.count(); }
    int leafCount() const { return counts_.leafCount; }
    int litterCount() const { return counts_.litterCount; }
    const std::vector<LeafRange>& sectors() const { return sectors_; }
    bool hasMover() const { return mover_.has_value(); }
    const std::shared_ptr<gpu::Texture>& skyTexture() const { return skyTexture_; }

protected:
    friend class SceneConstruction;
    GroveScene() = default;

    // The base's construction, once the whole object exists.
    Made<void> setUp(SceneContext& context);

    // ---- the class's values and hooks
    virtual const GroveSceneValues& values() const;
    virtual GroveWorld makeWorld() const { return values().makeWorld(); }
    virtual std::optional<Mesh> moverMesh() const;
    virtual std::optional<std::string> extraShaderSource() const;
    // The class's sky map (fragment texture 2 of the sky), made once; none by default.
    virtual Made<std::shared_ptr<gpu::Texture>> makeSkyTexture(SceneContext& context,
                                                               const gpu::Library& library);
    // The frame's sky as the class shows it.
    virtual SkyState adjustSky(const SkyState& sky, const SceneOptionValues&) { return sky; }
    virtual float moonlight(const GroveFrameState&) const { return values().moonlight; }
    virtual int fallingCount(const GroveFrameState&) const { return 100; }
    virtual std::optional<float3> moverOffset(const GroveFrameState&) const { return std::nullopt; }
    virtual std::vector<GroveLamp> lampList(const GroveFrameState&) const { return {}; }
    virtual GroveExtraUniforms extraUniforms(const GroveFrameState&) const { return {}; }

    const SceneKit& kit() const { return kit_; }

private:
    struct Pipelines {
        std::shared_ptr<gpu::RenderPipelineState> sky, solid, ground, leaf, blade;
        // The solids of one material each (GrovePipeline::bark, stone, wood, glow).
        std::shared_ptr<gpu::RenderPipelineState> bark, stone, wood, glow;
    };

    Made<Pipelines> makePipelines(bool mirror, const SceneContext& context,
                                  const gpu::Library& library) const;
    Made<void> upload(const GroveWorld& world);
    Made<MeshBuffers> uploadMesh(const Mesh& mesh, const GroveMeshLayout& layout,
                                 const std::string& label) const;
    void encodeDraws(gpu::RenderCommandEncoder& encoder, const std::vector<GroveDraw>& draws,
                     const Pipelines& pipelines,
                     const std::shared_ptr<gpu::Texture>& reflection = nullptr) const;
    void bindWorldPass(gpu::RenderCommandEncoder& encoder, const GroveUniforms& uniforms) const;

    SceneKit kit_;
    Pipelines main_, mirror_;
    std::shared_ptr<gpu::RenderPipelineState> water_, fall_, shadowSolid_, shadowLeaf_;
    std::shared_ptr<gpu::DepthStencilState> depthWrite_, depthRead_;
    std::shared_ptr<gpu::SamplerState> linearClamp_;
    MeshBuffers solid_, ground_;
    std::optional<MeshBuffers> mover_;
    std::shared_ptr<gpu::Buffer> leaves_, litter_, blades_, floats_;
    // The triangle lists the record strips are drawn with (GrovePasses::cardIndices): one for the
    // leaf cards, fallen and floating leaves, one for the grass.
    std::shared_ptr<gpu::Buffer> cardIndices_, bladeIndices_;
    GroveDrawInputs counts_;
    GroveLayout layout_;
    std::vector<LeafRange> sectors_;
    std::vector<GroveLamp> lamps_;
    std::shared_ptr<gpu::Texture> shadow_;
    std::optional<float3> shadowKey_;
    int shadowDrawings_ = 0;
    PlanarReflection reflection_;
    GroveFrameState state_;
    float windStrength_ = 0.3f;
    std::shared_ptr<gpu::Texture> skyTexture_;
};

// Autumn Forest Stream: a stream through an autumn wood; its "light" option can hold the golden
// hour all day.
class AutumnStreamScene : public GroveScene {
public:
    static Made<std::unique_ptr<QuillScene>> make(SceneContext& context);

protected:
    friend class SceneConstruction;
    AutumnStreamScene() = default;
    const GroveSceneValues& values() const override { return AutumnStreamRules::values; }
    SkyState adjustSky(const SkyState& sky, const SceneOptionValues& options) override {
        return golden_.adjust(sky, options);
    }
    int fallingCount(const GroveFrameState& state) const override {
        return AutumnStreamRules::fallingCount(state);
    }

private:
    AutumnStreamRules::GoldenSky golden_;
};

// Cherry Blossom Garden: cherry trees round a still pond, petals drifting down.
class CherryGardenScene : public GroveScene {
public:
    static Made<std::unique_ptr<QuillScene>> make(SceneContext& context);

protected:
    friend class SceneConstruction;
    CherryGardenScene() = default;
    const GroveSceneValues& values() const override { return CherryGardenRules::values; }
    SkyState adjustSky(const SkyState& sky, const SceneOptionValues& options) override {
        return CherryGardenRules::adjustSky(sky, options);
    }
    int fallingCount(const GroveFrameState& state) const override {
        return CherryGardenRules::fallingCount(state);
    }
};

// Desert Night Sky: dunes under the Milky Way, drawn once into a sky map at construction.
class DesertNightScene : public GroveScene {
public:
    static Made<std::unique_ptr<QuillScene>> make(SceneContext& context);
    static constexpr int milkyWayWidth = 2048;
    static constexpr int milkyWayHeight = 640;

protected:
    friend class SceneConstruction;
    DesertNightScene() = default;
    const GroveSceneValues& values() const override { return DesertNightRules::values; }
    SkyState adjustSky(const SkyState& sky, const SceneOptionValues& options) override {
        return DesertNightRules::adjustSky(sky, options);
    }
    float moonlight(const GroveFrameState& state) const override {
        return DesertNightRules::moonlight(state);
    }
    int fallingCount(const GroveFrameState& state) const override {
        return DesertNightRules::fallingCount(state);
    }
    GroveExtraUniforms extraUniforms(const GroveFrameState& state) const override {
        return DesertNightRules::extraUniforms(state);
    }
    Made<std::shared_ptr<gpu::Texture>> makeSkyTexture(SceneContext& context,
                                                       const gpu::Library& library) override;
};

// Snowy Mountain Railway: a snowy valley with a stone viaduct that a lit train crosses now and
// then.
class SnowRailwayScene : public GroveScene {
public:
    static Made<std::unique_ptr<QuillScene>> make(SceneContext& context);

protected:
    friend class SceneConstruction;
    SnowRailwayScene() = default;
    const GroveSceneValues& values() const override { return SnowRailwayRules::values; }
    SkyState adjustSky(const SkyState& sky, const SceneOptionValues& options) override {
        return SnowRailwayRules::adjustSky(sky, options);
    }
    int fallingCount(const GroveFrameState& state) const override {
        return SnowRailwayRules::fallingCount(state);
    }
    std::optional<float3> moverOffset(const GroveFrameState& state) const override {
        return SnowRailwayRules::moverOffset(state);
    }
    std::vector<GroveLamp> lampList(const GroveFrameState& state) const override {
        return SnowRailwayRules::lampList(state);
    }
};

}  // namespace quill
