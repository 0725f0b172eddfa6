// Scene surfaces: drawable size from the render scale, decisions applied and logged, the pacer,
// pointer and parallax, and the main-pass targets kept while they fit.

#include <gtest/gtest.h>

#include <cmath>

#include "tests/engine/host/EngineFixture.h"

namespace quill::testing {
namespace {

using Surface = EngineTest;

TEST_F(Surface, DrawableSizeFollowsBackingAndRenderScale) {
    auto layer = std::make_shared<FakeLayer>(device);
    SceneSurfaceView s(layer);
    s.setFrameSize(1440, 900);
    s.moveToWindow(SurfaceWindow{{0, 0, 1440, 900}, 2.0});
    EXPECT_EQ(std::make_pair(layer->width, layer->height), std::make_pair(2880, 1800));
    EXPECT_EQ(layer->contentsScale, 2.0);
    s.frameShown(SceneView{});
    s.apply(RenderDecision::render(30, 0.5f));
    EXPECT_EQ(std::make_pair(layer->width, layer->height), std::make_pair(1440, 900));
    EXPECT_FALSE(s.hasFrame());
    EXPECT_EQ(s.fullPixelCount(), 5'184'000);

    // A view one point wide keeps its drawable.
    s.setFrameSize(1, 900);
    EXPECT_EQ(layer->width, 1440);
}

// Without a window a surface counts its screen's pixels per point (one when it is told none), so
// that its drawable is never sized at a scale no screen has.
TEST_F(Surface, WithoutAWindowTheScreensScaleCounts) {
    for (const double scale : {1.0, 1.5, 2.0}) {
        SCOPED_TRACE(scale);
        auto layer = std::make_shared<FakeLayer>(device);
        SceneSurfaceView s(layer, scale);
        EXPECT_EQ(s.backingScale(), scale);
        s.setFrameSize(800, 600);
        EXPECT_EQ(std::make_pair(layer->width, layer->height),
                  std::make_pair(static_cast<int>(800 * scale), static_cast<int>(600 * scale)));
        EXPECT_EQ(layer->contentsScale, scale);
        s.moveToWindow(SurfaceWindow{{0, 0, 800, 600}, 3.0});
        EXPECT_EQ(s.backingScale(), 3.0);
        s.moveToWindow(std::nullopt);
        EXPECT_EQ(s.backingScale(), scale);
    }
    EXPECT_EQ(SceneSurfaceView(std::make_shared<FakeLayer>(device)).backingScale(), 1.0);
}

TEST_F(Surface, PausedSurfacesAskForAStillAtEveryNewSize) {
    auto s = makeSurface(0, 64, 32);
    EXPECT_TRUE(s->wantsStill());  // moved into a window with no frame yet
    s->frameShown(SceneView{});    // the still is drawn
    EXPECT_FALSE(s->wantsStill());
    EXPECT_TRUE(s->hasFrame());
    s->setFrameSize(80, 40);
    EXPECT_FALSE(s->hasFrame());
    EXPECT_TRUE(s->wantsStill());

    // Out of a window: no still request.
    s->moveToWindow(std::nullopt);
    s->frameShown(SceneView{});
    s->requestStill();
    EXPECT_FALSE(s->wantsStill());
}

TEST_F(Surface, ApplyingADecisionLogsAndReconfiguresOnlyOnChange) {
    auto host = makeHost();
    auto record = std::make_shared<LinkRecord>();
    FrameDriver driver(*host, {[record](SurfaceLayer&, DisplayLinkTick) {
                                   return std::make_unique<FakeLink>(record);
                               },
                               clock(), nullptr});
    auto s = makeSurface(1);
    driver.addSurface(*s);
    log.clear();
    const int before = record->unpauses;
    s->apply(RenderDecision::render(15, 1));
    s->apply(RenderDecision::render(15, 1));
    EXPECT_EQ(log.messages(), std::vector<std::string>{"display 1: Animating at 15 fps"});
    EXPECT_EQ(record->unpauses, before + 1);

    // Rate 0 still paces at one frame a second.
    s->apply(RenderDecision::render(0, 1));
    EXPECT_EQ(s->pacer().targetFPS(), 1);

    // From a pause back to the same rate: the pacer starts over, so the next tick draws at once.
    s->apply(RenderDecision::render(15, 1));
    s->isDue(10, 1.0 / 30);
    ASSERT_TRUE(s->pacer().nextDue());
    s->apply(RenderDecision::paused(PauseReason::user));
    s->apply(RenderDecision::render(15, 1));
    EXPECT_FALSE(s->pacer().nextDue());
    driver.removeSurface(*s);
}

TEST_F(Surface, ParallaxSmoothsByTheTargetRateAndThePointerMapsToTheWindow) {
    auto texture = *device->makeTexture({});
    const ScreenPoint right{300, 50};  // on the right edge: parallax target (1, 0), no pointer
    struct Rate {
        double dt;
        double k;
    };
    for (Rate r : {Rate{1.0 / 30, 1 - std::exp(-0.8 / 30)}, Rate{1.0 / 15, 1 - std::exp(-0.8 / 15)},
                   Rate{0.5, 0.14785621103378865}}) {
        SCOPED_TRACE(r.dt);
        auto fresh = makeSurface(0, 200, 100, 100);  // no parallax yet
        const SceneView v = fresh->makeView(*texture, right, 10, r.dt);
        EXPECT_NEAR(v.parallax.x, r.k, 1e-6);
        EXPECT_FALSE(v.pointer);
        EXPECT_FALSE(v.pointerActive);
    }

    // The bottom-left corner is inside at (-1, -1); the pointer is active for 2.5 s after a move.
    auto s = makeSurface(0, 200, 100, 100);  // window from (100, 0) to (300, 100)
    SceneView v = s->makeView(*texture, {100, 0}, 20, 1.0 / 30);
    ASSERT_TRUE(v.pointer);
    EXPECT_EQ(*v.pointer, float2(-1, -1));
    EXPECT_TRUE(v.pointerActive);
    EXPECT_TRUE(v.reactsToPointer);
    EXPECT_EQ(v.width, 1);
    v = s->makeView(*texture, {100, 0}, 22.6, 1.0 / 30);
    EXPECT_FALSE(v.pointerActive);
    EXPECT_FALSE(s->makeView(*texture, {200, 100}, 23, 1.0 / 30).pointer);  // top edge

    // Parallax off: the view carries none, the pointer is still reported; reactions off: not
    // active.
    s->setParallaxEnabled(false);
    s->setPointerReacts(false);
    v = s->makeView(*texture, {150, 50}, 30, 1.0 / 30);
    EXPECT_EQ(v.parallax, float2(0, 0));
    EXPECT_TRUE(v.pointer);
    EXPECT_FALSE(v.pointerActive);
    EXPECT_FALSE(v.reactsToPointer);

    // Not interactive (the idle scene): no parallax, no pointer.
    s->setParallaxEnabled(true);
    s->makeView(*texture, {300, 100}, 31, 1.0 / 30);
    ASSERT_NE(s->parallax(), float2(0, 0));
    s->setInteractive(false);
    v = s->makeView(*texture, {150, 50}, 31, 1.0 / 30);
    EXPECT_EQ(s->parallax(), float2(0, 0));
    EXPECT_FALSE(v.pointer);
}

TEST_F(Surface, MainPassTargetsAreKeptOnlyWhileTheyFit) {
    auto drawable = [&](int w, int h) {
        return *device->makeTexture({gpu::TextureType::type2D, gpu::PixelFormat::bgra8Unorm, w, h,
                                     1, 1, 1, gpu::TextureUsage::renderTarget,
                                     gpu::StorageMode::privateStorage, "drawable"});
    };
    auto s = makeSurface(0);
    MainTargets& t = s->mainTargets();
    auto a = drawable(64, 32);
    t.fit(*device, 64, 32, 4);
    auto pass = mainPass(a, t);
    ASSERT_TRUE(pass);
    EXPECT_EQ(pass->colorAttachments[0].texture, t.msaaColor);
    EXPECT_EQ(pass->colorAttachments[0].resolveTexture, a);
    EXPECT_EQ(pass->colorAttachments[0].storeAction, gpu::StoreAction::multisampleResolve);
    EXPECT_EQ(pass->colorAttachments[0].loadAction, gpu::LoadAction::dontCare);
    EXPECT_EQ(pass->depthAttachment.texture, t.depth);
    EXPECT_EQ(pass->depthAttachment.clearDepth, 1.0);

    // Same size and samples: the same targets.
    const auto depth = t.depth;
    t.fit(*device, 64, 32, 4);
    EXPECT_EQ(t.depth, depth);
    // A new size, or a new scene: new targets.
    t.fit(*device, 80, 40, 4);
    EXPECT_NE(t.depth, depth);
    s->sceneReplaced();
    EXPECT_FALSE(s->mainTargets().depth);

    // One sample: the drawable itself, stored.
    auto c = drawable(80, 40);
    t.fit(*device, 80, 40, 1);
    pass = mainPass(c, t);
    ASSERT_TRUE(pass);
    EXPECT_EQ(pass->colorAttachments[0].texture, c);
    EXPECT_EQ(pass->colorAttachments[0].storeAction, gpu::StoreAction::store);

    // Four samples without a multisample target: no pass at all, never a single-sample pass.
    gpu().refuseResource = [](const std::string& label) { return label == "main colour"; };
    for (int attempt = 0; attempt < 2; ++attempt) {
        t.fit(*device, 80, 40, 4);
        EXPECT_FALSE(mainPass(c, t));
    }
}

}  // namespace
}  // namespace quill::testing
