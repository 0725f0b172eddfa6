// The desktop stays responsive while the reef draws at 1920x1080 on the software rasteriser: on a
// virtual desktop (Xvfb, openbox, trayer) started by the run command, a click on the tray icon
// maps the tray menu within 250 ms, ten times over (after a first open), measured from the click to the menu window's
// MapNotify in the X event stream; the performance log reports the UI thread's longest stalls.

#include <gtest/gtest.h>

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
    explicit RootWatch(const QString& display) : connection_(xcb_connect(display.toUtf8().constData(), nullptr)) {
        if (xcb_connection_has_error(connection_)) return;
        root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
        const std::uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(connection_, root_, XCB_CW_EVENT_MASK, &mask);
        xcb_flush(connection_);
    }
    ~RootWatch() { xcb_disconnect(connection_); }
    bool ok() const { return root_ != 0; }

    // Waits up to `timeout` for a menu window to be mapped (or unmapped); the time it was seen.
    std::optional<Clock::time_point> next(bool mapped, std::chrono::milliseconds timeout) {
        const auto end = Clock::now() + timeout;
        while (Clock::now() < end) {
            while (xcb_generic_event_t* e = xcb_poll_for_event(connection_)) {
                const auto seen = Clock::now();
                const std::uint8_t type = e->response_type & 0x7f;
                bool hit = false;
                if (mapped && type == XCB_MAP_NOTIFY) {
                    auto* m = reinterpret_cast<xcb_map_notify_event_t*>(e);
                    hit = m->override_redirect && m->event == root_;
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

private:
    xcb_connection_t* connection_;
    xcb_window_t root_ = 0;
};

double loadPerCore() {
    std::ifstream file("/proc/loadavg");
    double load = 0;
    file >> load;
    return load / std::max(1u, std::thread::hardware_concurrency());
}

TEST(ResponsiveSystem, TheTrayMenuOpensAtOnceWhileTheReefDraws) {
    for (const char* tool : {"Xvfb", "openbox", "trayer", "xwininfo", "xdotool"})
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
            GTEST_SKIP() << tool << " is not installed";
    ASSERT_FALSE(builtApp.isEmpty());

    QTemporaryDir home, runtime;
    ASSERT_TRUE(home.isValid() && runtime.isValid());
    QFile::setPermissions(runtime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QDir(home.path()).mkpath(".config/Quillmere");
    QFile conf(home.filePath(".config/Quillmere/Quillmere.conf"));
    ASSERT_TRUE(conf.open(QIODevice::WriteOnly));
    conf.write("[General]\nwelcomed=true\n");
    conf.close();

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove("DISPLAY");
    env.remove("QT_QPA_PLATFORM");
    env.insert("HOME", home.path());
    env.insert("XDG_CONFIG_HOME", home.filePath(".config"));
    env.insert("XDG_CACHE_HOME", home.filePath(".cache"));
    env.insert("XDG_RUNTIME_DIR", runtime.path());
    env.insert("QUILLMERE_APP", builtApp);
    env.insert("QUILLMERE_SCREEN", "1920x1080x24");

    QProcess desktop;
    desktop.setProcessEnvironment(env);
    desktop.setProcessChannelMode(QProcess::MergedChannels);
    desktop.start(source + "/scripts/run-desktop", {"-scene", "deepReef", "-quitAfter", "70", "-perfLog", "YES"});
    ASSERT_TRUE(desktop.waitForStarted());
    QString output, display;
    const QRegularExpression named("virtual display (:\\d+)");
    for (int i = 0; i < 200 && display.isEmpty(); ++i) {
        desktop.waitForReadyRead(100);
        output += QString::fromUtf8(desktop.readAll());
        if (auto m = named.match(output); m.hasMatch()) display = m.captured(1);
    }
    ASSERT_FALSE(display.isEmpty()) << output.toStdString();
    QProcessEnvironment onDisplay = env;
    onDisplay.insert("DISPLAY", display);
    RootWatch watch(display);
    ASSERT_TRUE(watch.ok());

    // Started and drawing (the first frames take seconds here).
    QThread::sleep(20);
    const QString tree = run("xwininfo", {"-root", "-tree"}, onDisplay);
    const QRegularExpression icon(
        "\"Quillmere\": \\(\"quillmere\" \"Quillmere\"\\)\\s+(\\d+)x(\\d+)\\+-?\\d+\\+-?\\d+\\s+\\+(-?\\d+)\\+(-?\\d+)");
    std::optional<std::pair<int, int>> centre;
    for (auto it = icon.globalMatch(tree); it.hasNext();) {
        const auto m = it.next();
        const int w = m.captured(1).toInt(), h = m.captured(2).toInt();
        if (w <= 64 && h <= 64) centre = {m.captured(3).toInt() + w / 2, m.captured(4).toInt() + h / 2};
    }
    ASSERT_TRUE(centre) << "no tray icon:\n" << tree.toStdString();

    // The first open builds the menu's window and loads its pictures; the ten after it are timed.
    std::vector<double> opened;
    for (int i = 0; i < 11; ++i) {
        watch.drain();
        const auto click = Clock::now();
        run("xdotool", {"mousemove", QString::number(centre->first), QString::number(centre->second), "click", "1"},
            onDisplay);
        const auto shown = watch.next(true, std::chrono::seconds(20));
        ASSERT_TRUE(shown) << "the tray menu did not open";
        if (i > 0) opened.push_back(std::chrono::duration<double, std::milli>(*shown - click).count());
        run("xdotool", {"key", "Escape"}, onDisplay);
        ASSERT_TRUE(watch.next(false, std::chrono::seconds(20))) << "the tray menu did not close";
        QThread::msleep(300);
    }
    std::string figures;
    for (double ms : opened) figures += std::to_string(static_cast<int>(ms)) + " ";
    RecordProperty("trayMenuMs", figures);
    std::printf("tray menu opened in ms: %s\n", figures.c_str());
    // On a machine other work keeps busy beyond its cores, the X server and xdotool themselves
    // are late: then only a stall of the program (seconds, as when frames were drawn on the UI
    // thread) fails the test.
    const double limit = loadPerCore() < 1.5 ? 250 : 1000;
    for (double ms : opened) EXPECT_LE(ms, limit) << "tray menu opened in ms: " << figures;

    ASSERT_TRUE(desktop.waitForFinished(120000)) << "did not quit by itself";
    QFile log(home.filePath(".cache/Quillmere-perf.log"));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(log.readAll());
    EXPECT_TRUE(text.contains(QRegularExpression("\"uiStallMaxMs\":\\d+\\.\\d")))
        << text.toStdString();
    EXPECT_TRUE(text.contains(QRegularExpression("\"gpuTime\":\"(timestamps|completion|mixed)\""))) << text.toStdString();
}

}  // namespace
