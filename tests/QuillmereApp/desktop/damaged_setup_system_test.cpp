// Quillmere on a private X server with a tray, started over a damaged or unusual set-up: a
// configuration folder it cannot write, a shader of the stored scene that does not compile, a
// weather cache that is a FIFO. Each time it starts, tells what is wrong in the log (which the
// performance log carries) and keeps what the user chose; the tray menu is worked with the
// keyboard as a person would.

#include <gtest/gtest.h>

#include <unistd.h>
#include <sys/stat.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include "core/SceneCatalog.h"
#include "platform/resources/Resources.h"
#include "tests/platform/x11/XServer.h"

namespace quill {
namespace {

const QString builtApp = qEnvironmentVariable("QUILLMERE_APP");
// The files of this build tree, which the built program reads.
const QString builtResources = QString::fromStdString(resourceDirectory().string());

class DamagedSetup : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        for (const char* tool : {"Xvfb", "openbox", "trayer", "xdotool", "xwininfo"})
            if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty()) return;
        server = new testing::XServer({"-screen", "0", "960x540x24"});
        tray = new QProcess;
        tray->setProcessEnvironment(onDisplay());
        tray->start("trayer", {"--edge", "top", "--align", "right", "--widthtype", "request",
                               "--height", "24"});
    }
    static void TearDownTestSuite() {
        if (tray) {
            tray->terminate();
            tray->waitForFinished(5000);
        }
        delete tray;
        tray = nullptr;
        delete server;
        server = nullptr;
    }
    static QProcessEnvironment onDisplay() {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("DISPLAY", QString::fromStdString(server->display()));
        return env;
    }

    void SetUp() override {
        if (!server || !server->running())
            GTEST_SKIP() << "no private X server with a tray (Xvfb, openbox, trayer, xdotool)";
        ASSERT_FALSE(builtApp.isEmpty());
        ASSERT_TRUE(home.isValid() && runtime.isValid());
        QFile::setPermissions(runtime.path(),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        ASSERT_TRUE(QDir(home.path()).mkpath(".config/Quillmere") &&
                    QDir(home.path()).mkpath(".cache"));
    }
    void TearDown() override {
        if (app.state() != QProcess::NotRunning) {
            app.terminate();
            app.waitForFinished(30000);
        }
    }

    QString confPath() const { return home.filePath(".config/Quillmere/Quillmere.conf"); }
    void writeConf(const QByteArray& lines) {
        QFile conf(confPath());
        ASSERT_TRUE(conf.open(QIODevice::WriteOnly));
        conf.write("[General]\nperfLog=true\nquitAfter=300\n" + lines);
    }

    // Starts `command` (the program, or a wrapper around it) with a clean environment.
    void start(const QStringList& command) {
        logOffset = logText().size();
        QProcessEnvironment env;
        env.insert("HOME", home.path());
        env.insert("XDG_RUNTIME_DIR", runtime.path());
        env.insert("DISPLAY", QString::fromStdString(server->display()));
        env.insert("PATH", "/usr/local/bin:/usr/bin:/bin:/usr/sbin:/sbin");
        app.setProcessEnvironment(env);
        app.setProcessChannelMode(QProcess::MergedChannels);
        app.start(command.front(), command.mid(1));
        ASSERT_TRUE(app.waitForStarted()) << command.join(' ').toStdString();
    }
    // Asks it to quit and expects an orderly exit.
    void quit() {
        app.terminate();
        EXPECT_TRUE(app.waitForFinished(30000));
        EXPECT_EQ(app.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(app.exitCode(), 0) << app.readAll().toStdString();
    }

    QString logText() const {
        QFile log(home.filePath(".cache/Quillmere-perf.log"));
        return log.open(QIODevice::ReadOnly) ? QString::fromUtf8(log.readAll()) : QString();
    }
    // What this run has logged so far.
    QString runLog() const { return logText().mid(logOffset); }
    // Waits up to `seconds` for this run's log to match; true when it did.
    bool waitForLog(const QRegularExpression& pattern, int seconds = 180) {
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < seconds * 1000) {
            if (pattern.match(runLog()).hasMatch()) return true;
            if (app.state() != QProcess::Running) return pattern.match(runLog()).hasMatch();
            app.waitForFinished(500);
        }
        return false;
    }

    QString windowTree() const {
        QProcess p;
        p.setProcessEnvironment(onDisplay());
        p.start("xwininfo", {"-root", "-tree"});
        p.waitForFinished(30000);
        return QString::fromUtf8(p.readAllStandardOutput());
    }
    void xdotool(const QStringList& args) const {
        QProcess p;
        p.setProcessEnvironment(onDisplay());
        p.start("xdotool", args);
        p.waitForFinished(30000);
    }
    // Opens the tray icon's menu and presses `keys` in it; false when there is no tray icon.
    bool useTrayMenu(const QStringList& keys) {
        const QRegularExpression icon(
            "\"Quillmere\": \\(\"quillmere\" "
            "\"Quillmere\"\\)\\s+(\\d+)x(\\d+)\\+\\S+\\s+\\+(\\d+)\\+(\\d+)");
        QRegularExpressionMatch found;
        for (int i = 0; i < 60 && !found.hasMatch(); ++i) {
            for (const QString& line : windowTree().split('\n'))
                if (auto m = icon.match(line); m.hasMatch() && m.captured(1).toInt() < 100)
                    found = m;
            if (!found.hasMatch()) QThread::msleep(500);
        }
        if (!found.hasMatch()) return false;
        const int x = found.captured(3).toInt() + found.captured(1).toInt() / 2;
        const int y = found.captured(4).toInt() + found.captured(2).toInt() / 2;
        xdotool({"mousemove", QString::number(x), QString::number(y), "click", "3"});
        QThread::msleep(1500);
        for (const QString& key : keys) {
            xdotool({"key", key});
            QThread::msleep(300);
        }
        return true;
    }

    static testing::XServer* server;
    static QProcess* tray;
    QTemporaryDir home, runtime;
    QProcess app;
    qsizetype logOffset = 0;
};

testing::XServer* DamagedSetup::server = nullptr;
QProcess* DamagedSetup::tray = nullptr;

QRegularExpression startedLine() {
    return QRegularExpression(" event started: 1 display\\(s\\), scene \\w+, ");
}

// A configuration folder it cannot write: the log names the file and the reason, the first-run
// greeting stays away (it could not remember having greeted), and a change made in the tray menu
// holds for the run.
TEST_F(DamagedSetup, AnUnwritableConfigFolderIsToldAndChangesHoldForTheRun) {
    writeConf("");  // not welcomed yet
    const QString folder = home.filePath(".config/Quillmere");
    QStringList command{builtApp};
    if (::geteuid() == 0) {
        // Write permission means nothing to root: a read-only view of the folder, in a mount
        // namespace of the program's own.
        QProcess probe;
        probe.start("unshare", {"-m", "true"});
        if (!probe.waitForFinished(10000) || probe.exitCode() != 0)
            GTEST_SKIP() << "no mount namespace for a read-only folder";
        command = {
            "unshare", "-m",   "/bin/sh", "-c", "mount --bind -o ro \"$1\" \"$1\" && exec \"$2\"",
            "sh",      folder, builtApp};
    } else {
        ASSERT_TRUE(QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner));
    }

    for (int run = 1; run <= 2; ++run) {
        SCOPED_TRACE("start " + std::to_string(run));
        start(command);
        ASSERT_TRUE(waitForLog(startedLine()))
            << runLog().toStdString() << app.readAll().toStdString();
        EXPECT_TRUE(runLog().contains(
            QRegularExpression(" event settings: " + QRegularExpression::escape(confPath()) +
                               " can't be saved: (Read-only file system|Permission denied); "
                               "changes are kept until Quillmere quits\n")))
            << runLog().toStdString();
        QThread::sleep(3);
        EXPECT_FALSE(windowTree().contains("\"Quillmere Settings\""))
            << "greeted although it cannot remember it";
        if (run == 1) {
            // Pause from the tray menu: status, separator, then Scene, Shuffle Daily, Pause.
            ASSERT_TRUE(useTrayMenu({"Down", "Down", "Down", "Return"})) << "no tray icon";
            EXPECT_TRUE(waitForLog(QRegularExpression(" event display 0: Paused\n"), 30))
                << runLog().toStdString();
            QThread::sleep(3);
            EXPECT_FALSE(runLog().contains(
                QRegularExpression("Paused\n[\\s\\S]* event display 0: Animating")))
                << runLog().toStdString();
        }
        quit();
    }
    QFile conf(confPath());
    ASSERT_TRUE(conf.open(QIODevice::ReadOnly));
    EXPECT_FALSE(conf.readAll().contains("settings")) << "the folder was written after all";
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// The stored scene's shader does not compile: the log carries the compiler's own text, the first
// catalogue scene shows in its place, and choosing the scene again from the tray menu tries again.
TEST_F(DamagedSetup, ABrokenShaderOfTheStoredSceneIsToldAndChoosingItAgainRetries) {
    // The program in a prefix of its own, with its files but a broken library shader.
    QTemporaryDir prefix;
    const QString resources = prefix.filePath("share/quillmere/resources");
    ASSERT_TRUE(QDir().mkpath(prefix.filePath("bin")) && QDir().mkpath(resources + "/shaders"));
    const QString program = prefix.filePath("bin/quillmere");
    ASSERT_TRUE(QFile::copy(builtApp, program));
    for (const QString& entry :
         QDir(builtResources).entryList(QDir::AllEntries | QDir::NoDotAndDotDot)) {
        if (entry != "shaders") {
            ASSERT_TRUE(QFile::link(builtResources + "/" + entry, resources + "/" + entry));
        }
    }
    for (const QString& shader : QDir(builtResources + "/shaders").entryList(QDir::Files)) {
        if (shader != "CozyLibrary.glsl") {
            ASSERT_TRUE(QFile::link(builtResources + "/shaders/" + shader,
                                    resources + "/shaders/" + shader));
        }
    }
    QFile source(builtResources + "/shaders/CozyLibrary.glsl"),
        broken(resources + "/shaders/CozyLibrary.glsl");
    ASSERT_TRUE(source.open(QIODevice::ReadOnly) && broken.open(QIODevice::WriteOnly));
    broken.write(source.readAll() + "\nthis line is not GLSL\n");
    broken.close();
    writeConf("welcomed=true\nsettings=\"{\\\"scene\\\":\\\"cozyLibrary\\\"}\"\n");

    start({program});
    ASSERT_TRUE(waitForLog(QRegularExpression(" event scene: deepReef\n")))
        << runLog().toStdString();
    const QString text = runLog();
    EXPECT_TRUE(
        text.contains(QRegularExpression(" event scene cozyLibrary failed: \\S*CozyLibrary didn't "
                                         "compile: source:\\d+: error: [^\\n]*\\S")))
        << text.toStdString();
    EXPECT_TRUE(text.contains(" event started: 1 display(s), scene cozyLibrary, "))
        << text.toStdString();

    // Scene submenu, down to the scene, chosen again.
    const std::vector<SceneInfo> all = SceneRegistry::all();
    const auto at = std::find_if(all.begin(), all.end(),
                                 [](const SceneInfo& s) { return s.id == SceneID::cozyLibrary(); });
    ASSERT_NE(at, all.end());
    QStringList keys{"Down", "Right"};
    for (auto i = all.begin(); i != at; ++i) keys.append("Down");
    keys.append("Return");
    ASSERT_TRUE(useTrayMenu(keys)) << "no tray icon";
    ASSERT_TRUE(waitForLog(
        QRegularExpression(
            " event scene cozyLibrary: trying again\n[\\s\\S]* event scene cozyLibrary failed: "),
        120))
        << runLog().toStdString();
    quit();
}

// A FIFO where the weather cache belongs is refused at once: start-up goes on as with no cache.
TEST_F(DamagedSetup, AFifoWeatherCacheDoesNotHoldUpTheStart) {
    writeConf("welcomed=true\n");
    ASSERT_EQ(
        ::mkfifo(home.filePath(".cache/Quillmere-weather.json").toLocal8Bit().constData(), 0600),
        0);
    start({builtApp});
    EXPECT_TRUE(waitForLog(startedLine(), 120)) << runLog().toStdString();
    quit();
}

}  // namespace
}  // namespace quill
