// Quillmere's entry point. Start-up, in order: the connection to the X server (without one, a
// one-line error and exit status 1, before Qt could abort); the application object; the event
// log (before anything logs); the one-instance check (a later launch asks the running one to open
// its settings window and exits); the scene classes; the application model over the machine's
// own services; the tray menu (unless "noMenuBarItem"); then, once the event loop runs, the
// delegate starts the model, makes the update checker, arms "quitAfter" and greets a first launch.
// At termination (the menu's Quit, "quitAfter", Ctrl-C or SIGTERM) the delegate stops the model;
// then, before main returns, the GPU device is closed to new work, the model goes (its loading and
// thumbnail threads joined) and the GPU context is let go of, so that the device ends after its
// last work and no exit handler touches it.

#include <sys/socket.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QApplication>
#include <QCursor>
#include <QSocketNotifier>
#include <QTimer>

#include "QuillmereApp/AppDelegate.h"
#include "QuillmereApp/AppModel.h"
#include "QuillmereApp/BuildNumber.h"
#include "QuillmereApp/Icons.h"
#include "QuillmereApp/PlaceService.h"
#include "QuillmereApp/PowerMonitor.h"
#include "QuillmereApp/SingleInstance.h"
#include "QuillmereApp/ThumbnailStore.h"
#include "QuillmereApp/TrayMenu.h"
#include "QuillmereApp/WeatherService.h"
#include "ShelfKit/ShelfListView.h"
#include "ShelfKit/ShelfView.h"
#include "core/SceneCatalog.h"
#include "engine/OffscreenRender.h"
#include "engine/SceneClasses.h"
#include "engine/SceneSurfaceView.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/display/Screens.h"
#include "platform/display/TimerDisplayLink.h"
#include "platform/gpu/vulkan/VulkanDevice.h"
#include "platform/http/NetworkHttpClient.h"
#include "platform/log/EventLog.h"
#include "platform/loginitem/AutostartLoginItem.h"
#include "platform/resources/Resources.h"
#include "platform/updater/StandardUserDriver.h"
#include "platform/updater/Updater.h"
#include "platform/x11/DisplayAwake.h"
#include "platform/x11/X11Desktop.h"
#include "platform/x11/X11WindowSystem.h"
#include "scenes/SceneList.h"
#include "settings/SettingsWindow.h"

namespace {

using namespace quill;

constexpr const char* programName = "Quillmere";
constexpr const char* programVersion = QUILLMERE_VERSION;
constexpr const char* programBuild = QUILLMERE_BUILD;
constexpr const char* desktopFileName = "com.kelda3920.Quillmere";

// Ctrl-C, SIGTERM and SIGHUP end the event loop the same way the menu's Quit does, so that the
// model stops and the performance log is complete.
class QuitOnSignals {
public:
    QuitOnSignals() {
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds_) != 0) return;
        writeEnd() = fds_[0];
        notifier_ = std::make_unique<QSocketNotifier>(fds_[1], QSocketNotifier::Read);
        QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] {
            char byte = 0;
            [[maybe_unused]] const ssize_t n = ::read(fds_[1], &byte, 1);
            if (!quitting_) {
                quitting_ = true;
                logEvent("signal received: quitting");
                QCoreApplication::quit();
            }
        });
        struct sigaction action {};
        action.sa_handler = &QuitOnSignals::handle;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        for (int signal : {SIGINT, SIGTERM, SIGHUP}) ::sigaction(signal, &action, nullptr);
    }

private:
    static int& writeEnd() {
        static int fd = -1;
        return fd;
    }
    static void handle(int) {
        const char byte = 1;
        if (writeEnd() >= 0) {
            [[maybe_unused]] const ssize_t n = ::write(writeEnd(), &byte, 1);
        }
    }
    int fds_[2] = {-1, -1};
    std::unique_ptr<QSocketNotifier> notifier_;
    bool quitting_ = false;
};

std::vector<std::string> arguments(int argc, char** argv) {
    return std::vector<std::string>(argv, argv + argc);
}

// The process's defaults as the model holds them; the process-wide store outlives the model.
std::shared_ptr<UserDefaults> standardDefaults() {
    return std::shared_ptr<UserDefaults>(std::shared_ptr<UserDefaults>(),
                                         &UserDefaults::standard());
}

// The thumbnail store's off-screen render: the scene at the store's size and hour, with the
// options' defaults.
ThumbnailStore::RenderFunction thumbnailRender(std::shared_ptr<MetalContext> metal,
                                               SceneSwitches switches) {
    return [metal, switches](const SceneInfo& scene, QSize pixels,
                             float hour) -> std::optional<QImage> {
        OffscreenRequest request;
        request.switches = switches;
        request.width = pixels.width();
        request.height = pixels.height();
        request.hour = std::max(static_cast<double>(hour), 0.001);
        request.options = QuillSettings().options(scene);
        auto result = renderSceneOffscreen(metal, scene, request);
        if (!result) {
            // A render cut short because the program quits is no failure to tell.
            if (!metal->device()->closed())
                logEvent("thumbnail " + scene.id.rawValue + " failed: " + result.error());
            return std::nullopt;
        }
        return ThumbnailStore::imageFromBgra(result->image);
    };
}

// Without an X server Qt aborts with advice to reinstall. Say in one line what is missing, on
// stderr and in the log, and end with a failure status instead.
int reportMissingDisplay(int argc, char** argv) {
    const char* display = std::getenv("DISPLAY");
    const std::string message =
        std::string("Quillmere needs an X11 display; DISPLAY is ") +
        (display && *display ? "\"" + std::string(display) + "\", which could not be opened"
                             : "not set");
    configureEventLog(EventLogSetup{arguments(argc, argv),
                                    UserDefaults::standard().boolValue("perfLog"),
                                    {},
                                    /*echoToTerminal=*/false});
    std::fprintf(stderr, "%s\n", message.c_str());
    logEvent(message);
    return 1;
}

// The machine's own services for the model. `awake` outlives the model.
AppModelServices machineServices(const x11::DisplayAwake& awake,
                                 std::unique_ptr<x11::X11Desktop> desktopConnection) {
    UserDefaults& defaults = UserDefaults::standard();
    const SceneSwitches switches = SceneSwitches::from(defaults);
    AppModelServices s;
    s.defaults = standardDefaults();
    s.metal = MetalContext::shared([]() -> std::shared_ptr<gpu::Device> {
        auto device = gpu::makeVulkanDevice();
        return device ? *device : nullptr;
    });
    // Without a context, say whether Quillmere's own files or the GPU are missing.
    std::error_code ec;
    s.filesMissing =
        !s.metal && !std::filesystem::is_regular_file(resourcePath("shaders/Shared.glsl"), ec);
    s.scenes = SceneRegistry::all();
    s.scenesWithoutClass = scenesWithoutClass();
    s.powerMonitor = std::make_unique<PowerMonitor>(defaults);

    auto http = std::make_unique<http::NetworkHttpClient>();
    WeatherService::Config weather;
    weather.appVersion = programVersion;
    s.weather = std::make_unique<WeatherService>(*http, weather);
    s.http = std::move(http);
    s.places = std::make_unique<PlaceService>(
        QString::fromStdString(resourcePath("places/cities.tsv.z").string()));
    s.loginItem = std::make_unique<AutostartLoginItem>();

    ThumbnailStore::Config thumbs;
    thumbs.version = QString::fromLatin1(programVersion);
    thumbs.build = QString::fromLatin1(programBuild);
    s.thumbnails = std::make_unique<ThumbnailStore>(thumbs);
    if (s.metal) s.thumbnails->setRender(thumbnailRender(s.metal, switches));

    auto windows = std::make_unique<X11WindowSystem>(s.metal ? s.metal->device() : nullptr,
                                                     std::move(desktopConnection));
    x11::X11Desktop* desktop =
        windows->desktop();  // owned by the window system, which the model keeps
    s.windows = std::move(windows);
    s.idle = IdleSource{[desktop]() -> std::optional<double> {
                            return desktop ? desktop->idleSeconds() : std::nullopt;
                        },
                        [&awake] { return awake.displaySleepPrevented(); }};
    s.makeLink = TimerDisplayLink::factory();
    s.pointer = []() -> std::optional<ScreenPoint> {
        const QPoint at = QCursor::pos();
        ScreenPoint point;
        flipPoint(at.x(), at.y(), desktopBounds(), point.x, point.y);
        return point;
    };
    const double previewHour = defaults.doubleValue("previewHour");
    if (previewHour > 0) s.hostOptions.previewHour = previewHour;
    s.hostOptions.switches = switches;
    // Scenes are made on the host's loading thread and put in place from the event loop.
    s.hostOptions.toMainThread = [](std::function<void()> job) {
        QMetaObject::invokeMethod(qApp, std::move(job), Qt::QueuedConnection);
    };
    return s;
}

// The program's life once it runs as the one instance: the model over the machine's services, the
// tray menu and the update checker, the event loop, and as it quits, the end of what is being made
// on other threads and of everything that uses the GPU, in order, before this returns.
int runOnDesktop(SingleInstance& instance, std::unique_ptr<x11::X11Desktop> desktop) {
    UserDefaults& defaults = UserDefaults::standard();
    const x11::DisplayAwake awake;
    AppModel model(machineServices(awake, std::move(desktop)), /*persist=*/true);
    setSettingsModel(&model);
    const auto openSettings = [] { openSettingsWindow("settings"); };
    instance.onOpenSettings = openSettings;

    // The shared update checker with its boxes, made at launch by the delegate or first by the
    // menu.
    http::NetworkHttpClient updateHttp;
    updater::StandardUserDriver updateBoxes(QString::fromLatin1(programName),
                                            QString::fromLatin1(programVersion));
    std::unique_ptr<updater::Updater> updateChecker;
    const auto makeUpdater = [&] {
        if (updateChecker) return;
        updateChecker = std::make_unique<updater::Updater>(
            updateHttp,
            updater::Updater::Config{QUrl(QString::fromLatin1(updater::Updater::defaultFeedURL)),
                                     QString::fromLatin1(programName),
                                     QString::fromLatin1(programVersion),
                                     QString::fromLatin1(programBuild)},
            updateBoxes, defaults);
        if (const auto started = updateChecker->start(); !started)
            logEvent("the updater failed to start: " + started.error().toStdString());
    };

    std::unique_ptr<AppMenu> menu;
    if (!defaults.boolValue("noMenuBarItem")) {
        menu = std::make_unique<AppMenu>(
            model,
            ModelMenuActions::Hooks{openSettings, [] { openShelfWindow(); },
                                    [&] {
                                        makeUpdater();
                                        updateChecker->checkNow();
                                    },
                                    [] { QCoreApplication::quit(); }},
            ShelfListView::menuTitle().toStdString());
        menu->tray().show();
    }

    AppDelegate delegate(
        defaults, AppDelegate::Hooks{[&] { model.start(); }, [&] { model.stop(); }, makeUpdater,
                                     openSettings, [] { QCoreApplication::quit(); }});
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, &delegate,
                     [&] { delegate.applicationWillTerminate(); });
    QTimer::singleShot(0, &delegate, [&] { delegate.applicationDidFinishLaunching(); });

    const int status = QApplication::exec();
    // Quitting: the delegate has stopped the model (no display link, no windows). A scene or a
    // thumbnail still being made on its thread gives up at its next step; the windows that show
    // the model go before it.
    MetalContext::closeShared();
    menu.reset();
    destroySettingsWindows();
    setSettingsModel(nullptr);
    return status;
}  // the model goes: its threads joined, what they made dropped, then the scene, host and windows

}  // namespace

int main(int argc, char** argv) {
    std::unique_ptr<x11::X11Desktop> desktop = x11::X11Desktop::open();
    if (!desktop) return reportMissingDisplay(argc, argv);
    QApplication app(argc, argv);
    QApplication::setApplicationName(QString::fromLatin1(programName));
    QApplication::setApplicationVersion(QString::fromLatin1(programVersion));
    app.setProperty("buildNumber", QString::fromLatin1(programBuild));
    QGuiApplication::setDesktopFileName(QString::fromLatin1(desktopFileName));
    // The program lives in the tray: closing its last window does not end it.
    QApplication::setQuitOnLastWindowClosed(false);

    UserDefaults& defaults = UserDefaults::standard();
    configureEventLog(EventLogSetup{arguments(argc, argv), defaults.boolValue("perfLog"), {}});
    // After the log's set-up: looking for the icon's files may log that they are missing.
    QApplication::setWindowIcon(appIcon());

    SingleInstance instance;
    if (!instance.claim()) {
        if (instance.askToOpenSettings()) {
            logEvent("Quillmere already runs: it opens its settings window");
            return 0;
        }
        logProblem("Quillmere already runs but did not answer within " +
                   std::to_string(SingleInstance::answerTimeoutMs / 1000) +
                   " s; not starting a second one");
        return 1;
    }
    QuitOnSignals quitOnSignals;

    registerSceneClasses();
    // Scenes are made on threads of their own from here on, which read the classes without a lock.
    SceneClasses::close();

    const int status = runOnDesktop(instance, std::move(desktop));
    // Everything that used the GPU is gone: the device waits for its last work and ends here,
    // while the X connection is still open, never in an exit handler.
    if (!MetalContext::releaseShared())
        logProblem("the GPU device is still in use as Quillmere quits; it is left as it is");
    flushPerfLog();
    return status;
}
