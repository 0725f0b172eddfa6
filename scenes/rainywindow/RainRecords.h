#pragma once
// The records the Rainy Window Café renderer hands its shaders, laid out as four-float vectors:
// lights (vertex buffer 2 of the bokeh pass), drops (vertex buffer 2 of the main pass), strokes
// (vertex buffer 2 of the stroke pass) and the uniform block (vertex and fragment bytes 1 of
// every pass). Glass space for drops and strokes, layout space for lights.

#include <cstddef>
#include <vector>

#include "core/Math.h"
#include "scenes/rainywindow/BokehLayout.h"
#include "scenes/rainywindow/RainGlass.h"
#include "scenes/rainywindow/RainyWindowFrame.h"

namespace quill {

struct BokehGPU {
    float4 posSize;  // x, y, size, kind (as a float)
    float4 color;    // r, g, b, phase
    float4 extra;    // reflection, 0, 0, 0

    static BokehGPU make(const BokehLight& light);
};

struct DropGPU {
    float4 shape;  // x, y, radius, speed
    float4 info;   // seed, 0, 0, 0

    static DropGPU make(const RainDrop& drop);
};

struct StrokeGPU {
    float4 ends;  // from x, from y, to x, to y
    float4 info;  // radius, 0, 0, 0

    static StrokeGPU make(const WipeStroke& stroke);
};

struct RainUniforms {
    float4 layer;   // layer width, height, 1 / width, 1 / height in texture pixels
    float4 view;    // view aspect, display offset, clock modulo an hour, frame step
    float4 look;    // daylight, 1 in the café view else 0, lightning, exposure gain
    float4 motion;  // parallax x, parallax y, rain intensity, mip levels of the layer

    static constexpr double clockWrap = 3600;

    // The block for a view of viewWidth x viewHeight pixels on display `displayIndex`, drawing
    // from (or into) a layer texture of layerWidth x layerHeight pixels with `mipLevels` levels.
    // The gain brightens the night: (1 - daylight) x 0.35 + 1.05.
    static RainUniforms make(const RainyWindowState& scene, int viewWidth, int viewHeight,
                             int displayIndex, float2 parallax, int layerWidth, int layerHeight,
                             int mipLevels);
};

static_assert(sizeof(BokehGPU) == 48 && alignof(BokehGPU) == 16);
static_assert(offsetof(BokehGPU, posSize) == 0 && offsetof(BokehGPU, color) == 16 &&
              offsetof(BokehGPU, extra) == 32);
static_assert(sizeof(DropGPU) == 32 && alignof(DropGPU) == 16);
static_assert(offsetof(DropGPU, shape) == 0 && offsetof(DropGPU, info) == 16);
static_assert(sizeof(StrokeGPU) == 32 && alignof(StrokeGPU) == 16);
static_assert(offsetof(StrokeGPU, ends) == 0 && offsetof(StrokeGPU, info) == 16);
static_assert(sizeof(RainUniforms) == 64 && alignof(RainUniforms) == 16);
static_assert(offsetof(RainUniforms, layer) == 0 && offsetof(RainUniforms, view) == 16 &&
              offsetof(RainUniforms, look) == 32 && offsetof(RainUniforms, motion) == 48);

// Refills `records` with one record per item, in order. The list keeps its capacity, so the
// per-frame drop and stroke lists stop allocating once they have held their largest count.
template <class Record, class Item>
void fillRecords(const std::vector<Item>& items, std::vector<Record>& records) {
    records.clear();
    for (const Item& item : items) records.push_back(Record::make(item));
}

}  // namespace quill
