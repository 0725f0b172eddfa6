/*
 * Unit tests, with no X server, for the coverage logic. isCovered decides from a list of stacked
 * windows whether an area is wholly hidden, and can skip given window ids. uncoveredParts splits
 * an area into the pieces that a set of rectangles leaves visible. blocksIdle reads an inhibitor's
 * colon-separated list of what it blocks.
 */
#include <gtest/gtest.h>

#include "platform/x11/DisplayAwake.h"
#include "platform/x11/Occlusion.h"

namespace quill::x11 {
namespace {

// The two rectangles touch at x = 1920 but share no pixel, so a window filling one covers nothing
// of the other.
constexpr PixelRect screen{0, 0, 1920, 1080};
constexpr PixelRect rightScreen{1920, 0, 1280, 1024};

// Only id and frame are set; every other flag keeps its default, which the table below treats as a
// visible, mapped, ordinary window.
StackedWindow win(std::uint32_t id, PixelRect frame) {
    StackedWindow w;
    w.id = id;
    w.frame = frame;
    return w;
}

struct CoverCase {
    const char* name;
    PixelRect area;
    std::vector<StackedWindow> stack;
    bool covered;
};

TEST(Occlusion, DecidesCoverageFromTheStack) {
    StackedWindow hidden = win(2, screen);
    hidden.hidden = true;
    StackedWindow unmapped = win(3, screen);
    unmapped.viewable = false;
    StackedWindow shaded = win(4, screen);
    shaded.shaded = true;
    StackedWindow icons = win(5, screen);
    icons.desktop = true;
    // Coverage comes from the union of windows. The panel fills rows 1050 to 1079 under the
    // maximised window, while the two halves leave column 959 open. The quarters overlap by 100
    // columns and 100 rows, yet together span 0 to 1919 and 0 to 1079.
    const std::vector<CoverCase> cases = {
        {"nothing above", screen, {}, false},
        {"a fullscreen window", screen, {win(1, screen)}, true},
        {"a window larger than the screen", screen, {win(1, {-10, -10, 2000, 1200})}, true},
        {"a window one pixel short", screen, {win(1, {0, 0, 1920, 1079})}, false},
        {"maximised window and panel together",
         screen,
         {win(1, {0, 0, 1920, 1050}), win(6, {0, 1050, 1920, 30})},
         true},
        {"two halves leave a gap",
         screen,
         {win(1, {0, 0, 959, 1080}), win(6, {960, 0, 960, 1080})},
         false},
        {"four overlapping quarters",
         screen,
         {win(1, {0, 0, 1000, 600}), win(6, {900, 0, 1020, 600}), win(7, {0, 500, 1000, 580}),
          win(8, {900, 500, 1020, 580})},
         true},
        {"a minimised window", screen, {hidden}, false},
        {"a window on another workspace", screen, {unmapped}, false},
        {"a shaded window", screen, {shaded}, false},
        {"the desktop icon layer", screen, {icons}, false},
        {"fullscreen on the other display only", screen, {win(1, rightScreen)}, false},
        {"fullscreen on the other display, asked for it", rightScreen, {win(1, rightScreen)}, true},
        {"an empty area is never covered", PixelRect{0, 0, 0, 0}, {win(1, screen)}, false},
    };
    for (const CoverCase& c : cases) EXPECT_EQ(isCovered(c.area, c.stack), c.covered) << c.name;
}

TEST(Occlusion, IgnoresOurOwnWindows) {
    const std::vector<StackedWindow> stack = {win(42, screen)};
    EXPECT_TRUE(isCovered(screen, stack));
    // The third argument lists window ids to skip, so the same full-screen window stops counting
    // once it is one of ours.
    EXPECT_FALSE(isCovered(screen, stack, {42}));
}

TEST(Occlusion, UncoveredPartsAreExactlyWhatIsLeft) {
    const auto parts = uncoveredParts({0, 0, 100, 100}, {{10, 10, 80, 80}});
    long area = 0;
    for (const PixelRect& p : parts) area += long(p.width) * p.height;
    // 100 × 100 less the 80 × 80 hole leaves 3600 pixels.
    EXPECT_EQ(area, 100 * 100 - 80 * 80);
    for (const PixelRect& p : parts) {
        // True only if a whole part lies within the hole, which spans 10 to 89 on both axes.
        const bool insideHole =
            p.x >= 10 && p.y >= 10 && p.x + p.width <= 90 && p.y + p.height <= 90;
        EXPECT_FALSE(insideHole);
    }
}

TEST(DisplayAwake, IdleInhibitorKeepsTheDisplayAwake) {
    EXPECT_TRUE(blocksIdle("sleep:idle"));
    EXPECT_TRUE(blocksIdle("idle"));
    EXPECT_FALSE(blocksIdle("sleep:shutdown:handle-lid-switch"));
    // Matching is by whole token: a longer word that starts with it does not count.
    EXPECT_FALSE(blocksIdle("idleness"));
    EXPECT_FALSE(blocksIdle(""));
}

}  // namespace
}  // namespace quill::x11
