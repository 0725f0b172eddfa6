#pragma once
// Fakes for the application model's tests: displays and windows, timers, a clock, an idle
// source, probe scenes on the null GPU device, and a model built over all of them.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTemporaryDir>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "QuillmereApp/AppModel.h"
#include "QuillmereApp/IdleScene.h"
#include "QuillmereApp/PlaceService.h"
#include "QuillmereApp/PowerMonitor.h"
#include "QuillmereApp/ThumbnailStore.h"
#include "QuillmereApp/WallpaperHost.h"
#include "QuillmereApp/WallpaperWindow.h"
#include "QuillmereApp/WeatherService.h"
#include "engine/FrameDriver.h"
#include "engine/MetalContext.h"
#include "engine/SceneClasses.h"
#include "engine/SceneHost.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/loginitem/LoginItem.h"
#include "platform/gpu/null/NullDevice.h"
#include "platform/http/FakeHttpClient.h"
#include "platform/log/EventLog.h"
#include "platform/resources/Resources.h"
#include "platform/session/SessionMonitor.h"

namespace quill::testing {

// Function-local statics in an inline function are a single object across translation units, so
// every test file that includes this header shares one application.
inline void ensureApplication() {
    static int argc = 1;
    static char name[] = "quill-app-tests";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance()) static QCoreApplication app(argc, argv);
}

// Records every drawable size set and never yields a drawable, so nothing is ever presented to it.
class FakeLayer final : public SurfaceLayer {
public:
    int drawableWidth() const override { return width; }
    int drawableHeight() const override { return height; }
    void setDrawableSize(int w, int h) override {
        // The comma expression assigns both fields in one statement.
        width = w, height = h;
        sizes.emplace_back(w, h);
    }
    void setContentsScale(double) override {}
    std::optional<Drawable> nextDrawable() override { return std::nullopt; }
    void present(const Drawable&, gpu::CommandBuffer&) override {}
    int width = 1, height = 1;
    std::vector<std::pair<int, int>> sizes;  // every drawable size set, in order
};

class FakeWindowSystem;

// A window that only records what is done to it. visible() reports isVisible, which only
// setCovered changes, and `idle` separates idle windows from wallpaper windows.
class FakeWindow final : public PlatformWindow {
public:
    // Defined out of line because FakeWindowSystem is still incomplete here.
    FakeWindow(FakeWindowSystem& system, DisplayScreen screen, bool idle,
               std::function<void()> onInput);
    // Removes itself from the system's live list, so closed-and-destroyed windows disappear from
    // windows().
    ~FakeWindow() override;
    std::shared_ptr<SurfaceLayer> layer() override { return layer_; }
    DisplayFrame frame() const override { return frame_; }
    void setFrame(const DisplayFrame& f) override {
        frame_ = f;
        ++frameSets;
    }
    void orderFront() override { shown = true; }
    void close() override { shown = false, closed = true; }
    bool visible() const override { return isVisible; }
    std::optional<DisplayScreen> screen() const override { return screen_; }

    // The window writes into this system's live list on construction and destruction, so the
    // system must outlive its windows.
    FakeWindowSystem& system;
    std::shared_ptr<FakeLayer> layer_ = std::make_shared<FakeLayer>();
    DisplayScreen screen_;
    DisplayFrame frame_;
    bool idle;
    std::function<void()> onInput;
    bool shown = false, closed = false, isVisible = true;
    int frameSets = 0;
};

class FakeWindowSystem final : public WindowSystem {
public:
    std::vector<DisplayScreen> screens() override { return list; }
    std::unique_ptr<PlatformWindow> makeWallpaperWindow(const DisplayScreen& screen) override {
        return std::make_unique<FakeWindow>(*this, screen, false, nullptr);
    }
    std::unique_ptr<PlatformWindow> makeIdleWindow(const DisplayScreen& screen,
                                                   std::function<void()> onInput) override {
        return std::make_unique<FakeWindow>(*this, screen, true, std::move(onInput));
    }
    std::optional<std::uint64_t> foreignActiveWindow() override { return foreign; }
    void activate(std::uint64_t window) override { activated.push_back(window); }
    void hideCursorUntilMouseMoves() override { ++cursorHides; }

    // Returns live, unclosed windows of one kind, in creation order.
    std::vector<FakeWindow*> windows(bool idle) const {
        std::vector<FakeWindow*> out;
        for (FakeWindow* w : live)
            if (w->idle == idle && !w->closed) out.push_back(w);
        return out;
    }
    // First wallpaper window on the given display id, or nullptr if there is none.
    FakeWindow* wallpaperOn(std::uint32_t id) const {
        for (FakeWindow* w : windows(false))
            if (w->screen_.displayID == id) return w;
        return nullptr;
    }
    // Flips the window's visibility, then reports it through onOcclusionChanged when that callback
    // is set. The ASSERT_NE returns early from this void function if the display has no wallpaper
    // window.
    void setCovered(std::uint32_t id, bool covered) {
        FakeWindow* w = wallpaperOn(id);
        ASSERT_NE(w, nullptr);
        w->isVisible = !covered;
        if (onOcclusionChanged) onOcclusionChanged(*w);
    }
    // Replaces the screen list before calling onScreensChanged, so a listener that calls screens()
    // gets the new list.
    void changeScreens(std::vector<DisplayScreen> screens) {
        list = std::move(screens);
        if (onScreensChanged) onScreensChanged();
    }

    std::vector<DisplayScreen> list;
    // Non-owning pointers, kept current by each FakeWindow's constructor and destructor.
    std::vector<FakeWindow*> live;
    std::optional<std::uint64_t> foreign;
    std::vector<std::uint64_t> activated;
    int cursorHides = 0;
};

inline FakeWindow::FakeWindow(FakeWindowSystem& s, DisplayScreen screen, bool idle_,
                              std::function<void()> input)
    : system(s), screen_(std::move(screen)), idle(idle_), onInput(std::move(input)) {
    system.live.push_back(this);
}
inline FakeWindow::~FakeWindow() { std::erase(system.live, this); }

// Displays sit side by side at y 0. For example, screen(22, 1920) is a 1920 by 1080 display named
// "Screen 22" whose left edge is at x 1920.
inline DisplayScreen screen(std::uint32_t id, double x = 0, double w = 1920, double h = 1080,
                            double scale = 1, std::string name = {}) {
    return DisplayScreen{id, name.empty() ? "Screen " + std::to_string(id) : name,
                         DisplayFrame{x, 0, w, h}, scale};
}

// Timers the test fires by hand.
struct FakeTimers {
    // A record is shared between `records` and its handle. Destroying the handle marks it dead,
    // but the record stays in the list, so a test can still read its interval afterwards.
    struct Record {
        double interval = 0, tolerance = 0;
        std::function<void()> tick;
        bool alive = true;
    };
    class Handle final : public RepeatingTimer {
    public:
        explicit Handle(std::shared_ptr<Record> r) : record(std::move(r)) {}
        ~Handle() override { record->alive = false; }
        std::shared_ptr<Record> record;
    };

    // The factory captures `this`, so this FakeTimers must outlive everything holding the factory.
    TimerFactory factory() {
        return [this](double interval, double tolerance,
                      std::function<void()> tick) -> std::unique_ptr<RepeatingTimer> {
            auto r = std::make_shared<Record>(Record{interval, tolerance, std::move(tick), true});
            records.push_back(r);
            return std::make_unique<Handle>(r);
        };
    }
    // The last live record in creation order, meaning the most recently made timer that still
    // exists.
    std::shared_ptr<Record> active() const {
        std::shared_ptr<Record> found;
        for (const auto& r : records)
            if (r->alive) found = r;
        return found;
    }
    int activeCount() const {
        return static_cast<int>(
            std::count_if(records.begin(), records.end(), [](const auto& r) { return r->alive; }));
    }
    // Fires the live timer once; false when there is none.
    bool fire() {
        auto r = active();
        if (!r) return false;
        auto tick = r->tick;
        tick();
        return true;
    }
    std::vector<std::shared_ptr<Record>> records;
};

// A scene that draws nothing; "Broken" classes fail to load.
class ProbeScene final : public QuillScene {
public:
    static int sampleCount() { return 1; }
    // Counts one load per scene id before succeeding, so tests can see how many times each scene
    // was built.
    static Expected<std::unique_ptr<QuillScene>, SceneError> make(SceneContext& context) {
        ++made()[context.info.id.rawValue];
        return std::unique_ptr<QuillScene>(new ProbeScene());
    }
    // A function-local static map shared by all tests, which is why ModelTest::SetUp clears it.
    static std::map<std::string, int>& made() {
        static std::map<std::string, int> counts;
        return counts;
    }
    void update(const SceneFrame&) override {}
    void encodeViewPasses(gpu::CommandBuffer&, const SceneView&, const SceneFrame&) override {}
    void draw(gpu::RenderCommandEncoder&, const SceneView&, const SceneFrame&) override {}
    void advance(const SceneFrame&, double) override {}
    void forgetView(ViewID) override {}
};

inline SceneInfo probe(const std::string& id, const std::string& className = "AppProbeScene",
                       bool weather = false, SceneCost cost = SceneCost(1, 1), bool heavy = false) {
    // The title is "Probe " plus the id, which is the text status lines use, as in "Probe alpha".
    return SceneInfo(SceneID(id), "Probe " + id, "", className, {}, weather, 12.0f, cost, heavy);
}

// Entered before each test and removed after it, between the loading threads of other tests.
inline void registerProbeClasses() {
    // Both add calls below run while `open` is in scope.
    SceneClasses::ReopenedForTest open;
    SceneClasses::add<ProbeScene>("AppProbeScene");
    SceneClasses::add(
        SceneClass{"AppBrokenScene", 1,
                   [](SceneContext& context) -> Expected<std::unique_ptr<QuillScene>, SceneError> {
                       // Counts the attempt before failing, so a retried load of a broken scene
                       // shows as a new count.
                       ++ProbeScene::made()[context.info.id.rawValue];
                       return Unexpected(SceneError::resource("probe"));
                   }});
}

inline void removeProbeClasses() {
    SceneClasses::ReopenedForTest open;
    SceneClasses::remove("AppProbeScene");
    SceneClasses::remove("AppBrokenScene");
}

// A host and a frame driver on the null GPU device, for the window and idle-scene tests.
struct EngineRig {
    EngineRig() {
        ensureApplication();
        registerProbeClasses();
        // Throws rather than asserting, because a constructor cannot use the gtest ASSERT macros.
        metal = MetalContext::make(std::make_shared<gpu::NullDevice>(), resourcePath("shaders"));
        if (!metal) throw std::runtime_error("the null context needs resources/shaders");
        SceneHostOptions options;
        // The host and the driver both read `now`, so a test moves time by assigning to it.
        options.clock = [this] { return now; };
        options.fallback = probe("alpha");
        host = std::make_unique<SceneHost>(metal, probe("alpha"), options);
        driver = std::make_unique<FrameDriver>(
            *host,
            FrameDriverOptions{[](SurfaceLayer&, DisplayLinkTick) -> std::unique_ptr<DisplayLink> {
                                   return nullptr;
                               },
                               [this] { return now; }, nullptr});
    }
    ~EngineRig() { removeProbeClasses(); }
    double now = 1000;
    std::shared_ptr<MetalContext> metal;
    std::unique_ptr<SceneHost> host;
    std::unique_ptr<FrameDriver> driver;
};

// The model over fakes. Tests change `defaults`, `system.list`, `scenes` before calling make().
class ModelTest : public ::testing::Test {
protected:
    void SetUp() override {
        ensureApplication();
        registerProbeClasses();
        ProbeScene::made().clear();
        resetEventLogForTesting(EventLogSetup{{}, false, dir.path().toStdString()});
        // Two 1920-wide displays side by side, ids 11 and 22.
        system->list = {screen(11), screen(22, 1920)};
    }
    void TearDown() override {
        // The model is destroyed first, then the device is polled, then the probe classes are
        // removed.
        model.reset();
        device->poll();  // completes what was committed but never collected by a frame tick
        removeProbeClasses();
    }

    AppModel& make(bool persist = true) {
        AppModelServices s;
        s.defaults = defaults;
        // Uses the fixture's shared device, so TearDown polls the same device the model used.
        s.metal = withMetal ? MetalContext::make(device, resourcePath("shaders")) : nullptr;
        if (withMetal && !s.metal) ADD_FAILURE() << "the null context needs resources/shaders";
        s.filesMissing = filesMissing;
        s.scenes = scenes;
        s.scenesWithoutClass = withoutClass;
        auto fakeSession = std::make_unique<FakeSessionMonitor>();
        // Raw pointers are kept after ownership moves into the services, so tests can reach the
        // fakes while the model lives.
        session = fakeSession.get();
        // Copied at make time, so changing `battery` afterwards has no effect; tests use `session`
        // instead.
        session->battery = battery;
        s.powerMonitor = std::make_unique<PowerMonitor>(std::move(fakeSession), *defaults);
        auto fakeHttp = std::make_unique<http::FakeHttpClient>();
        http = fakeHttp.get();
        WeatherService::Config wc;
        wc.cacheFile = dir.filePath("weather.json");
        s.weather = std::make_unique<WeatherService>(*fakeHttp, wc);
        // WeatherService holds a reference to the client made above; moving the unique_ptr into
        // the services does not move the client itself.
        s.http = std::move(fakeHttp);
        s.places = makePlaces();
        // After this, `thumbnails` is empty, so a second make() hands the model no store.
        s.thumbnails = std::move(thumbnails);
        auto login = std::make_unique<FakeLoginItem>();
        loginItem = login.get();
        s.loginItem = std::move(login);
        // A supplied windowSystem takes precedence. Otherwise the fake moves into the services,
        // leaving `system` empty, and `fakeSystem` keeps the pointer.
        if (windowSystem) {
            s.windows = std::move(windowSystem);
        } else {
            auto windows = std::move(system);
            fakeSystem = windows.get();
            s.windows = std::move(windows);
        }
        // These lambdas read the fields at each call, so a test changes idleSeconds and
        // displayAwake while the model runs.
        s.idle = IdleSource{[this] { return std::optional<double>(idleSeconds); },
                            [this] { return displayAwake; }};
        s.timers = timers.factory();
        s.clock = [this] { return now; };
        s.makeLink = [](SurfaceLayer&, DisplayLinkTick) -> std::unique_ptr<DisplayLink> {
            return nullptr;
        };
        // The model's date is read from `date` at each call, just as the clock reads `now`.
        s.now = [this] { return date; };
        s.timeZone = [] { return TimeZone::utc(); };
        s.reduceMotion = [this] { return reduceMotion; };
        model = std::make_unique<AppModel>(std::move(s), persist);
        return *model;
    }
    // Makes the model, starts it, and returns it.
    AppModel& started() {
        make().start();
        return *model;
    }
    // at() throws when the display has no wallpaper window.
    SceneSurfaceView& surfaceOf(std::uint32_t id) {
        return model->wallpaper()->windows().at(id)->surface();
    }
    // The model's place service: none known, unless a test's fixture gives it a list.
    virtual std::unique_ptr<PlaceService> makePlaces() {
        return std::make_unique<PlaceService>(dir.filePath("no-places.tsv.z"));
    }

    QTemporaryDir dir;
    // Shared, so tests can still read and write the stored values after the model has taken its
    // copy of the pointer.
    std::shared_ptr<MemoryDefaults> defaults = std::make_shared<MemoryDefaults>();
    std::unique_ptr<FakeWindowSystem> system = std::make_unique<FakeWindowSystem>();
    FakeWindowSystem* fakeSystem = nullptr;
    // When set, make() uses this window system instead of the fake, and `fakeSystem` stays null.
    std::unique_ptr<WindowSystem> windowSystem;  // when set, used in place of the fake
    std::unique_ptr<ThumbnailStore> thumbnails;  // handed to the model by make()
    std::shared_ptr<gpu::Device> device = std::make_shared<gpu::NullDevice>();
    FakeSessionMonitor* session = nullptr;
    http::FakeHttpClient* http = nullptr;
    FakeLoginItem* loginItem = nullptr;
    FakeTimers timers;
    // Default catalogue of three probe scenes; a test changes it before calling make().
    std::vector<SceneInfo> scenes = {probe("alpha"), probe("beta"), probe("gamma")};
    std::vector<SceneInfo> withoutClass;
    bool withMetal = true;
    // Only meaningful when `withMetal` is false, where it gives the reason no context exists.
    bool filesMissing = false;  // with `withMetal` false: why there is no context
    bool battery = false;
    bool reduceMotion = false;
    bool displayAwake = false;
    double idleSeconds = 0;
    double now = 1000;
    Date date = Date::fromReferenceSeconds(800000000);
    std::unique_ptr<AppModel> model;
    EventLogCapture log;
};

}  // namespace quill::testing
