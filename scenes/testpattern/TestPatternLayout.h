#pragma once
// The test pattern's picture, worked out without a GPU: a backdrop gradient in the base colour
// (warm, or cool with the option "tint" set to "cool", dimmed by the sky's daylight) and two
// pixel-aligned panels, one in front of the backdrop and one hidden behind it (so that depth
// testing shows), the front one's colour pulsing with the clock.

#include <array>
#include <cstddef>

#include "core/Math.h"

namespace quill {

// One panel as the shaders read it: its rectangle in clip space (x0, y0, x1, y1), its colour, and
// (depth, 1 for the backdrop's gradient else 0, target width, target height).
struct TestPanel {
    float4 rect;
    float4 color;
    float4 params;
};
static_assert(sizeof(TestPanel) == 48);
static_assert(offsetof(TestPanel, rect) == 0);
static_assert(offsetof(TestPanel, color) == 16);
static_assert(offsetof(TestPanel, params) == 32);

struct TestPatternLayout {
    // Depths of the three panels: the front panel, the backdrop, the hidden panel.
    static constexpr float frontDepth = 0.25f, backdropDepth = 0.5f, hiddenDepth = 0.75f;

    // The backdrop's colour: warm or cool, times 0.4 + 0.6 daylight.
    static float4 baseColor(bool cool, float daylight);
    // The pixel rectangle [x0, x1) x [y0, y1) (origin top-left) of a width x height target in
    // clip space (y up).
    static float4 clipRect(float x0, float y0, float x1, float y1, float width, float height);
    // The backdrop (the whole target), the front panel over the second quarter of each axis and
    // the hidden panel over the third, for a target of width x height pixels at `clock` seconds.
    static std::array<TestPanel, 3> panels(int width, int height, double clock, float4 base);
};

}  // namespace quill
