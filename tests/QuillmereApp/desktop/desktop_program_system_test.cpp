// Quillmere started the ways a user starts it, each time with a clean environment (HOME, the
// runtime folder, DISPLAY and PATH, no variable of ours) on a private X server: straight from the
// build tree, by the Exec line of the login-item entry it writes, and installed with
// `cmake --install` to a fresh prefix (whose menu entry must validate, and which writes nothing
// into the build tree but CMake's own manifest). Each run must log "started:" and draw the reef.
// And the README's render command, run as written, writes its PNG.

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <memory>

#include "platform/loginitem/AutostartLoginItem.h"
#include "tests/platform/x11/XServer.h"

namespace quill {
namespace {

const QString builtApp = qEnvironmentVariable("QUILLMERE_APP");
const QString buildDir = qEnvironmentVariable("QUILL_BUILD_DIR");
const QString sourceDir = qEnvironmentVariable("QUILL_SOURCE_DIR");

struct Finished {
    int exitCode = -1;
    QString output;
};

Finished runToEnd(const QString& program, const QStringList& args, const QString& workDir = {},
                  int timeoutMs = 120000) {
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    if (!workDir.isEmpty()) p.setWorkingDirectory(workDir);
    p.start(program, args);
    if (!p.waitForFinished(timeoutMs)) {
        p.kill();
        p.waitForFinished();
    }
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
            QString::fromUtf8(p.readAll())};
}

class DesktopProgram : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        for (const char* tool : {"Xvfb", "openbox", "import"})
            if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty()) return;
        server = new testing::XServer({"-screen", "0", "960x540x24"});
    }
    static void TearDownTestSuite() {
        delete server;
        server = nullptr;
    }
    void SetUp() override {
        if (!server || !server->running())
            GTEST_SKIP() << "no private X server (Xvfb, openbox, import)";
        ASSERT_FALSE(builtApp.isEmpty());
        ASSERT_TRUE(home.isValid() && runtime.isValid());
        QFile::setPermissions(runtime.path(),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // Stored preferences, not variables: no first-run window, the performance log (which
        // carries the event log) on, and an end in any case.
        QDir(home.path()).mkpath(".config/Quillmere");
        QFile conf(home.filePath(".config/Quillmere/Quillmere.conf"));
        ASSERT_TRUE(conf.open(QIODevice::WriteOnly));
        conf.write("[General]\nwelcomed=true\nperfLog=true\nquitAfter=240\n");
    }

    QProcessEnvironment cleanEnvironment() const {
        QProcessEnvironment env;
        env.insert("HOME", home.path());
        env.insert("XDG_RUNTIME_DIR", runtime.path());
        env.insert("DISPLAY", QString::fromStdString(server->display()));
        env.insert("PATH", "/usr/local/bin:/usr/bin:/bin");
        return env;
    }

    // Whether the screen shows a picture rather than a flat colour.
    bool screenShowsAPicture() const {
        const QString shot = home.filePath("screen.png");
        QProcess import;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("DISPLAY", QString::fromStdString(server->display()));
        import.setProcessEnvironment(env);
        import.start("import", {"-window", "root", shot});
        import.waitForFinished(30000);
        const QImage picture(shot);
        if (picture.isNull()) return false;
        QSet<QRgb> colours;
        for (int y = 40; y < picture.height() - 40; y += 5)
            for (int x = 40; x < picture.width() - 40; x += 5) colours.insert(picture.pixel(x, y));
        return colours.size() > 50;
    }

    // Starts `program` with the clean environment; true once it has logged "started:" and the
    // screen shows the reef. Then asks it to quit and expects an orderly exit.
    void expectStartsAndDraws(const QString& program) {
        QProcess app;
        app.setProcessEnvironment(cleanEnvironment());
        app.setProcessChannelMode(QProcess::MergedChannels);
        app.start(program, {});
        ASSERT_TRUE(app.waitForStarted()) << program.toStdString();

        const QString perfLog = home.filePath(".cache/Quillmere-perf.log");
        QString logText;
        bool started = false, drawn = false;
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < 180000 && app.state() == QProcess::Running &&
               !(started && drawn)) {
            app.waitForFinished(1000);
            QFile log(perfLog);
            if (log.open(QIODevice::ReadOnly)) logText = QString::fromUtf8(log.readAll());
            started = logText.contains(
                QRegularExpression(" event started: 1 display\\(s\\), scene deepReef, "));
            if (started) drawn = screenShowsAPicture();
        }
        const bool ranOn = app.state() == QProcess::Running;
        app.terminate();
        app.waitForFinished(30000);
        const QString output = QString::fromUtf8(app.readAll());
        EXPECT_TRUE(ranOn) << "it ended by itself:\n" << output.toStdString();
        EXPECT_TRUE(started) << "log:\n"
                             << logText.toStdString() << "\noutput:\n"
                             << output.toStdString();
        EXPECT_TRUE(drawn) << "the desktop stayed flat\nlog:\n" << logText.toStdString();
        EXPECT_FALSE(logText.contains("missing")) << logText.toStdString();
        EXPECT_EQ(app.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(app.exitCode(), 0) << output.toStdString();
    }

    static testing::XServer* server;
    QTemporaryDir home, runtime;
};

testing::XServer* DesktopProgram::server = nullptr;

TEST_F(DesktopProgram, StartedFromTheBuildTreeItDraws) { expectStartsAndDraws(builtApp); }

TEST_F(DesktopProgram, ItsLoginItemEntryStartsAProgramThatDraws) {
    AutostartLoginItem item(builtApp.toStdString(),
                            home.filePath(".config/autostart").toStdString());
    ASSERT_TRUE(item.registerItem());
    QFile entry(QString::fromStdString(item.entryPath()));
    ASSERT_TRUE(entry.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(entry.readAll());
    const QRegularExpressionMatch exec =
        QRegularExpression("^Exec=(.*)$", QRegularExpression::MultilineOption).match(text);
    ASSERT_TRUE(exec.hasMatch()) << text.toStdString();
    const std::optional<std::string> program = execProgram(exec.captured(1).toStdString());
    ASSERT_TRUE(program) << exec.captured(1).toStdString();
    expectStartsAndDraws(QString::fromStdString(*program));
}

TEST_F(DesktopProgram, InstalledToAPrefixItHasAValidMenuEntryAndDraws) {
    QTemporaryDir scratch;
    const QString prefix = scratch.filePath("a prefix");  // a blank, so that the entry must quote
    const auto topOfBuildTree = [] {
        QStringList entries =
            QDir(buildDir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
        entries.removeAll("install_manifest.txt");  // CMake's own record of every install
        return entries;
    };
    const QStringList before = topOfBuildTree();
    const Finished install =
        runToEnd(qEnvironmentVariable("QUILL_CMAKE"), {"--install", buildDir, "--prefix", prefix});
    ASSERT_EQ(install.exitCode, 0) << install.output.toStdString();
    EXPECT_EQ(topOfBuildTree(), before) << "installing wrote into the build tree";
    for (const char* file :
         {"bin/quillmere", "bin/quillmere-render", "share/quillmere/resources/shaders/Shared.glsl",
          // a scene family's own, gathered from its folder
          "share/quillmere/resources/shaders/DeepReef.glsl",
          "share/quillmere/resources/thumbnails/deepReef-thumb.png",
          "share/quillmere/resources/shelf/more-apps.json",
          "share/icons/hicolor/48x48/apps/com.kelda3920.Quillmere.png",
          "share/icons/hicolor/256x256/apps/com.kelda3920.Quillmere.png",
          "share/icons/hicolor/scalable/apps/com.kelda3920.Quillmere.svg"})
        EXPECT_TRUE(QFile::exists(prefix + "/" + file)) << file;

    const QString entryPath = prefix + "/share/applications/com.kelda3920.Quillmere.desktop";
    QFile entry(entryPath);
    ASSERT_TRUE(entry.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(entry.readAll());
    const QRegularExpressionMatch exec =
        QRegularExpression("^Exec=(.*)$", QRegularExpression::MultilineOption).match(text);
    ASSERT_TRUE(exec.hasMatch()) << text.toStdString();
    EXPECT_EQ(execProgram(exec.captured(1).toStdString()),
              (prefix + "/bin/quillmere").toStdString());
    if (QStandardPaths::findExecutable("desktop-file-validate").isEmpty()) {
        ADD_FAILURE() << "desktop-file-validate is not installed (scripts/setup installs it)";
    } else {
        const Finished valid = runToEnd("desktop-file-validate", {entryPath});
        EXPECT_EQ(valid.exitCode, 0) << valid.output.toStdString();
        EXPECT_FALSE(valid.output.contains("error")) << valid.output.toStdString();
    }

    // The installed render command finds the installed files too.
    const Finished render =
        runToEnd(prefix + "/bin/quillmere-render",
                 {"--render", "deepReef", "--size", "96x54", "--out", scratch.filePath("r.png")});
    EXPECT_EQ(render.exitCode, 0) << render.output.toStdString();
    EXPECT_FALSE(QImage(scratch.filePath("r.png")).isNull());

    expectStartsAndDraws(prefix + "/bin/quillmere");
}

// A program whose files are not where the rule looks names every folder it looked in, on stderr
// (not a terminal here) and in the log, and says its files are missing rather than the GPU.
TEST_F(DesktopProgram, WithoutItsFilesItSaysWhereItLooked) {
    QTemporaryDir prefix;
    ASSERT_TRUE(QDir().mkpath(prefix.filePath("bin")));
    const QString app = prefix.filePath("bin/quillmere");
    ASSERT_TRUE(QFile::copy(builtApp, app));
    QFile conf(home.filePath(".config/Quillmere/Quillmere.conf"));
    ASSERT_TRUE(conf.open(QIODevice::WriteOnly));
    conf.write("[General]\nwelcomed=true\nperfLog=true\nquitAfter=3\n");
    conf.close();

    QProcess p;
    p.setProcessEnvironment(cleanEnvironment());
    p.start(app, {});
    ASSERT_TRUE(p.waitForFinished(120000));
    const QString errors = QString::fromUtf8(p.readAllStandardError());
    const QString looked = "Quillmere's files are missing: looked in " +
                           prefix.filePath("bin/share/quillmere/resources") + ", " +
                           prefix.filePath("share/quillmere/resources") + ", ";
    EXPECT_TRUE(errors.contains(looked)) << errors.toStdString();
    QFile log(home.filePath(".cache/Quillmere-perf.log"));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(log.readAll());
    EXPECT_TRUE(text.contains(" event " + looked)) << text.toStdString();
    EXPECT_TRUE(text.contains(" event Quillmere's files are missing; nothing to draw\n"))
        << text.toStdString();
    EXPECT_FALSE(text.contains("Vulkan")) << text.toStdString();
}

// The developer command the README shows, run as written from a checkout whose dev build is this
// build, writes the PNG it names.
TEST(Readme, RenderCommandWritesItsPicture) {
    QFile readme(sourceDir + "/README.md");
    ASSERT_TRUE(readme.open(QIODevice::ReadOnly));
    const QRegularExpressionMatch line =
        QRegularExpression("^    (build/dev/\\S*quillmere-render .*--out (\\S+\\.png))$",
                           QRegularExpression::MultilineOption)
            .match(QString::fromUtf8(readme.readAll()));
    ASSERT_TRUE(line.hasMatch()) << "no indented render command line in README.md";

    QTemporaryDir checkout;
    QDir(checkout.path()).mkpath("build");
    ASSERT_TRUE(QFile::link(buildDir, checkout.filePath("build/dev")));
    const Finished ran = runToEnd("/bin/sh", {"-c", line.captured(1)}, checkout.path());
    EXPECT_EQ(ran.exitCode, 0) << line.captured(1).toStdString() << "\n"
                               << ran.output.toStdString();
    const QImage picture(checkout.filePath(line.captured(2)));
    EXPECT_FALSE(picture.isNull()) << line.captured(1).toStdString();
}

}  // namespace
}  // namespace quill
