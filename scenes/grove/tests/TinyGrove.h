#pragma once
// Grove classes of the tests' own over a small world with a bit of everything, cheap to build:
// TinyGrove (the cherry garden's values, with a mover and a sky map of its own) and TinyDesert
// (the desert's class with the small world). Their world, mover and sky map can only be used if
// the base's construction calls the class's hooks.

#include <cmath>
#include <memory>
#include <optional>

#include "scenes/grove/GroveScene.h"

namespace quill::testing {

// A small world with a bit of everything: a box, a ground with a dip below the water, 40 leaves
// ahead of the eye, fallen leaves, grass, floating leaves and one lamp.
inline GroveWorld tinyWorld() {
    GroveWorld w;
    w.eye = {0, 1.9f, 7.5f};
    for (int i = 0; i < 40; ++i)
        w.leaves.emplace_back(
            float3(-3 + 0.15f * static_cast<float>(i), 2 + 0.1f * static_cast<float>(i % 7), -2),
            0.35f, normalize(float3(0, 0.3f, 1)), 0.1f * static_cast<float>(i),
            float3(0.3f, 0.5f, 0.1f), 0.6f);
    SeededRandom random(7);
    w.sortLeaves(random);
    w.solid.addBox({1.5f, 1, -3}, {0.5f, 1, 0.5f}, 0.3f, {0.4f, 0.3f, 0.2f}, GroveMaterial::wood,
                   1);
    w.addGround({16, 16, 10, 50, 20, {0.3f, 0.35f, 0.2f}},
                [](float x, float) { return 0.25f - 0.6f * std::exp(-x * x * 0.3f); });
    for (int i = 0; i < 12; ++i) {
        const float x = 2 + 0.2f * static_cast<float>(i);
        w.litter.emplace_back(float3(x, 0.27f, 2), 0.06f, float3(0, 1, 0),
                              0.5f * static_cast<float>(i), float3(0.7f, 0.3f, 0.05f), 1);
        w.blades.emplace_back(float3(-x, 0.24f, 3), 0.3f, float3(0, 1, 0),
                              0.3f * static_cast<float>(i), float3(0.2f, 0.3f, 0.05f), 1);
        w.floats.emplace_back(float3(0.1f * static_cast<float>(i) - 0.5f, 0.006f, -1), 0.08f,
                              float3(0, 1, 0), static_cast<float>(i), float3(0.9f, 0.6f, 0.7f), 1);
    }
    w.lamps.push_back({float4(1, 1.5f, 0, 4), float3(1, 0.7f, 0.4f)});
    return w;
}

// A grove class of our own, on the cherry garden's values, whose world, mover and sky map are the
// ones above: they can only be used if the base's construction calls the class's hooks.
class TinyGrove : public GroveScene {
protected:
    friend class quill::SceneConstruction;
    TinyGrove() = default;
    const GroveSceneValues& values() const override { return CherryGardenRules::values; }
    GroveWorld makeWorld() const override { return tinyWorld(); }
    std::optional<Mesh> moverMesh() const override {
        Mesh box;
        box.addBox({0, 0.5f, 0}, {0.3f, 0.3f, 0.3f}, 0, {0.8f, 0.1f, 0.1f}, GroveMaterial::wood, 1);
        return box;
    }
    std::optional<float3> moverOffset(const GroveFrameState&) const override {
        return float3(-1, 0.4f, 0);
    }
    Made<std::shared_ptr<gpu::Texture>> makeSkyTexture(SceneContext&,
                                                       const gpu::Library&) override {
        return kit().texture(renderTarget("tiny sky", reflectionFormat, 4, 4));
    }
};

// The desert with the small world: its own sky map, made by its class.
class TinyDesert : public DesertNightScene {
protected:
    friend class quill::SceneConstruction;
    TinyDesert() = default;
    GroveWorld makeWorld() const override { return tinyWorld(); }
};

template <class Scene>
Made<std::unique_ptr<QuillScene>> makeOn(MetalContext& context,
                                         const SceneInfo& info = SceneInfo::cherryGarden()) {
    SceneContext sceneContext(context, info, GroveScene::sampleCount());
    return SceneConstruction::make<Scene>(sceneContext);
}

}  // namespace quill::testing
