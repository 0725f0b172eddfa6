/*
 * Works out, on the CPU, the test pattern's three panels as clip-space rectangles with colour,
 * depth and target size, and the backdrop colour from tint and daylight.
 */
#include "scenes/testpattern/TestPatternLayout.h"

#include <cmath>

namespace quill {

float4 TestPatternLayout::baseColor(bool cool, float daylight) {
    // Daylight 0 gives d = 0.4 and 1 gives 1, so night dims the colour without reaching black; at
    // 0.5, warm is (0.7, 0.49, 0.21).
    const float d = 0.4f + 0.6f * daylight;
    return cool ? float4(0.3f * d, 0.6f * d, 1.0f * d, 1) : float4(1.0f * d, 0.7f * d, 0.3f * d, 1);
}

float4 TestPatternLayout::clipRect(float x0, float y0, float x1, float y1, float width,
                                   float height) {
    // Pixel y grows downward, so y1 becomes the lower clip bound; for 96 x 56, x0 = 24 gives -0.5.
    return float4(x0 / width * 2 - 1, 1 - y1 / height * 2, x1 / width * 2 - 1, 1 - y0 / height * 2);
}

std::array<TestPanel, 3> TestPatternLayout::panels(int width, int height, double clock,
                                                   float4 base) {
    const float w = static_cast<float>(width), h = static_cast<float>(height);
    const float pulse = static_cast<float>(0.5 + 0.5 * std::sin(clock * 0.5));
    // Flooring the quarters keeps the panel edges on whole pixels.
    const float qx = std::floor(w / 4), qy = std::floor(h / 4);
    return {{
        {clipRect(0, 0, w, h, w, h), base, float4(backdropDepth, 1, w, h)},
        {clipRect(qx, qy, 2 * qx, 2 * qy, w, h), float4(pulse, 0.2f, 1 - pulse, 1),
         float4(frontDepth, 0, w, h)},
        {clipRect(2 * qx, 2 * qy, 3 * qx, 3 * qy, w, h), float4(1, 0, 1, 1),
         float4(hiddenDepth, 0, w, h)},
    }};
}

}  // namespace quill
