// Two displays on a real X server: one wallpaper window each, numbered 0 and 1 in the order of
// the display list, and coverage of one display pausing that display only.

#include "tests/QuillmereApp/model/AppFakes.h"
#include "tests/platform/x11/XApplication.h"

#include <QGuiApplication>
#include <QRasterWindow>
#include <QScreen>
#include <QThread>

#include "platform/x11/X11WindowSystem.h"

namespace quill::testing {
namespace {

XApplication& twoScreens() {
    // Static, so one server with two screens of different sizes is started once for all tests in
    // this file.
    static XApplication x({"-screen", "0", "1280x720x24", "-screen", "1", "1024x768x24"});
    return x;
}

class TwoScreensTest : public ModelTest {
protected:
    void SetUp() override {
        if (!twoScreens().app) GTEST_SKIP() << "Xvfb could not be started";
        ModelTest::SetUp();
        windowSystem = std::make_unique<X11WindowSystem>(device, x11::X11Desktop::open());
    }
};

TEST_F(TwoScreensTest, OneWindowPerDisplayAndCoverageOfOnePausesOnlyIt) {
    ASSERT_EQ(QGuiApplication::screens().size(), 2);
    AppModel& m = started();
    const std::vector<std::uint32_t> ids = m.wallpaper()->orderedIDs();
    ASSERT_EQ(ids.size(), 2u);
    EXPECT_NE(ids[0], ids[1]);
    // Display indexes follow the order of orderedIDs, which is the order of the display list.
    EXPECT_EQ(surfaceOf(ids[0]).displayIndex(), 0);
    EXPECT_EQ(surfaceOf(ids[1]).displayIndex(), 1);
    EXPECT_EQ(surfaceOf(ids[0]).decision(), RenderDecision::render(30, 1.0f));
    // Only the first display runs at 30 frames a second; the second takes the policy's secondary
    // rate.
    EXPECT_EQ(surfaceOf(ids[1]).decision(),
              RenderDecision::render(RenderPolicy::secondaryFPS, 1.0f));

    QRasterWindow cover;
    // The window is placed on the primary screen before it goes full screen, so the cover lands on
    // display 0 alone.
    cover.setScreen(QGuiApplication::primaryScreen());
    cover.showFullScreen();
    EXPECT_TRUE(waitFor([&] {
        return surfaceOf(ids[0]).decision() == RenderDecision::paused(PauseReason::covered);
    }));
    // Checked at once, not waited for: the second display must still be drawing at the moment the
    // first has paused.
    EXPECT_TRUE(surfaceOf(ids[1]).decision().isRendering());
    // Closing, like hiding, takes the cover away and lets display 0 draw again.
    cover.close();
    EXPECT_TRUE(waitFor([&] { return surfaceOf(ids[0]).decision().isRendering(); }));
    EXPECT_TRUE(surfaceOf(ids[1]).decision().isRendering());
    m.stop();
}

}  // namespace
}  // namespace quill::testing
