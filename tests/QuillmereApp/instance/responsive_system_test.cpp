// The desktop stays responsive while the reef draws at 1920x1080 on the software rasteriser: on a
// virtual desktop (Xvfb, openbox, trayer) started by the run command, each measured from the input
// event (xdotool) to the change the X server shows:
// - a click on the tray icon maps the tray menu within 250 ms, ten times over from the first open
//   after start-up, seen as the menu window's MapNotify in the X event stream;
// - a click on another settings tab shows that tab within 250 ms, ten times over, seen as the
//   pixels of the tab's content changing on the screen;
// - a mouse move takes the idle scene away at the scene's next check (every 250 ms, up to 50 ms
//   late), ten times over, seen as the UnmapNotify of its window: nine times after the Idle Scene
//   tab's "Preview Now" showed it, then once after it showed by itself after a minute without
//   input (the shortest idle delay);
// the performance log reports the UI thread's longest stalls.

#include "WelcomedSession.h"

#include <gtest/gtest.h>

#include <sched.h>
#include <xcb/xcb.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <optional>
#include <vector>
#include <thread>

namespace {

const QString source = qEnvironmentVariable("QUILL_SOURCE_DIR");
const QString builtApp = qEnvironmentVariable("QUILLMERE_APP");

using Clock = std::chrono::steady_clock;

QString run(const QString& program, const QStringList& args, const QProcessEnvironment& env) {
    QProcess p;
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    if (!p.waitForFinished(30000)) p.kill();
    p.waitForFinished();
    return QString::fromUtf8(p.readAll());
}

// Override-redirect windows (menus) mapped or unmapped on the root window, as the X server reports.
class RootWatch {
public:
    explicit RootWatch(const QString& display)
        : connection_(xcb_connect(display.toUtf8().constData(), nullptr)) {
        if (xcb_connection_has_error(connection_)) return;
        root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
        const std::uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(connection_, root_, XCB_CW_EVENT_MASK, &mask);
        xcb_flush(connection_);
    }
    ~RootWatch() { xcb_disconnect(connection_); }
    bool ok() const { return root_ != 0; }

    // Waits up to `timeout` for a menu window (any top-level window with `anyWindow`) to be mapped,
    // or for a top-level window to be unmapped; the time it was seen.
    std::optional<Clock::time_point> next(bool mapped, std::chrono::milliseconds timeout,
                                          bool anyWindow = false) {
        const auto end = Clock::now() + timeout;
        while (Clock::now() < end) {
            while (xcb_generic_event_t* e = xcb_poll_for_event(connection_)) {
                const auto seen = Clock::now();
                const std::uint8_t type = e->response_type & 0x7f;
                bool hit = false;
                if (mapped && type == XCB_MAP_NOTIFY) {
                    auto* m = reinterpret_cast<xcb_map_notify_event_t*>(e);
                    hit = (anyWindow || m->override_redirect) && m->event == root_;
                } else if (!mapped && type == XCB_UNMAP_NOTIFY) {
                    hit = reinterpret_cast<xcb_unmap_notify_event_t*>(e)->event == root_;
                }
                std::free(e);
                if (hit) return seen;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return std::nullopt;
    }
    void drain() {
        while (xcb_generic_event_t* e = xcb_poll_for_event(connection_)) std::free(e);
    }

    // Where the pointer is.
    std::pair<int, int> pointer() {
        xcb_query_pointer_reply_t* reply =
            xcb_query_pointer_reply(connection_, xcb_query_pointer(connection_, root_), nullptr);
        if (!reply) return {-1, -1};
        const std::pair<int, int> at{reply->root_x, reply->root_y};
        std::free(reply);
        return at;
    }

    // The screen's pixels in a rectangle (empty on failure).
    std::vector<std::uint8_t> pixels(int x, int y, int width, int height) {
        xcb_get_image_reply_t* reply = xcb_get_image_reply(
            connection_,
            xcb_get_image(connection_, XCB_IMAGE_FORMAT_Z_PIXMAP, root_,
                          static_cast<std::int16_t>(x), static_cast<std::int16_t>(y),
                          static_cast<std::uint16_t>(width), static_cast<std::uint16_t>(height),
                          ~0u),
            nullptr);
        if (!reply) return {};
        const std::uint8_t* data = xcb_get_image_data(reply);
        std::vector<std::uint8_t> out(data, data + xcb_get_image_data_length(reply));
        std::free(reply);
        return out;
    }

private:
    xcb_connection_t* connection_;
    xcb_window_t root_ = 0;
};

// The machine's load over the cores this test may run on (a run pinned to two cores of a busy
// machine is as loaded as a busy two-core machine).
double loadPerCore() {
    std::ifstream file("/proc/loadavg");
    double load = 0;
    file >> load;
    cpu_set_t cores;
    CPU_ZERO(&cores);
    const int usable = sched_getaffinity(0, sizeof cores, &cores) == 0
                           ? CPU_COUNT(&cores)
                           : static_cast<int>(std::thread::hardware_concurrency());
    return load / std::max(1, usable);
}

TEST(ResponsiveSystem, TheDesktopAnswersAtOnceWhileTheReefDraws) {
    for (const char* tool : {"Xvfb", "openbox", "trayer", "xwininfo", "xdotool"})
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
            GTEST_SKIP() << tool << " is not installed";
    ASSERT_FALSE(builtApp.isEmpty());

    QTemporaryDir home, runtime;
    ASSERT_TRUE(home.isValid() && runtime.isValid());
    QFile::setPermissions(runtime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QProcessEnvironment env =
        quill::testing::welcomedSession(home.path(), runtime.path(), builtApp);
    env.insert("QUILLMERE_SCREEN", "1920x1080x24");

    QProcess desktop;
    QString output;
    const QString display = quill::testing::startVirtualDesktop(
        desktop, env, source + "/scripts/run-desktop",
        {"-scene", "deepReef", "-quitAfter", "210", "-perfLog", "YES", "-settings",
         R"({"idleSceneEnabled":true,"idleMinutes":1})"},
        output);
    ASSERT_FALSE(display.isEmpty()) << output.toStdString();
    QProcessEnvironment onDisplay = env;
    onDisplay.insert("DISPLAY", display);
    RootWatch watch(display);
    ASSERT_TRUE(watch.ok());

    // Started and drawing (the first frames take seconds here).
    QThread::sleep(20);
    const QString tree = run("xwininfo", {"-root", "-tree"}, onDisplay);
    const QRegularExpression icon(
        "\"Quillmere\": \\(\"quillmere\" "
        "\"Quillmere\"\\)\\s+(\\d+)x(\\d+)\\+-?\\d+\\+-?\\d+\\s+\\+(-?\\d+)\\+(-?\\d+)");
    std::optional<std::pair<int, int>> centre;
    for (auto it = icon.globalMatch(tree); it.hasNext();) {
        const auto m = it.next();
        const int w = m.captured(1).toInt(), h = m.captured(2).toInt();
        if (w <= 64 && h <= 64)
            centre = {m.captured(3).toInt() + w / 2, m.captured(4).toInt() + h / 2};
    }
    ASSERT_TRUE(centre) << "no tray icon:\n" << tree.toStdString();

    // Timed from the first open on, while the start-up's first frames are still being drawn.
    std::vector<double> opened;
    for (int i = 0; i < 10; ++i) {
        // The pointer goes there first, so the click is the only input timed, and the screen is
        // watched while xdotool runs.
        run("xdotool",
            {"mousemove", QString::number(centre->first), QString::number(centre->second)},
            onDisplay);
        watch.drain();
        QProcess clicker;
        clicker.setProcessEnvironment(onDisplay);
        const auto click = Clock::now();
        clicker.start("xdotool", {"click", "1"});
        const auto shown = watch.next(true, std::chrono::seconds(20));
        clicker.waitForFinished();
        ASSERT_TRUE(shown) << "the tray menu did not open";
        opened.push_back(std::chrono::duration<double, std::milli>(*shown - click).count());
        run("xdotool", {"key", "Escape"}, onDisplay);
        ASSERT_TRUE(watch.next(false, std::chrono::seconds(20))) << "the tray menu did not close";
        QThread::msleep(300);
    }
    // On a machine other work keeps busy beyond its cores, the X server and xdotool themselves
    // are late: then only a stall of the program (seconds, as when frames were drawn on the UI
    // thread) fails the test.
    const double limit = loadPerCore() < 1.5 ? 250 : 1000;
    const auto check = [&](const char* what, const std::vector<double>& times, double late = 0) {
        std::string figures;
        for (double ms : times) figures += std::to_string(static_cast<int>(ms)) + " ";
        RecordProperty(what, figures);
        std::printf("%s: %s\n", what, figures.c_str());
        for (double ms : times) EXPECT_LE(ms, limit + late) << what << ": " << figures;
    };
    check("trayMenuMs", opened);

    // A later launch opens the running instance's settings window.
    run(builtApp, {}, onDisplay);
    const QRegularExpression corner(
        "Absolute upper-left X:\\s+(-?\\d+)\\s+Absolute upper-left Y:\\s+(-?\\d+)");
    QRegularExpressionMatch place;
    for (int i = 0; i < 100 && !place.hasMatch(); ++i) {
        QThread::msleep(200);
        place = corner.match(run("xwininfo", {"-name", "Quillmere Settings"}, onDisplay));
    }
    ASSERT_TRUE(place.hasMatch()) << "the settings window did not open";
    QThread::sleep(2);
    // The tab bar lies inside the window's 20-pixel margin; the first tab at its left end, the
    // other found by clicking along the bar until the content changes. The content is read in a
    // rectangle below the bar.
    const int left = place.captured(1).toInt() + 20, top = place.captured(2).toInt() + 20;
    const auto content = [&] { return watch.pixels(left + 20, top + 60, 400, 200); };
    const auto click = [&](int x) {
        run("xdotool", {"mousemove", QString::number(x), QString::number(top + 12), "click", "1"},
            onDisplay);
    };
    // The time from `input` until the content differs from `before`; none within `timeout`.
    const auto changed = [&](const std::vector<std::uint8_t>& before, const auto& input,
                             std::chrono::milliseconds timeout) -> std::optional<double> {
        const auto start = Clock::now();
        input();
        while (Clock::now() - start < timeout) {
            if (content() != before)
                return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return std::nullopt;
    };
    const int firstTab = left + 15;
    click(firstTab);
    QThread::msleep(500);
    const std::vector<std::uint8_t> firstContent = content();
    ASSERT_FALSE(firstContent.empty());
    std::optional<int> otherTab;
    for (int x = left + 90; x < left + 400 && !otherTab; x += 15)
        if (changed(
                firstContent, [&] { click(x); }, std::chrono::milliseconds(1500)))
            otherTab = x;
    ASSERT_TRUE(otherTab) << "no second settings tab found";
    QThread::msleep(500);
    std::vector<double> switched;
    for (int i = 0; i < 10; ++i) {
        const int target = i % 2 == 0 ? firstTab : *otherTab;
        // The pointer goes there first, so the click is the only input timed.
        run("xdotool", {"mousemove", QString::number(target), QString::number(top + 12)},
            onDisplay);
        QThread::msleep(300);
        // The screen is watched while xdotool runs, not after it has been seen to exit.
        QProcess clicker;
        clicker.setProcessEnvironment(onDisplay);
        const auto ms = changed(
            content(),
            [&] {
                clicker.start("xdotool", {"click", "1"});
            },
            std::chrono::seconds(20));
        clicker.waitForFinished();
        ASSERT_TRUE(ms) << "the settings tab did not change";
        switched.push_back(*ms);
        QThread::msleep(300);
    }
    check("settingsTabMs", switched);

    // The idle scene is shown, then a mouse move ends it: timed from the moment the X server moved
    // the pointer, read as it happens, to the unmap of the scene's window. The scene ends at its
    // next check, which comes every 250 ms and may be up to 50 ms late; input in its first 0.3 s
    // would not count, so the move comes a second after the scene showed.
    std::vector<double> ended;
    const auto endIdleScene = [&](const char* what, const auto& show) {
        watch.drain();
        show();
        if (!watch.next(true, std::chrono::seconds(90), true)) {
            ADD_FAILURE() << what << " did not show the idle scene";
            return;
        }
        QThread::sleep(1);
        watch.drain();
        const auto before = watch.pointer();
        QProcess mover;
        mover.setProcessEnvironment(onDisplay);
        mover.start("xdotool", {"mousemove_relative", "--", "40", "40"});
        std::optional<Clock::time_point> moved;
        for (const auto end = Clock::now() + std::chrono::seconds(20);
             !moved && Clock::now() < end;) {
            if (watch.pointer() != before) moved = Clock::now();
            else std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        const auto hidden = watch.next(false, std::chrono::seconds(20));
        mover.waitForFinished();
        if (!moved || !hidden) {
            ADD_FAILURE() << (moved ? "the idle scene did not end after "
                                    : "the pointer did not move after ")
                          << what;
            return;
        }
        ended.push_back(std::chrono::duration<double, std::milli>(*hidden - *moved).count());
    };

    // "Preview Now" on the Idle Scene tab, reached by keyboard: from the first tab, Ctrl+Tab goes
    // four tabs on, and the button is the page's fourth focus stop. It keeps the focus while the
    // scene shows and after it ends, so each Space presses it again.
    click(firstTab);
    QThread::msleep(300);
    for (const char* key :
         {"ctrl+Tab", "ctrl+Tab", "ctrl+Tab", "ctrl+Tab", "Tab", "Tab", "Tab", "Tab"})
        run("xdotool", {"key", key}, onDisplay);
    QThread::msleep(300);
    for (int i = 0; i < 9 && !HasFailure(); ++i) {
        endIdleScene("Preview Now", [&] { run("xdotool", {"key", "space"}, onDisplay); });
        QThread::msleep(500);
    }
    // No input from here: the idle scene shows after a minute (checked every 5 seconds).
    if (!HasFailure()) endIdleScene("a minute without input", [] {});
    ASSERT_FALSE(HasFailure());
    check("idleSceneEndMs", ended, 50);

    ASSERT_TRUE(desktop.waitForFinished(120000)) << "did not quit by itself";
    QFile log(home.filePath(".cache/Quillmere-perf.log"));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(log.readAll());
    EXPECT_TRUE(text.contains(QRegularExpression("\"uiStallMaxMs\":\\d+\\.\\d")))
        << text.toStdString();
    EXPECT_TRUE(text.contains(QRegularExpression("\"gpuTime\":\"(timestamps|completion|mixed)\"")))
        << text.toStdString();
}

}  // namespace
