// The wallpaper on a real X server with a real window manager: the desktop window type, the
// stacking below normal windows, and coverage by a full-screen window pausing its display.

#include "tests/QuillmereApp/model/AppFakes.h"
#include "tests/platform/x11/XApplication.h"

#include <QGuiApplication>
#include <QRasterWindow>
#include <QScreen>
#include <QThread>

#include "platform/x11/X11WindowSystem.h"

namespace quill::testing {
namespace {

XApplication& desktop() {
    static XApplication x({"-screen", "0", "1920x1080x24"});
    return x;
}

class DesktopSystemTest : public ModelTest {
protected:
    void SetUp() override {
        if (!desktop().app) GTEST_SKIP() << "Xvfb could not be started";
        ModelTest::SetUp();
        auto x = std::make_unique<X11WindowSystem>(device, x11::X11Desktop::open());
        xsystem = x.get();
        windowSystem = std::move(x);
        probe = x11::X11Desktop::open();
        ASSERT_TRUE(probe);
    }

    std::vector<x11::StackedWindow> ourWallpapers() {
        std::vector<x11::StackedWindow> out;
        for (const auto& w : probe->stacking())
            if (w.desktop) out.push_back(w);
        return out;
    }
    int stackIndex(std::uint32_t id) {
        const auto stack = probe->stacking();
        for (std::size_t i = 0; i < stack.size(); ++i)
            if (stack[i].id == id) return static_cast<int>(i);
        return -1;
    }

    X11WindowSystem* xsystem = nullptr;
    std::unique_ptr<x11::X11Desktop> probe;
};

TEST_F(DesktopSystemTest, WallpaperIsADesktopWindowBelowNormalWindowsAndPausesWhenCovered) {
    AppModel& m = started();
    ASSERT_EQ(m.wallpaper()->windows().size(), QGuiApplication::screens().size());
    const std::uint32_t id = m.wallpaper()->orderedIDs().front();
    ASSERT_TRUE(waitFor([&] { return !ourWallpapers().empty(); }));
    const x11::StackedWindow wallpaper = ourWallpapers().front();
    EXPECT_TRUE(probe->hasDesktopType(wallpaper.id));
    EXPECT_EQ(wallpaper.frame, (x11::PixelRect{0, 0, 1920, 1080}));
    EXPECT_TRUE(surfaceOf(id).decision().isRendering());

    // A normal window stacks above the wallpaper and, being small, covers nothing.
    QRasterWindow normal;
    normal.setGeometry(100, 100, 400, 300);
    normal.show();
    const auto normalID = static_cast<std::uint32_t>(normal.winId());
    ASSERT_TRUE(waitFor([&] { return stackIndex(normalID) >= 0; }));
    EXPECT_LT(stackIndex(wallpaper.id), stackIndex(normalID));
    ASSERT_FALSE(waitFor([&] { return !surfaceOf(id).decision().isRendering(); }, 600));

    // Full screen over the display pauses it; gone, the display draws again.
    QRasterWindow cover;
    cover.showFullScreen();
    EXPECT_TRUE(waitFor(
        [&] { return surfaceOf(id).decision() == RenderDecision::paused(PauseReason::covered); }));
    EXPECT_TRUE(log.contains("occlusion display " + std::to_string(id) + ": covered"));
    cover.hide();
    EXPECT_TRUE(waitFor([&] { return surfaceOf(id).decision().isRendering(); }));

    // Minimising counts as gone too.
    cover.showFullScreen();
    ASSERT_TRUE(waitFor([&] { return !surfaceOf(id).decision().isRendering(); }));
    cover.showMinimized();
    EXPECT_TRUE(waitFor([&] { return surfaceOf(id).decision().isRendering(); }));
    m.stop();
}

TEST_F(DesktopSystemTest, IdleSceneCoversTheDesktopAndAKeyEndsIt) {
    ASSERT_TRUE(probe->idleSeconds().has_value());  // the screen-saver extension answers
    AppModel& m = started();
    const std::uint32_t id = m.wallpaper()->orderedIDs().front();
    m.idle()->show();
    ASSERT_TRUE(m.idleShowing());
    EXPECT_EQ(surfaceOf(id).decision(), RenderDecision::paused(PauseReason::covered));
    ASSERT_EQ(m.idle()->windowCount(), 1u);
    EXPECT_EQ(m.idle()->window(0).surface().decision(), RenderDecision::render(30, 1.0f));
    // The idle window is mapped above the wallpaper, and a key press in it ends the scene.
    ASSERT_TRUE(waitFor([&] { return probe->stacking().size() >= 2; }));
    QThread::msleep(200);
    QCoreApplication::processEvents();
    ASSERT_EQ(desktop().server.run({"xdotool", "key", "--clearmodifiers", "space"}), 0);
    EXPECT_TRUE(waitFor([&] { return !m.idleShowing(); }));
    EXPECT_TRUE(waitFor([&] { return surfaceOf(id).decision().isRendering(); }));
    m.stop();
}

}  // namespace
}  // namespace quill::testing
