// The scene host: loading with fallback (on the calling thread or a loading thread of its own), the
// frame record's clock and dt, the sky with a preview hour, the cross-fade's timing and the
// pictures it may start from, and off-screen renders.

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <mutex>

#include "engine/OffscreenRender.h"
#include "tests/engine/host/EngineFixture.h"

namespace quill::testing {
namespace {

using Host = EngineTest;

TEST_F(Host, LoadKeepsTheSameSceneAndFallsBackWhenASceneFails) {
    auto host = makeHost();
    auto surface = makeSurface(0);
    const std::vector<SceneSurfaceView*> surfaces{surface.get()};

    EXPECT_TRUE(host->load(probeInfo("a"), surfaces, true));
    EXPECT_EQ(host->info().id, SceneID("a"));
    EXPECT_EQ(host->sampleCount(), 1);
    probeCalls().clear();
    // The loaded id again: nothing is captured, forgotten or made, whatever the fade flag.
    EXPECT_TRUE(host->load(probeInfo("a"), surfaces, true));
    EXPECT_TRUE(probeCalls().empty());

    // A failing scene with a working fallback: false, the fallback is loaded and named.
    log.clear();
    EXPECT_FALSE(host->load(probeInfo("b", "BrokenScene"), surfaces, false));
    EXPECT_EQ(host->info().id, SceneID("fallback"));
    ASSERT_NE(host->scene(), nullptr);
    EXPECT_EQ(log.messagesStartingWith("scene b failed: "),
              std::vector<std::string>{"scene b failed: couldn't make probe"});

    // Scene and fallback both fail: nothing loaded, info unchanged, one failure line.
    auto lonely = makeHost(probeInfo("broken", "BrokenScene"));
    log.clear();
    EXPECT_FALSE(lonely->load(probeInfo("c", "BrokenScene"), surfaces, false));
    EXPECT_EQ(lonely->scene(), nullptr);
    EXPECT_EQ(lonely->info().id, SceneID("none"));
    EXPECT_EQ(log.messagesStartingWith("scene ").size(), 1u);

    // The failing scene is the fallback itself: no second attempt.
    log.clear();
    probeCalls().clear();
    EXPECT_FALSE(lonely->load(probeInfo("broken", "BrokenScene"), surfaces, false));
    EXPECT_EQ(lonely->scene(), nullptr);
    EXPECT_EQ(log.messages(), std::vector<std::string>{"scene broken failed: couldn't make probe"});
}

TEST_F(Host, ReplacingASceneForgetsEveryViewAndAsksPausedDisplaysForAStill) {
    auto host = makeHost();
    auto live = makeSurface(0), paused = makeSurface(1);
    live->frameShown(SceneView{});  // its first still is shown, then it animates
    live->apply(RenderDecision::render(30, 1));
    const std::vector<SceneSurfaceView*> surfaces{live.get(), paused.get()};
    ASSERT_TRUE(host->load(probeInfo("a"), surfaces, false));
    auto* scene = static_cast<ProbeScene*>(host->scene());
    scene->views[live->id()] = "0";
    scene->views[paused->id()] = "1";
    live->frameShown(SceneView{});
    paused->frameShown(SceneView{});
    live->mainTargets().fit(*device, 64, 32, 1);
    ASSERT_FALSE(live->wantsStill() || paused->wantsStill());

    probeCalls().clear();
    ASSERT_TRUE(host->load(probeInfo("b"), surfaces, false));
    // The new scene is made first: the outgoing one is forgotten only when its successor is ready.
    EXPECT_EQ(probeCalls(), (std::vector<std::string>{"make b", "forget 0", "forget 1"}));
    EXPECT_FALSE(live->mainTargets().depth);
    EXPECT_FALSE(live->hasFrame());
    EXPECT_FALSE(live->wantsStill());
    EXPECT_TRUE(paused->wantsStill());
}

// Jobs a loading thread hands to the main thread, run when the test says.
class MainQueue {
public:
    std::function<void(std::function<void()>)> poster() {
        return [this](std::function<void()> job) {
            std::lock_guard lock(mutex_);
            jobs_.push_back(std::move(job));
            ready_.notify_all();
        };
    }
    // Waits for the next job and runs it here.
    void runNext() {
        std::unique_lock lock(mutex_);
        ASSERT_TRUE(
            ready_.wait_for(lock, std::chrono::seconds(20), [&] { return !jobs_.empty(); }));
        auto job = std::move(jobs_.front());
        jobs_.pop_front();
        lock.unlock();
        job();
    }

private:
    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<std::function<void()>> jobs_;
};

TEST_F(Host, ScenesMadeOnTheLoadingThreadReplaceTheShownOneOnlyWhenReady) {
    MainQueue main;
    SceneHost host(
        metal, probeInfo("none"),
        SceneHostOptions{clock(), std::nullopt, probeInfo("fallback"), main.poster(), {}});
    auto surface = makeSurface(0);
    const auto surfaces = [&] { return std::vector<SceneSurfaceView*>{surface.get()}; };
    std::vector<std::string> done;
    const auto note = [&](const std::string& id) {
        return [&done, id](bool loaded) { done.push_back(id + (loaded ? " loaded" : " failed")); };
    };

    host.load(probeInfo("a"), surfaces, false, note("a"));
    EXPECT_EQ(host.loading()->id, SceneID("a"));
    EXPECT_EQ(host.scene(), nullptr);
    main.runNext();
    EXPECT_EQ(done, std::vector<std::string>{"a loaded"});
    ASSERT_NE(host.scene(), nullptr);
    EXPECT_FALSE(host.loading());
    QuillScene* a = host.scene();

    // While b is made, a stays in place; asking for c meanwhile drops b when it is ready, and c
    // follows.
    host.load(probeInfo("b"), surfaces, false, note("b"));
    EXPECT_EQ(host.scene(), a);
    host.load(probeInfo("c"), surfaces, false, note("c"));
    EXPECT_EQ(host.loading()->id, SceneID("c"));
    main.runNext();  // b, dropped
    EXPECT_EQ(host.scene(), a);
    main.runNext();  // c
    EXPECT_EQ(host.info().id, SceneID("c"));
    EXPECT_EQ(done, (std::vector<std::string>{"a loaded", "c loaded"}));

    // Asking for the shown scene while another is made: answered at once, the other dropped.
    host.load(probeInfo("d"), surfaces, false, note("d"));
    host.load(probeInfo("c"), surfaces, false, note("c again"));
    EXPECT_FALSE(host.loading());
    main.runNext();
    EXPECT_EQ(host.info().id, SceneID("c"));
    EXPECT_EQ(done.back(), "c again loaded");

    // A failing scene: the fallback, made on the loading thread too.
    host.load(probeInfo("e", "BrokenScene"), surfaces, false, note("e"));
    main.runNext();
    EXPECT_EQ(host.info().id, SceneID("fallback"));
    EXPECT_EQ(done.back(), "e failed");
}

// The made scene goes with its host, not with the call posted for it: a call that never runs (the
// event loop is over as the program quits) must not keep the scene's GPU objects alive.
TEST_F(Host, ALoadFinishedAfterItsHostIsGoneIsDropped) {
    MainQueue main;
    auto host = std::make_unique<SceneHost>(
        metal, probeInfo("none"),
        SceneHostOptions{clock(), std::nullopt, probeInfo("fallback"), main.poster(), {}});
    bool called = false;
    host->load(
        probeInfo("a"), [] { return std::vector<SceneSurfaceView*>{}; }, false,
        [&](bool) { called = true; });
    host.reset();  // waits for the loading thread
    EXPECT_EQ(ProbeScene::alive, 0) << "the made scene outlives its host";
    main.runNext();
    EXPECT_FALSE(called);
}

// Quitting closes the device while a scene is made on the loading thread: the scene gives up at
// its next step, and the host goes without telling a failure or making the fallback.
TEST_F(Host, ClosingTheDeviceCutsALoadShortWithoutAFailureOrTheFallback) {
    std::promise<void> started, resume;
    const auto slow =
        [&](SceneContext& context) -> Expected<std::unique_ptr<QuillScene>, SceneError> {
        started.set_value();
        resume.get_future().wait();
        const float bytes[4] = {};
        if (auto made = context.kit().buffer(bytes, sizeof bytes, "slow"); !made)
            return Unexpected(made.error());
        return ProbeScene::make(context);
    };
    {
        SceneClasses::ReopenedForTest open;
        SceneClasses::add(SceneClass{"SlowScene", 1, slow});
    }
    MainQueue main;
    auto host = std::make_unique<SceneHost>(
        metal, probeInfo("none"),
        SceneHostOptions{clock(), std::nullopt, probeInfo("fallback"), main.poster(), {}});
    bool called = false;
    host->load(
        probeInfo("slow", "SlowScene"), [] { return std::vector<SceneSurfaceView*>{}; }, false,
        [&](bool) { called = true; });
    started.get_future().wait();
    device->close();
    resume.set_value();
    host.reset();
    main.runNext();
    EXPECT_FALSE(called);
    EXPECT_TRUE(probeCalls().empty()) << "made after all, or the fallback was made";
    EXPECT_EQ(ProbeScene::alive, 0);
    EXPECT_TRUE(log.messages().empty());
    SceneClasses::ReopenedForTest open;
    SceneClasses::remove("SlowScene");
}

// The developer switches read at launch reach every scene made: on the calling thread, on the
// loading thread, as the fallback and for an off-screen picture.
TEST_F(Host, EveryMadeSceneReadsTheDeveloperSwitches) {
    const SceneSwitches switches{4};
    const std::vector<SceneSurfaceView*> none;
    SceneHostOptions options{clock(), std::nullopt, probeInfo("fallback"), {}, switches};

    SceneHost host(metal, probeInfo("none"), options);
    ProbeScene::lastSwitches = {};
    ASSERT_TRUE(host.load(probeInfo("a"), none, false));
    EXPECT_EQ(ProbeScene::lastSwitches, switches) << "made on the calling thread";
    ProbeScene::lastSwitches = {};
    ASSERT_FALSE(host.load(probeInfo("b", "BrokenScene"), none, false));
    EXPECT_EQ(ProbeScene::lastSwitches, switches) << "the fallback";

    MainQueue main;
    options.toMainThread = main.poster();
    SceneHost threaded(metal, probeInfo("none"), options);
    ProbeScene::lastSwitches = {};
    threaded.load(probeInfo("a"), [] { return std::vector<SceneSurfaceView*>{}; }, false, {});
    main.runNext();
    EXPECT_EQ(ProbeScene::lastSwitches, switches) << "made on the loading thread";

    OffscreenRequest request;
    request.width = 8;
    request.height = 8;
    request.switches = switches;
    ProbeScene::lastSwitches = {};
    ASSERT_TRUE(renderSceneOffscreen(metal, probeInfo("a"), request));
    EXPECT_EQ(ProbeScene::lastSwitches, switches) << "made for an off-screen picture";
}

// The loading thread reads the class registry without a lock: the host closes it before the
// thread starts, and from then on entering or removing a class, or opening the registry again
// while such a thread runs, stops the program.
TEST_F(Host, TheClassRegistryIsClosedBeforeTheLoadingThreadStarts) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    {
        SceneClasses::ReopenedForTest open;  // closed by the loads of earlier tests
        EXPECT_FALSE(SceneClasses::closed());
        MainQueue main;
        SceneHost host(
            metal, probeInfo("none"),
            SceneHostOptions{clock(), std::nullopt, probeInfo("fallback"), main.poster(), {}});
        host.load(
            probeInfo("a"), [] { return std::vector<SceneSurfaceView*>{}; }, false, nullptr);
        EXPECT_TRUE(SceneClasses::closed());
        main.runNext();
    }
    EXPECT_TRUE(SceneClasses::closed());
    EXPECT_DEATH(SceneClasses::add(SceneClass{"LateScene", 1, nullptr}),
                 "add LateScene after the registry was closed");
    EXPECT_DEATH(SceneClasses::remove("ProbeScene"),
                 "remove ProbeScene after the registry was closed");
    EXPECT_DEATH(
        {
            SceneClasses::ReadingThread reading;
            SceneClasses::ReopenedForTest open;
        },
        "reopened while a thread that reads the registry runs");
}

TEST_F(Host, FrameClockStartsAt40AndStepsByBoundedDt) {
    auto host = makeHost();
    ASSERT_TRUE(host->load(probeInfo("a"), {}, false));
    struct Step {
        bool active;
        double at;
        double dt;
    };
    const Step steps[] = {
        {true, 10.0, 0},        // first animated step: no dt
        {true, 10.020, 0.020},  // 20 ms
        {true, 10.023, 0},      // 3 ms is under the minimum interval: no step, lastStep stays
        {true, 10.030, 0.010},  // measured from 10.020
        {false, 10.5, 0},       // only still frames: the clock stands
        {true, 10.530, 0.1},    // after a 0.5 s stall, capped
    };
    double clock = 40.0;
    for (const Step& s : steps) {
        SCOPED_TRACE(s.at);
        const SceneFrame f = host->makeFrame(s.active, s.at, 0.004);
        EXPECT_NEAR(f.dt, s.dt, 1e-9);
        clock += f.dt;
        EXPECT_DOUBLE_EQ(f.clock, clock);
        EXPECT_EQ(f.now, s.at);
    }
    EXPECT_EQ(host->lastStep(), 10.530);
    EXPECT_EQ(probeCalls().back(), "update 0.100000");
}

TEST_F(Host, PreviewHourFixesTheSkyUntilThePlaceChanges) {
    SceneHost host(metal, probeInfo("a"),
                   SceneHostOptions{clock(), 21.5, probeInfo("fallback"), {}, {}});
    ASSERT_EQ(host.hourOverride(), 21.5f);
    EXPECT_NEAR(host.sky().hour, 21.5f, 1e-3);
    host.makeFrame(true, 100, 0.004);
    EXPECT_EQ(host.skyTime(), 100);
    host.makeFrame(true, 200,
                   0.004);  // long past the 10-second refresh: still the first computation
    EXPECT_EQ(host.skyTime(), 100);
    host.setPlace(Place("Oslo", 59.91, 10.75));
    EXPECT_EQ(host.skyTime(), 0);
    host.makeFrame(true, 201, 0.004);
    EXPECT_EQ(host.skyTime(), 201);
    EXPECT_NEAR(host.sky().latitude, 59.91, 1e-9);
    host.setPlace(Place("Oslo", 59.91, 10.75));  // the same place: no recomputation
    EXPECT_EQ(host.skyTime(), 201);

    // Without an override, "previewHour" 0 or absent, the sky follows the clock every 10 seconds.
    SceneHost live(metal, probeInfo("a"),
                   SceneHostOptions{clock(), 0.0, probeInfo("fallback"), {}, {}});
    EXPECT_FALSE(live.hourOverride());
    live.makeFrame(true, 100, 0.004);
    live.makeFrame(true, 110, 0.004);
    EXPECT_EQ(live.skyTime(), 100);
    live.makeFrame(true, 110.5, 0.004);
    EXPECT_EQ(live.skyTime(), 110.5);
}

TEST(FadeAlpha, SmoothstepsFromOneToZero) {
    EXPECT_FLOAT_EQ(SceneHost::fadeAlpha(0.f), 1.f);
    EXPECT_FLOAT_EQ(SceneHost::fadeAlpha(static_cast<float>(0.7 / 1.4)), 0.5f);
    EXPECT_NEAR(SceneHost::fadeAlpha(static_cast<float>(1.35 / 1.4)), 0.0037f, 1e-4);
    EXPECT_LE(SceneHost::fadeAlpha(static_cast<float>(1.365 / 1.4)), SceneHost::fadeCutoff);
}

class Fade : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        host = makeHost();
        surface = makeSurface(0);
        surface->apply(RenderDecision::render(30, 1));
        ASSERT_TRUE(host->load(probeInfo("a"), {surface.get()}, true));
        showFrame();
    }
    // As if the driver had drawn a frame of the current scene.
    void showFrame() {
        SceneView v;
        v.id = surface->id();
        v.width = 64;
        v.height = 32;
        surface->frameShown(v);
    }
    // Draws the overlay at `elapsed` seconds into the fade; whether it drew.
    bool overlayAt(double elapsed) {
        auto target = device->makeTexture({gpu::TextureType::type2D, gpu::PixelFormat::bgra8Unorm,
                                           64, 32, 1, 1, 1, gpu::TextureUsage::renderTarget,
                                           gpu::StorageMode::privateStorage, "t"});
        gpu::RenderPassDescriptor pass;
        pass.colorAttachments[0].texture = *target;
        auto cb = metal->queue()->makeCommandBuffer();
        auto* e = cb->makeRenderCommandEncoder(pass);
        const std::size_t before = countLog("draw triangle 0 3");
        host->drawFade(*e, surface->id(), *host->fadeStart() + elapsed);
        e->endEncoding();
        return countLog("draw triangle 0 3") > before;
    }

    std::unique_ptr<SceneHost> host;
    std::unique_ptr<SceneSurfaceView> surface;
};

TEST_F(Fade, CaptureRendersTheOutgoingSceneAndTheOverlayFadesOverOnePointFourSeconds) {
    probeCalls().clear();
    now = 500;
    ASSERT_TRUE(host->load(probeInfo("b"), {surface.get()}, true));
    // Once the new scene was made, the outgoing one drew the surface's last view once more into the
    // capture, then was forgotten.
    EXPECT_EQ(probeCalls(),
              (std::vector<std::string>{"make b", "shared", "view 0", "draw 0", "forget 0"}));
    ASSERT_TRUE(host->fadePicture(surface->id()));
    EXPECT_EQ(host->fadePicture(surface->id())->width(), 64);
    EXPECT_EQ(host->fadeStart(), 500);

    EXPECT_TRUE(overlayAt(0.7));
    EXPECT_TRUE(overlayAt(1.35));
    EXPECT_FALSE(
        overlayAt(1.37));  // alpha under the cut-off: the picture goes, the fade's start stays
    EXPECT_FALSE(host->fadePicture(surface->id()));
    EXPECT_EQ(host->fadeStart(), 500);

    // At the end of the fade, its start and every picture go together.
    showFrame();
    ASSERT_TRUE(host->load(probeInfo("c"), {surface.get()}, true));
    ASSERT_TRUE(host->fadePicture(surface->id()));
    EXPECT_FALSE(overlayAt(1.4));
    EXPECT_FALSE(host->fadeStart());
    EXPECT_FALSE(host->fadePicture(surface->id()));
}

TEST_F(Fade, ALoadNeverFadesFromAPictureItDidNotCapture) {
    // Pick B: A's picture is captured.
    ASSERT_TRUE(host->load(probeInfo("b"), {surface.get()}, true));
    ASSERT_TRUE(host->fadePicture(surface->id()));
    showFrame();
    // Pause within the fade, then pick C while paused: C captures nothing (paused displays are not
    // captured), so the display must not keep fading out A's picture over C's still frame.
    surface->apply(RenderDecision::paused(PauseReason::user));
    ASSERT_TRUE(host->load(probeInfo("c"), {surface.get()}, true));
    EXPECT_FALSE(host->fadePicture(surface->id()));
    EXPECT_FALSE(host->fadeStart());
    EXPECT_TRUE(surface->wantsStill());
}

TEST_F(Host, OffscreenRenderUsesTheSceneSampleCountAndForgetsItsView) {
    auto host = makeHost();
    for (int samples : {1, 4}) {
        SCOPED_TRACE(samples);
        ASSERT_TRUE(host->load(
            probeInfo(samples == 1 ? "one" : "four", samples == 1 ? "ProbeScene" : "ProbeScene4"),
            {}, false));
        probeCalls().clear();
        gpu().log.clear();
        double ms = -1;
        auto image = host->renderOffscreen(*host->scene(), host->sampleCount(), 40, 20,
                                           host->snapshotFrame(), 3, &ms);
        ASSERT_TRUE(image);
        EXPECT_EQ(image->width, 40);
        EXPECT_EQ(image->bytes.size(), 40u * 20 * 4);
        EXPECT_NEAR(ms, 1.0, 1e-9);  // the null device's GPU time per command buffer
        EXPECT_EQ(probeCalls(),
                  (std::vector<std::string>{"shared", "view 3", "draw 3", "forget 3"}));
        const std::string depth = "makeTexture main depth depth32Float 40x20";
        EXPECT_EQ(countLog(depth), 1u);
        EXPECT_EQ(countLog("makeTexture main colour"), samples == 4 ? 1u : 0u);
        EXPECT_EQ(countLog(samples == 4 ? "renderPass main colour" : "renderPass offscreen"), 1u);
    }
}

}  // namespace
}  // namespace quill::testing
