// The test pattern's layout: pixel rectangles land exactly on pixel edges in clip space (y up),
// the hidden panel lies behind the backdrop and the front panel before it, and the backdrop
// follows the tint and the daylight.

#include <gtest/gtest.h>

#include "scenes/testpattern/TestPatternLayout.h"

namespace quill {
namespace {

TEST(TestPatternLayout, PanelsSitOnPixelEdgesAtTheirDepths) {
    const auto panels = TestPatternLayout::panels(96, 56, 0, float4(1, 1, 1, 1));
    // The front panel covers pixels [24, 48) x [14, 28): x from -0.5 to 0, y (up) from 0 down to
    // 0.5.
    EXPECT_EQ(panels[1].rect, float4(-0.5f, 0.0f, 0.0f, 0.5f));
    EXPECT_EQ(panels[0].rect, float4(-1, -1, 1, 1));
    EXPECT_LT(panels[1].params.x, panels[0].params.x)
        << "the front panel is nearer than the backdrop";
    EXPECT_GT(panels[2].params.x, panels[0].params.x) << "the hidden panel is behind it";
    EXPECT_EQ(panels[0].params.y, 1.0f) << "only the backdrop is a gradient";
    EXPECT_EQ(panels[1].color.y, 0.2f);
}

TEST(TestPatternLayout, TheBackdropFollowsTintAndDaylight) {
    EXPECT_EQ(TestPatternLayout::baseColor(false, 1), float4(1.0f, 0.7f, 0.3f, 1));
    EXPECT_EQ(TestPatternLayout::baseColor(true, 1), float4(0.3f, 0.6f, 1.0f, 1));
    EXPECT_FLOAT_EQ(TestPatternLayout::baseColor(false, 0).x, 0.4f)
        << "night dims it, never to black";
}

}  // namespace
}  // namespace quill
