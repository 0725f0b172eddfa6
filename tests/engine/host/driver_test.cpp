// The frame driver on synthetic timelines: the link's surface and rate, due surfaces and still
// frames, the in-flight limit, the GPU-time split by pixels, the two-second measurements, and
// frames that could not be drawn.

#include <gtest/gtest.h>

#include "tests/engine/host/EngineFixture.h"

namespace quill::testing {
namespace {

class Driver : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        host = makeHost();
        driver = std::make_unique<FrameDriver>(*host, FrameDriverOptions{
            [this](SurfaceLayer& layer, DisplayLinkTick) {
                links.push_back(std::make_shared<LinkRecord>());
                links.back()->layer = &layer;
                return std::make_unique<FakeLink>(links.back());
            },
            clock(), [] { return std::optional<ScreenPoint>(ScreenPoint{0, 0}); }});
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

TEST_F(Driver, GpuTimeIsSplitOverSurfacesByPixelsAndReportedEveryTwoSeconds) {
    SceneSurfaceView& big = add(0, RenderDecision::render(30, 1), 1920, 1080);
    SceneSurfaceView& small = add(1, RenderDecision::render(30, 1), 960, 540);
    load();
    std::vector<std::pair<SceneSurfaceView*, double>> reports;
    driver->onMeasure = [&](SceneSurfaceView& s, double percent) { reports.emplace_back(&s, percent); };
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

    // Times of a second or more, or of nothing, are ignored.
    FrameStats stats;
    stats.addGPUTime(1.0);
    stats.addGPUTime(0);
    EXPECT_EQ(stats.totals().gpuSeconds, 0);
}

TEST_F(Driver, AFrameThatCouldNotBeDrawnIsNeitherShownNorCounted) {
    SceneSurfaceView& s = add(0, RenderDecision::paused(PauseReason::user));
    // No scene loaded yet.
    run(1, 30);
    EXPECT_EQ(layerOf(s).presented, 0);
    EXPECT_TRUE(s.wantsStill());
    EXPECT_FALSE(s.hasFrame());
    EXPECT_EQ(s.stats().totals().stills, 0);
    EXPECT_EQ(driver->stats.totals().commandBuffers, 0);
    EXPECT_FALSE(link().paused);  // the still is still wanted

    // A scene, but no depth target for the pass.
    load();
    gpu().refuseResource = [](const std::string& label) { return label == "main depth"; };
    run(1, 30);
    EXPECT_EQ(layerOf(s).presented, 0);
    EXPECT_TRUE(s.wantsStill());

    // No drawable: skipped, the request stays.
    gpu().refuseResource = nullptr;
    layerOf(s).noDrawable = true;
    run(1, 30);
    EXPECT_TRUE(s.wantsStill());

    layerOf(s).noDrawable = false;
    run(1, 30);
    EXPECT_EQ(layerOf(s).presented, 1);
    EXPECT_FALSE(s.wantsStill());
    EXPECT_EQ(s.stats().totals().stills, 1);
}

}  // namespace
}  // namespace quill::testing
