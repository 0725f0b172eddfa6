#pragma once
// A planar reflection: for each view, the world mirrored in a water plane, drawn at half the
// view's size into a linear colour target with a memoryless depth target of its own. Both are
// made once for the view's size and kept in a PerViewCache (a view keeps both or neither); a
// resized view gets new ones, and forget drops them.
//
// The water samples a reflection only once a pass has written it at the view's present size: a
// new target whose pass could not be encoded holds nothing to show.
//
// What the mirrored pass draws (its pipelines, its culling, its clip rules, its records) stays
// with the scene, which hands it in as the pass's drawing.

#include <cstddef>
#include <functional>
#include <memory>
#include <string>

#include "engine/PerViewCache.h"
#include "engine/QuillScene.h"
#include "engine/SceneKit.h"
#include "platform/gpu/Gpu.h"

namespace quill {

class PlanarReflection {
public:
    static constexpr gpu::PixelFormat colorFormat = gpu::PixelFormat::rgba16Float;
    static constexpr gpu::PixelFormat depthFormat = gpu::PixelFormat::depth32Float;

    // The reflection of a view of width x height pixels: half its size, truncated, at least 1 x 1.
    static ViewSize size(int width, int height);
    static ViewSize size(const SceneView& view) { return size(view.width, view.height); }

    // What the mirrored pass draws into an encoder whose colour is the view's reflection and
    // whose depth has been cleared to 1, for a pass of `size` pixels.
    using Draw = std::function<void(gpu::RenderCommandEncoder& encoder, ViewSize size)>;

    PlanarReflection() = default;
    // Targets labelled `label` (the colour) and `label + " depth"`.
    PlanarReflection(SceneKit kit, std::string label)
        : kit_(std::move(kit)), label_(std::move(label)) {}

    // Encodes the view's reflection pass: makes its targets when the view has none of its size,
    // then runs `draw` in a pass of its own and marks the reflection written. Nothing is drawn when
    // the targets or the encoder cannot be made; returns whether the pass was encoded.
    bool encode(gpu::CommandBuffer& commandBuffer, const SceneView& view, const Draw& draw);

    // The view's reflection, only once a pass has written it at the view's present size.
    std::shared_ptr<gpu::Texture> written(const SceneView& view) const;
    // The colour target the view keeps, of whatever size it was made, written or not.
    const gpu::Texture* kept(ViewID view) const;

    void forget(ViewID view) { views_.forget(view); }
    // Views that keep a reflection.
    std::size_t count() const { return views_.size(); }

private:
    struct Targets {
        std::shared_ptr<gpu::Texture> color;
        std::shared_ptr<gpu::Texture> depth;  // memoryless
        bool written = false;                 // a reflection pass has drawn into it
    };

    SceneKit kit_;
    std::string label_;
    PerViewCache<Targets> views_;
};

}  // namespace quill
