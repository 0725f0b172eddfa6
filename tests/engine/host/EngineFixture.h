/*
 * Tests drive a SceneHost through these fakes. FakeLayer makes each drawable as a fresh texture on
 * the null device the fixture owns, so presentations and GPU calls can be inspected on that one
 * device. FakeLink writes into a LinkRecord held through a shared pointer, which the test can read
 * even after the host has dropped the link. ProbeScene appends to one process-wide call list that
 * SetUp clears. EngineTest registers the probe classes and builds the GPU context before each
 * test; after each test it releases held command buffers and then unregisters the classes.
 */
#pragma once
// Shared pieces of the engine's logic tests: a null GPU context, a synthetic media clock, fake
// layers and display links, and a probe scene that records what the engine asks of it.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/FrameDriver.h"
#include "engine/MetalContext.h"
#include "engine/SceneClasses.h"
#include "engine/SceneHost.h"
#include "engine/SceneSurfaceView.h"
#include "platform/gpu/null/NullDevice.h"
#include "platform/log/EventLog.h"
#include "platform/resources/Resources.h"

namespace quill::testing {

// Hands out drawables of the drawable size from the null device and counts presentations.
class FakeLayer : public SurfaceLayer {
public:
    // The device is shared with the fixture, so drawables are made on the same null device whose
    // log and state the tests read.
    explicit FakeLayer(std::shared_ptr<gpu::Device> device) : device_(std::move(device)) {}
    int drawableWidth() const override { return width; }
    int drawableHeight() const override { return height; }
    void setDrawableSize(int w, int h) override { width = w, height = h; }
    void setContentsScale(double s) override { contentsScale = s; }
    // Each call makes a new texture at the current drawable size. It gives none when noDrawable is
    // set or the device refuses the texture. serial is raised only on success, so the first
    // drawable handed out is number 1.
    std::optional<Drawable> nextDrawable() override {
        if (noDrawable) return std::nullopt;
        gpu::TextureDescriptor d;
        d.width = width;
        d.height = height;
        d.usage = gpu::TextureUsage::renderTarget | gpu::TextureUsage::shaderRead;
        d.label = "drawable";
        auto t = device_->makeTexture(d);
        if (!t) return std::nullopt;
        return Drawable{*t, ++serial};
    }
    // Presenting only counts; the drawable and command buffer are not looked at.
    void present(const Drawable&, gpu::CommandBuffer&) override { ++presented; }

    // The layer stays 1 x 1 until something sets its drawable size.
    int width = 1, height = 1;
    double contentsScale = 0;
    bool noDrawable = false;
    int presented = 0;
    std::uint64_t serial = 0;

private:
    std::shared_ptr<gpu::Device> device_;
};

// Fields stay at their defaults until the link is called, so a zero rate means the host never set
// one.
struct LinkRecord {
    SurfaceLayer* layer = nullptr;
    float minimum = 0, maximum = 0, preferred = 0;
    bool paused = false;
    bool invalidated = false;
    int unpauses = 0;
};

class FakeLink : public DisplayLink {
public:
    explicit FakeLink(std::shared_ptr<LinkRecord> record) : record_(std::move(record)) {}
    void setPreferredRate(float mn, float mx, float pref) override {
        record_->minimum = mn, record_->maximum = mx, record_->preferred = pref;
    }
    void setPaused(bool p) override {
        // Every unpause call is counted, even one on a link that was not paused.
        if (!p) ++record_->unpauses;
        record_->paused = p;
    }
    void invalidate() override { record_->invalidated = true; }

private:
    std::shared_ptr<LinkRecord> record_;
};

// What a probe scene was asked, in order: "make", "update 0.1", "shared", "view <tag>", "draw
// <tag>", "advance 12", "forget <tag>" (tag: the view's display index).
inline std::vector<std::string>& probeCalls() {
    // A function-local static shared by every probe scene and every test, so entries persist until
    // SetUp clears them.
    static std::vector<std::string> calls;
    return calls;
}

class ProbeScene : public QuillScene {
public:
    ProbeScene() { ++alive; }
    ~ProbeScene() override { --alive; }
    // Rises and falls with construction and destruction, so a nonzero count after a host is gone
    // means a scene was kept alive.
    static inline int alive = 0;               // probe scenes in existence
    static inline SceneSwitches lastSwitches;  // the switches of the last probe made
    static int sampleCount() { return 1; }
    static Expected<std::unique_ptr<QuillScene>, SceneError> make(SceneContext& context) {
        probeCalls().push_back("make " + context.info.id.rawValue);
        lastSwitches = context.switches;
        return std::unique_ptr<QuillScene>(new ProbeScene());
    }
    void update(const SceneFrame& f) override {
        // std::to_string prints six decimals, so a dt of 0.1 is recorded as "update 0.100000".
        probeCalls().push_back("update " + std::to_string(f.dt));
    }
    void encodeSharedPasses(gpu::CommandBuffer&, const SceneFrame&) override {
        probeCalls().push_back("shared");
    }
    void encodeViewPasses(gpu::CommandBuffer&, const SceneView& v, const SceneFrame&) override {
        // The tag is stored so that forgetView can name the view later; an id that was never
        // encoded is logged as "forget ?".
        views[v.id] = tag(v);
        probeCalls().push_back("view " + tag(v));
    }
    void draw(gpu::RenderCommandEncoder& e, const SceneView& v, const SceneFrame&) override {
        e.drawPrimitives(gpu::PrimitiveType::triangle, 0, 3);
        probeCalls().push_back("draw " + tag(v));
    }
    void advance(const SceneFrame&, double s) override {
        probeCalls().push_back("advance " + std::to_string(s));
    }
    void forgetView(ViewID id) override {
        auto it = views.find(id);
        probeCalls().push_back("forget " + (it == views.end() ? std::string("?") : it->second));
        if (it != views.end()) views.erase(it);
    }
    static std::string tag(const SceneView& v) { return std::to_string(v.displayIndex); }
    std::map<ViewID, std::string> views;
};

class ProbeScene4 : public ProbeScene {
public:
    // Differs from ProbeScene only in asking for 4 samples; make delegates, so the call log reads
    // the same.
    static int sampleCount() { return 4; }
    static Expected<std::unique_ptr<QuillScene>, SceneError> make(SceneContext& context) {
        return ProbeScene::make(context);
    }
};

inline SceneInfo probeInfo(const std::string& id, const std::string& className = "ProbeScene") {
    return SceneInfo(SceneID(id), "Probe " + id, "", className, {}, false, 12.0f, SceneCost(1, 1),
                     false);
}

class EngineTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Clearing here keeps calls recorded by an earlier test out of this test's expectations.
        probeCalls().clear();
        {
            // Loads of earlier tests closed the registry.
            SceneClasses::ReopenedForTest open;
            SceneClasses::add<ProbeScene>("ProbeScene");
            SceneClasses::add<ProbeScene4>("ProbeScene4");
            // Registered with a sample count of 1; its factory always fails with the resource
            // error "probe" and never builds a scene.
            SceneClasses::add(
                SceneClass{"BrokenScene", 1,
                           [](SceneContext&) -> Expected<std::unique_ptr<QuillScene>, SceneError> {
                               return Unexpected(SceneError::resource("probe"));
                           }});
        }
        metal = MetalContext::make(device, resourcePath("shaders"));
        ASSERT_TRUE(metal) << "the null context needs resources/shaders/Shared.glsl";
    }
    void TearDown() override {
        // Completion must be released before completeAll, or command buffers held back by a test
        // would stay pending past this test.
        gpu().holdCompletion = false;
        device->completeAll();  // committed command buffers are held by the device until done
        // Removing classes also needs the reopened registry, and the scope closes it again at the
        // end of TearDown.
        SceneClasses::ReopenedForTest open;
        for (const char* name : {"ProbeScene", "ProbeScene4", "BrokenScene"})
            SceneClasses::remove(name);
    }

    MediaClock clock() {
        // Reads now at every call, so a test moves time by assigning now. The clock captures this
        // and must not outlive the fixture.
        return [this] { return now; };
    }
    std::unique_ptr<SceneHost> makeHost(SceneInfo fallback = probeInfo("fallback")) {
        return std::make_unique<SceneHost>(
            metal, probeInfo("none"), SceneHostOptions{clock(), std::nullopt, fallback, {}, {}});
    }
    // A surface in a window of w x h points at backing scale 1, at screen origin (x, 0).
    std::unique_ptr<SceneSurfaceView> makeSurface(int displayIndex, int w = 64, int h = 32,
                                                  double x = 0) {
        auto layer = std::make_shared<FakeLayer>(device);
        layers.push_back(layer);
        auto s = std::make_unique<SceneSurfaceView>(layer);
        s->setDisplayIndex(displayIndex);
        s->setFrameSize(w, h);
        s->moveToWindow(SurfaceWindow{{x, 0, double(w), double(h)}, 1.0});
        return s;
    }
    // The cast holds only for surfaces made by makeSurface, whose layer is always a FakeLayer.
    FakeLayer& layerOf(SceneSurfaceView& s) { return static_cast<FakeLayer&>(s.layer()); }
    gpu::NullDeviceState& gpu() { return device->state(); }
    std::size_t countLog(const std::string& prefix) {
        // A log line counts when it starts with the prefix: rfind anchored at position 0 tests
        // only the start.
        return static_cast<std::size_t>(
            std::count_if(gpu().log.begin(), gpu().log.end(),
                          [&](const std::string& l) { return l.rfind(prefix, 0) == 0; }));
    }

    // Media time begins at 100 seconds, not 0.
    double now = 100;
    std::shared_ptr<gpu::NullDevice> device = std::make_shared<gpu::NullDevice>();
    std::shared_ptr<MetalContext> metal;
    // Holds each FakeLayer so tests can reach it even after its surface view is gone.
    std::vector<std::shared_ptr<FakeLayer>> layers;
    EventLogCapture log;
};

}  // namespace quill::testing
