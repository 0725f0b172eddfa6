/*
 * Packs the rain simulation's values into the four-float GPU records: each make puts fields into
 * fixed lanes and fills the rest with zeros, and RainUniforms::make gathers the scene state, the
 * view and the layer texture into one uniform block.
 */
#include "scenes/rainywindow/RainRecords.h"

#include <cmath>

namespace quill {

BokehGPU BokehGPU::make(const BokehLight& light) {
    // The kind goes through int32 so the shader sees the enumerator's number as a float: the first
    // enumerator arrives as 0.0, the next as 1.0.
    return {float4(light.position, light.size,
                   static_cast<float>(static_cast<std::int32_t>(light.kind))),
            float4(light.color, light.phase), float4(light.reflection, 0, 0, 0)};
}

DropGPU DropGPU::make(const RainDrop& drop) {
    return {float4(drop.position, drop.radius, drop.speed), float4(drop.seed, 0, 0, 0)};
}

StrokeGPU StrokeGPU::make(const WipeStroke& stroke) {
    return {float4(stroke.from.x, stroke.from.y, stroke.to.x, stroke.to.y),
            float4(stroke.radius, 0, 0, 0)};
}

RainUniforms RainUniforms::make(const RainyWindowState& scene, int viewWidth, int viewHeight,
                                int displayIndex, float2 parallax, int layerWidth, int layerHeight,
                                int mipLevels) {
    const float w = static_cast<float>(layerWidth), h = static_cast<float>(layerHeight);
    // The clock is wrapped before the float cast so it keeps its fractions: 3725.5 s goes in as
    // 125.5. The gain is 1.05 at daylight 1 and 1.40 at daylight 0.
    return {float4(w, h, 1 / w, 1 / h),
            float4(RainPane::viewAspect(viewWidth, viewHeight), displayOffset(displayIndex),
                   static_cast<float>(std::fmod(scene.clock, clockWrap)), scene.dt),
            float4(scene.daylight, scene.view == RainView::cafe ? 1.0f : 0.0f, scene.lightning,
                   (1 - scene.daylight) * 0.35f + 1.05f),
            float4(parallax, scene.intensity, static_cast<float>(mipLevels))};
}

}  // namespace quill
