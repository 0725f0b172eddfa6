// Two frameless windows on a virtual X display (a private Xvfb) present frames of the test scene
// from one frame driver at 30 and 15 frames a second and follow a resize, through Vulkan
// swapchains and, on a device made without presentation, by read-back; the Vulkan validation
// layer reports nothing.

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>

#include <QCursor>
#include <QEventLoop>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>

#include "engine/FrameDriver.h"
#include "engine/SceneHost.h"
#include "scenes/SceneList.h"
#include "scenes/testpattern/TestPatternScene.h"
#include "platform/display/SceneWindow.h"
#include "platform/display/Screens.h"
#include "platform/display/TimerDisplayLink.h"
#include "platform/gpu/vulkan/VulkanDevice.h"
#include "platform/resources/Resources.h"
#include "tests/gpukit/GpuTest.h"
#include "tests/platform/x11/XServer.h"

namespace quill {
namespace {

SurfaceWindow windowOf(const SceneWindow& w) {
    const FlippedRect f = flipRect(w.geometry(), desktopBounds());
    return SurfaceWindow{{f.x, f.y, f.width, f.height}, w.devicePixelRatio()};
}

// What the X server shows in the window.
// What the window shows: the X server's copy on the swapchain path, else the last painted picture.
QImage onScreen(SceneWindow& window) {
    if (window.layer()->path() != WindowLayer::Path::swapchain) return window.shownImage();
    return window.screen()->grabWindow(window.winId()).toImage();
}

void runFor(int milliseconds) {
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

// Under ThreadSanitizer every thread runs several times slower, and the software rasteriser's
// first frame alone can take seconds (it compiles its shaders then, while the presentation holds
// the queue). Frames still flow and follow the windows, but at no rate worth checking.
#if defined(__SANITIZE_THREAD__)
constexpr bool ratesHold = false;
#else
constexpr bool ratesHold = true;
#endif

// Where rates do not hold, runs the event loop on until `done` (for 30 s at most).
void waitWhereSlow(const std::function<bool()>& done) {
    if (ratesHold) return;
    for (int waited = 0; waited < 30000 && !done(); waited += 100) runFor(100);
}

bool nonUniform(const QImage& image) {
    if (image.isNull()) return false;
    const QRgb first = image.pixel(0, 0);
    for (int y = 0; y < image.height(); y += 7)
        for (int x = 0; x < image.width(); x += 7)
            if (image.pixel(x, y) != first) return true;
    return false;
}

// Two windows on `device` present frames from one driver; `path` is how they must reach the screen.
void twoWindowsAtTwoRates(const std::shared_ptr<gpu::Device>& device, WindowLayer::Path path) {
    auto metal = MetalContext::make(device, resourcePath("shaders"));
    ASSERT_TRUE(metal);
    SceneHost host(metal, TestPatternScene::info(),
                   SceneHostOptions{systemMediaClock(), 12.0, TestPatternScene::info(), {}, {}});
    FrameDriver driver(host,
                       FrameDriverOptions{TimerDisplayLink::factory(), systemMediaClock(), [] {
                                              double x = 0, y = 0;
                                              const QPoint p = QCursor::pos();
                                              flipPoint(p.x(), p.y(), desktopBounds(), x, y);
                                              return std::optional<ScreenPoint>(ScreenPoint{x, y});
                                          }});
    {
        SceneWindow first(device), second(device);
        first.setGeometry(0, 0, 160, 96);
        second.setGeometry(200, 0, 160, 96);
        SceneSurfaceView a(first.layer()), b(second.layer());
        b.setDisplayIndex(1);
        std::pair<SceneWindow*, SceneSurfaceView*> pairs[] = {{&first, &a}, {&second, &b}};
        for (auto [window, surface] : pairs) {
            window->onGeometryChanged = [window, surface] {
                // A resized window on Xvfb may stay unexposed: its size still counts.
                surface->setFrameSize(window->width(), window->height());
                if (!window->isExposed()) return;
                if (surface->inWindow()) surface->setWindowGeometry(windowOf(*window));
                else surface->moveToWindow(windowOf(*window));
            };
            window->show();
            driver.addSurface(*surface);
        }
        ASSERT_TRUE(host.load(TestPatternScene4::info(), {&a, &b}, false));
        a.apply(RenderDecision::render(30, 1));
        b.apply(RenderDecision::render(15, 0.5f));

        runFor(3000);
        waitWhereSlow([&] { return first.shownCount() > 0 && second.shownCount() > 0; });

        const bool swapchain = path == WindowLayer::Path::swapchain;
        ASSERT_EQ(first.layer()->path(), path);
        ASSERT_EQ(second.layer()->path(), path);
        if (swapchain) {  // the swapchains match their windows, not the drawables
            EXPECT_EQ(first.layer()->swapchainWidth(), 160);
            EXPECT_EQ(second.layer()->swapchainWidth(), 160);
            EXPECT_EQ(second.layer()->swapchainHeight(), 96);
            // No more images than frames the driver lets be in flight.
            for (SceneWindow* window : {&first, &second}) {
                EXPECT_GT(window->layer()->swapchainImageCount(), 0);
                EXPECT_LE(window->layer()->swapchainImageCount(), FrameDriver::maxInFlight);
            }
        }

        EXPECT_EQ(driver.linkFPS(), 30);
        const long fast = a.stats().totals().frames, slow = b.stats().totals().frames;
        if (ratesHold) {
            EXPECT_GE(fast, 30) << "frames at 30 fps in 3 s";
            EXPECT_GE(slow, 15) << "frames at 15 fps in 3 s";
            EXPECT_NEAR(double(fast) / double(std::max(slow, 1L)), 2.0, 0.6);
        }
        EXPECT_GT(first.shownCount(), 0);
        EXPECT_GT(second.shownCount(), 0);
        // The half-resolution display renders a drawable of half the window's pixels, scaled
        // to the window.
        EXPECT_EQ(second.layer()->drawableWidth(), 80);
        if (!swapchain) {
            EXPECT_EQ(second.shownImage().width(), 80);
        }
        EXPECT_TRUE(nonUniform(onScreen(first)));
        EXPECT_TRUE(nonUniform(onScreen(second)));

        // A resized window gets drawables (and a swapchain) of its new size and goes on presenting.
        first.resize(240, 120);
        first.onGeometryChanged();  // Qt reports no resize on Xvfb when it already knows the size
        runFor(1000);
        const long shownBefore = first.shownCount();
        runFor(500);
        waitWhereSlow([&] { return first.shownCount() > shownBefore; });
        if (swapchain) {
            EXPECT_EQ(first.layer()->swapchainWidth(), 240);
            EXPECT_EQ(first.layer()->swapchainHeight(), 120);
        }
        EXPECT_EQ(first.layer()->drawableWidth(), 240);
        EXPECT_GT(first.shownCount(), shownBefore);
        const QImage resized = onScreen(first);
        EXPECT_EQ(resized.width(), 240);
        EXPECT_TRUE(nonUniform(resized));

        // Qt may replace a window's native window (here it is destroyed and made again): frames
        // follow to the new one on the same path.
        first.destroy();
        first.show();
        const long shownOnOld = first.shownCount();
        runFor(1000);
        waitWhereSlow([&] { return first.shownCount() > shownOnOld; });
        EXPECT_EQ(first.layer()->path(), path);
        EXPECT_TRUE(nonUniform(onScreen(first)));
        driver.removeSurface(a);
        driver.removeSurface(b);
    }
}

TEST(DisplayWindows, TwoWindowsPresentFromOneDriverAtTwoRates) {
    testing::XServer server({"-screen", "0", "640x480x24"}, false);
    if (!server.running()) GTEST_SKIP() << "Xvfb could not be started";
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    int argc = 1;
    char name[] = "display_windows";
    char* argv[] = {name, nullptr};
    QGuiApplication app(argc, argv);
    registerSceneClasses();

    for (const bool presentation : {true, false}) {
        SCOPED_TRACE(presentation ? "through swapchains" : "by read-back");
        auto device = gpu::makeVulkanDevice({.validation = true, .presentation = presentation});
        if (!device) QUILL_GPU_MISSING("no Vulkan device: " + device.error().message);
        ASSERT_EQ(gpu::canPresentToWindows(**device), presentation);
        gpu::takeValidationMessages();
        twoWindowsAtTwoRates(
            *device, presentation ? WindowLayer::Path::swapchain : WindowLayer::Path::readBack);
        (*device)->poll();
        std::string all;
        for (const auto& m : gpu::takeValidationMessages()) all += m + "\n";
        EXPECT_TRUE(all.empty()) << "validation messages:\n" << all;
    }
}

}  // namespace
}  // namespace quill
