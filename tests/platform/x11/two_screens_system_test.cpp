// Two displays on a real X server: one wallpaper window each, numbered 0 and 1 in the order of
// the display list, and coverage of one display pausing that display only.

#include "tests/QuillmereApp/model/AppFakes.h"
#include "tests/platform/x11/XServer.h"

#include <QGuiApplication>
#include <QRasterWindow>
#include <QScreen>
#include <QThread>

#include "platform/x11/X11WindowSystem.h"

namespace quill::testing {
namespace {

struct TwoScreens {
    XServer server{{"-screen", "0", "1280x720x24", "-screen", "1", "1024x768x24"}};
    int argc = 1;
    char name[16] = "x11-two";
    char* argv[2] = {name, nullptr};
    std::unique_ptr<QGuiApplication> app;
    TwoScreens() {
        qputenv("QT_QPA_PLATFORM", "xcb");
        if (server.running()) app = std::make_unique<QGuiApplication>(argc, argv);
    }
};

TwoScreens& twoScreens() {
    static TwoScreens d;
    return d;
}

template <class Condition>
bool waitFor(Condition done, int ms = 3000) {
    for (int waited = 0; waited < ms; waited += 20) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        if (done()) return true;
        QThread::msleep(20);
    }
    QCoreApplication::processEvents();
    return done();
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
    EXPECT_EQ(surfaceOf(ids[0]).displayIndex, 0);
    EXPECT_EQ(surfaceOf(ids[1]).displayIndex, 1);
    EXPECT_EQ(surfaceOf(ids[0]).decision, RenderDecision::render(30, 1.0f));
    EXPECT_EQ(surfaceOf(ids[1]).decision, RenderDecision::render(RenderPolicy::secondaryFPS, 1.0f));

    QRasterWindow cover;
    cover.setScreen(QGuiApplication::primaryScreen());
    cover.showFullScreen();
    EXPECT_TRUE(waitFor([&] { return surfaceOf(ids[0]).decision == RenderDecision::paused(PauseReason::covered); }));
    EXPECT_TRUE(surfaceOf(ids[1]).decision.isRendering());
    cover.close();
    EXPECT_TRUE(waitFor([&] { return surfaceOf(ids[0]).decision.isRendering(); }));
    EXPECT_TRUE(surfaceOf(ids[1]).decision.isRendering());
    m.stop();
}

}  // namespace
}  // namespace quill::testing
