// The frame driver on synthetic timelines: the link's surface and rate, due surfaces and still
// frames, the in-flight limit, the GPU-time split by pixels, the two-second measurements, a GPU
// slower than the ticks, and frames that could not be drawn.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "tests/engine/host/EngineFixture.h"

namespace quill::testing {
namespace {

class Driver : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        host = makeHost();
        driver = std::make_unique<FrameDriver>(
            *host, FrameDriverOptions{[this](SurfaceLayer& layer, DisplayLinkTick) {
                                          links.push_back(std::make_shared<LinkRecord>());
                                          links.back()->layer = &layer;
                                          return std::make_unique<FakeLink>(links.back());
                                      },
                                      clock(),
                                      [] {
                                          return std::optional<ScreenPoint>(ScreenPoint{0, 0});
                                      }});
    }
    void TearDown() override {
        for (auto& s : surfaces) driver->removeSurface(*s);
        driver.reset();
        EngineTest::TearDown();
    }
    SceneSurfaceView& add(int displayIndex, RenderDecision decision, int w = 64, int h = 32) {
        surfaces.push_back(makeSurface(displayIndex, w, h));
        SceneSurfaceView& s = *surfaces.back();
        driver->addSurface(s);
        s.apply(decision);
        return s;
    }
    void load() { ASSERT_TRUE(host->load(probeInfo("a"), rawSurfaces(), false)); }
    std::vector<SceneSurfaceView*> rawSurfaces() {
        std::vector<SceneSurfaceView*> out;
        for (auto& s : surfaces) out.push_back(s.get());
        return out;
    }
    // Ticks at `fps` for `count` ticks, the media clock following the target time stamps.
    void run(int count, double fps) {
        for (int i = 0; i < count; ++i) {
            now += 1.0 / fps;
            driver->tick(now);
            device->poll();
        }
    }
    LinkRecord& link() { return *links.back(); }

    std::unique_ptr<SceneHost> host;
    std::unique_ptr<FrameDriver> driver;
    std::vector<std::unique_ptr<SceneSurfaceView>> surfaces;
    std::vector<std::shared_ptr<LinkRecord>> links;
};

TEST_F(Driver, OneLinkAtTheHighestRateDrivesEachSurfaceAtItsOwn) {
    SceneSurfaceView& slow = add(1, RenderDecision::render(15, 1));
    SceneSurfaceView& fast = add(0, RenderDecision::render(30, 1));
    load();
    EXPECT_EQ(driver->linkSurface(), &fast);  // lowest display index
    EXPECT_EQ(link().minimum, 24);
    EXPECT_EQ(link().maximum, 30);
    EXPECT_EQ(link().preferred, 30);
    EXPECT_FALSE(link().paused);

    run(60, 30);
    EXPECT_EQ(fast.stats().totals().frames, 60);
    EXPECT_NEAR(slow.stats().totals().frames, 30, 1);
    EXPECT_EQ(driver->stats.totals().ticks, 60);
    EXPECT_EQ(layerOf(fast).presented, 60);

    // Removing the link's surface moves the link to the next live surface.
    driver->removeSurface(fast);
    surfaces.erase(surfaces.begin() + 1);
    EXPECT_TRUE(links.front()->invalidated);
    EXPECT_EQ(driver->linkSurface(), &slow);
    EXPECT_EQ(link().maximum, 15);
}

TEST_F(Driver, StillFramesRunTheLinkOnceThenPauseIt) {
    SceneSurfaceView& s = add(0, RenderDecision::paused(PauseReason::user));
    load();
    ASSERT_TRUE(s.wantsStill());
    ASSERT_TRUE(driver->hasLink());
    EXPECT_EQ(link().preferred, 30);
    EXPECT_FALSE(link().paused);

    probeCalls().clear();
    run(1, 30);
    EXPECT_FALSE(s.wantsStill());
    EXPECT_TRUE(s.hasFrame());
    EXPECT_EQ(s.stats().totals().stills, 1);
    EXPECT_TRUE(link().paused);
    EXPECT_FALSE(driver->lastTick());
    // A still frame does not move the scene clock.
    EXPECT_EQ(probeCalls().front(), "update 0.000000");
    EXPECT_EQ(host->clock(), 40.0);

    // A surface outside any window is neither due nor chosen for the link.
    SceneSurfaceView& hidden = add(1, RenderDecision::render(30, 1));
    hidden.moveToWindow(std::nullopt);
    EXPECT_TRUE(link().paused);
    run(3, 30);
    EXPECT_EQ(hidden.stats().totals().frames, 0);
}

TEST_F(Driver, SkipsTicksWhileThreeCommandBuffersAreInFlight) {
    SceneSurfaceView& s = add(0, RenderDecision::render(30, 1));
    load();
    gpu().holdCompletion = true;
    run(3, 30);
    ASSERT_EQ(driver->inFlightCount(), 3u);
    const auto auto0 = s.stats().autoSeconds();
    run(1, 30);
    EXPECT_EQ(driver->stats.totals().skippedBusy, 1);
    EXPECT_EQ(driver->stats.totals().commandBuffers, 3);
    EXPECT_EQ(s.stats().totals().frames, 3);
    EXPECT_EQ(s.stats().autoSeconds(), auto0);

    gpu().holdCompletion = false;
    device->completeAll();
    run(1, 30);
    EXPECT_EQ(driver->inFlightCount(), 1u);
    EXPECT_EQ(s.stats().totals().frames, 4);
}

// While every drawable is on its way to the screen, a tick encodes nothing: no empty command
// buffer queues up behind the presentations, and the scene's shared passes wait for a frame.
TEST_F(Driver, WithoutAFreeDrawableATickEncodesNothing) {
    add(0, RenderDecision::render(30, 1));
    load();
    layers.back()->noDrawable = true;
    probeCalls().clear();
    run(3, 30);
    EXPECT_EQ(std::count(probeCalls().begin(), probeCalls().end(), "shared"), 0);
    EXPECT_EQ(driver->stats.totals().commandBuffers, 0);
    EXPECT_FALSE(driver->drawFailure());
    layers.back()->noDrawable = false;
    run(1, 30);
    EXPECT_EQ(std::count(probeCalls().begin(), probeCalls().end(), "shared"), 1);
    EXPECT_EQ(layers.back()->presented, 1);
}

TEST_F(Driver, GpuTimeIsSplitOverSurfacesByPixelsAndReportedEveryTwoSeconds) {
    SceneSurfaceView& big = add(0, RenderDecision::render(30, 1), 1920, 1080);
    SceneSurfaceView& small = add(1, RenderDecision::render(30, 1), 960, 540);
    load();
    std::vector<std::pair<SceneSurfaceView*, double>> reports;
    driver->onMeasure = [&](SceneSurfaceView& s, double percent) {
        reports.emplace_back(&s, percent);
    };
    gpu().gpuSeconds = 0.012;
    gpu().holdCompletion = true;

    run(1, 30);  // the first measurement only starts the clock and empties the accumulators
    gpu().holdCompletion = false;
    device->completeAll();
    run(1, 30);  // reaps the first command buffer
    EXPECT_NEAR(big.stats().totals().gpuSeconds, 0.0096, 1e-12);
    EXPECT_NEAR(small.stats().totals().gpuSeconds, 0.0024, 1e-12);
    EXPECT_NEAR(driver->stats.totals().gpuSeconds, 0.012, 1e-12);
    EXPECT_TRUE(reports.empty());

    // Two seconds after the first measurement: load = GPU seconds / elapsed * 100.
    now += 2.0 - 2.0 / 30;
    run(1, 30);
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[0].first, &big);
    EXPECT_NEAR(reports[0].second, (0.0096 * 2) / 2.0 * 100, 1e-6);  // two frames reaped by then
    EXPECT_EQ(big.stats().autoSeconds(), 0);

    // A frame of seconds (the software rasteriser's) is load; nothing, or a stall of ten seconds or
    // more, is not.
    FrameStats stats;
    stats.addGPUTime(2.5);
    EXPECT_EQ(stats.totals().gpuSeconds, 2.5);
    EXPECT_EQ(stats.autoSeconds(), 2.5);
    for (double ignored : {0.0, -1.0, FrameStats::maxFrameSeconds, std::nan("")})
        stats.addGPUTime(ignored);
    EXPECT_EQ(stats.totals().gpuSeconds, 2.5);
}

// A GPU slower than the ticks: command buffers finish only when the fake GPU has spent
// `frameSeconds` on each, one after another, on the media clock.
class SlowGpu : public Driver {
protected:
    void SetUp() override {
        Driver::SetUp();
        gpu().holdCompletion = true;
        gpu().timeSource = gpu::GpuTimeSource::completion;
    }
    // Ticks at 30 Hz for `seconds` on a GPU that takes `perFrame` seconds per command buffer and
    // works through them in commit order. Returns the most command buffers ever in flight.
    std::size_t runSlow(double seconds, double perFrame) {
        gpu().gpuSeconds = perFrame;
        std::size_t most = 0;
        const double end = now + seconds;
        while (now < end) {
            now += 1.0 / 30;
            const long before = driver->stats.totals().commandBuffers;
            driver->tick(now);
            if (driver->stats.totals().commandBuffers > before) queued_.push_back(now);
            most = std::max(most, driver->inFlightCount());
            while (!queued_.empty() && std::max(queued_.front(), gpuFree_) + perFrame <= now) {
                gpuFree_ = std::max(queued_.front(), gpuFree_) + perFrame;
                queued_.erase(queued_.begin());
                device->completeOldest();
            }
        }
        return most;
    }
    static constexpr double frameSeconds = 0.2;
    std::vector<double> queued_;  // commit times of what is in flight
    double gpuFree_ = 0;
};

TEST_F(SlowGpu, FramesFollowTheRateTheGpuSustainsWithNoBacklogAndNoBurst) {
    SceneSurfaceView& s = add(0, RenderDecision::render(30, 1));
    load();
    driver->onMeasure = [&](SceneSurfaceView&, double) {};
    // Once the first frame has shown how long frames take, one is in flight at a time.
    runSlow(0.5, frameSeconds);
    const long framesBefore = s.stats().totals().frames;
    EXPECT_LE(runSlow(4, frameSeconds), 1u);
    const double fps = static_cast<double>(s.stats().totals().frames - framesBefore) / 4;
    // The GPU's rate, less the wait for the tick that finds a frame done and the next that draws.
    EXPECT_GE(fps, 1 / (frameSeconds + 2.0 / 30) - 0.1);
    EXPECT_LE(fps, 1 / frameSeconds);
    EXPECT_GT(driver->stats.totals().skippedBusy, 0);
    ASSERT_TRUE(driver->drawnRate(s));
    EXPECT_NEAR(*driver->drawnRate(s), fps, 0.6);

    // Frames of two seconds: still one at a time, drawn as they finish, with no burst after them.
    const long before = s.stats().totals().frames;
    EXPECT_LE(runSlow(6, 2.0), 1u);
    EXPECT_LE(s.stats().totals().frames - before, 3);
}

TEST_F(SlowGpu, GpuLoadIsMeasuredAndDropsAutomaticQualityAfterItsWait) {
    SceneSurfaceView& s = add(0, RenderDecision::render(30, 1), 3840, 2160);
    load();
    AutoQuality quality(SceneCost(0.01, 0.01), s.fullPixelCount(), 30);
    ASSERT_EQ(quality.scale(), 1.0f);
    std::vector<double> loads;
    driver->onMeasure = [&](SceneSurfaceView&, double percent) {
        loads.push_back(percent);
        quality.observe(percent, now);
    };
    // Frames of a second and a half, as the software rasteriser takes for a large display.
    runSlow(AutoQuality::overrunSeconds - 1, 1.5);
    ASSERT_FALSE(loads.empty());
    EXPECT_GT(loads.back(), 60);       // the GPU is busy most of the time
    EXPECT_EQ(quality.scale(), 1.0f);  // still waiting
    runSlow(8, 1.5);  // measured at the frames, so at most a frame and a half apart
    EXPECT_EQ(quality.scale(), 0.5f);
    EXPECT_GT(driver->stats.totals().timedByCompletion, 0);
    EXPECT_EQ(driver->stats.totals().timedByTimestamps, 0);
}

// A surface whose frames can never be drawn (no scene, then a main pass always refused) rests the
// link after one try; a new scene or a display change brings one more try, and frames once they
// can be drawn.
class DrawFailure : public Driver, public ::testing::WithParamInterface<bool> {};

TEST_P(DrawFailure, RestsTheLinkUntilSomethingChanges) {
    const RenderDecision decision =
        GetParam() ? RenderDecision::render(30, 1) : RenderDecision::paused(PauseReason::user);
    std::vector<std::optional<std::string>> failures;
    driver->onDrawFailure = [&](const std::optional<std::string>& reason) {
        failures.push_back(reason);
    };
    SceneSurfaceView& s = add(0, decision);
    ASSERT_FALSE(link().paused);
    run(1, 30);
    EXPECT_TRUE(link().paused);
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_EQ(failures[0], "no scene is loaded");
    EXPECT_EQ(driver->drawFailure(), failures[0]);

    gpu().refuseResource = [](const std::string& label) { return label == "main depth"; };
    load();
    EXPECT_FALSE(link().paused);  // a new scene is a change
    run(1, 30);
    EXPECT_TRUE(link().paused);
    ASSERT_EQ(failures.size(), 2u);
    EXPECT_NE(failures[1]->find("main pass"), std::string::npos) << *failures[1];
    EXPECT_EQ(driver->stats.totals().commandBuffers, 0);

    // The display changes: one more try, which still fails.
    s.moveToWindow(s.window());
    EXPECT_FALSE(link().paused);
    run(1, 30);
    EXPECT_TRUE(link().paused);
    EXPECT_EQ(failures.size(), 2u);  // the same failure is told once

    gpu().refuseResource = nullptr;
    s.moveToWindow(s.window());
    run(1, 30);
    EXPECT_EQ(layerOf(s).presented, 1);
    EXPECT_EQ(failures.back(), std::nullopt);
    EXPECT_FALSE(driver->drawFailure());
}

INSTANTIATE_TEST_SUITE_P(StillAndAnimating, DrawFailure, ::testing::Bool());

}  // namespace
}  // namespace quill::testing
