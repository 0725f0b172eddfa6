// The whole program on a virtual desktop (Xvfb, openbox, trayer) started by the run command:
// it draws the reef on the wallpaper window, writes the performance log, caches a rendered
// thumbnail, sits in the tray, answers a second launch by opening its settings window, and quits
// by itself with "quitAfter".

#include "WelcomedSession.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <chrono>

#include "platform/resources/Resources.h"

namespace {

const QString source = qEnvironmentVariable("QUILL_SOURCE_DIR");
const QString builtApp = qEnvironmentVariable("QUILLMERE_APP");
// The files of this build tree, which the built program reads.
const QString builtResources = QString::fromStdString(quill::resourceDirectory().string());

QString run(const QString& program, const QStringList& args, const QProcessEnvironment& env,
            int* exitCode = nullptr, int timeoutMs = 30000) {
    QProcess p;
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    if (!p.waitForFinished(timeoutMs)) {
        p.kill();
        p.waitForFinished();
    }
    if (exitCode) *exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    return QString::fromUtf8(p.readAll());
}

TEST(DesktopSystem, RunsAsWallpaperWithTrayAndOneInstance) {
    for (const char* tool : {"Xvfb", "openbox", "trayer", "xwininfo", "import"})
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
            GTEST_SKIP() << tool << " is not installed";
    ASSERT_FALSE(builtApp.isEmpty());

    QTemporaryDir home, runtime, prefix;
    ASSERT_TRUE(home.isValid() && runtime.isValid() && prefix.isValid());
    QFile::setPermissions(runtime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // The program in a prefix of its own whose files lack the ready-made thumbnails, so that the
    // thumbnail is rendered and cached.
    const QString resources = prefix.filePath("share/quillmere/resources");
    ASSERT_TRUE(QDir().mkpath(prefix.filePath("bin")) && QDir().mkpath(resources));
    const QString app = prefix.filePath("bin/quillmere");
    ASSERT_TRUE(QFile::copy(builtApp, app));
    for (const QString& entry :
         QDir(builtResources).entryList(QDir::AllEntries | QDir::NoDotAndDotDot))
        if (entry != "thumbnails")
            QFile::link(builtResources + "/" + entry, resources + "/" + entry);
    // Not a first launch: the settings window must come from the second launch alone.
    QProcessEnvironment env = quill::testing::welcomedSession(home.path(), runtime.path(), app);

    // The run command names the virtual display.
    QProcess desktop;
    QString output;
    const QString display =
        quill::testing::startVirtualDesktop(desktop, env, source + "/scripts/run-desktop",
                                            {"-quitAfter", "120", "-perfLog", "YES"}, output);
    ASSERT_FALSE(display.isEmpty()) << output.toStdString();
    QProcessEnvironment onDisplay = env;
    onDisplay.insert("DISPLAY", display);

    // Let it start, draw and write a performance report.
    QThread::sleep(16);
    const QString tree = run("xwininfo", {"-root", "-tree"}, onDisplay);
    // The tray icon sits inside trayer's panel.
    EXPECT_TRUE(tree.contains(
        QRegularExpression("\"panel\": \\(\"panel\" \"trayer\"\\)[\\s\\S]{0,400}\"Quillmere\": "
                           "\\(\"quillmere\" \"Quillmere\"\\)")))
        << "no tray icon:\n"
        << tree.toStdString();
    EXPECT_FALSE(tree.contains("Quillmere Settings"));

    // A normal window over the wallpaper; the screenshot shows the reef around it once the first
    // frames are drawn (seconds on a slow machine).
    QProcess window;
    window.setProcessEnvironment(onDisplay);
    window.start("xmessage", {"-geometry", "500x200+300+300", "A normal window"});
    const QString shot = home.filePath("desktop.png");
    qsizetype colourCount = 0;
    for (int attempt = 0; attempt < 45 && colourCount <= 50; ++attempt) {
        QThread::msleep(1000);
        run("import", {"-window", "root", shot}, onDisplay);
        const QImage picture(shot);
        ASSERT_FALSE(picture.isNull());
        QSet<QRgb> colours;
        for (int y = 600; y < 1000; y += 7)
            for (int x = 900; x < 1800; x += 7) colours.insert(picture.pixel(x, y));
        colourCount = colours.size();
    }
    EXPECT_GT(colourCount, 50) << "the wallpaper area looks flat";

    // A second launch opens the first one's settings window and exits, however busy drawing the
    // first one is.
    int second = -1;
    const QString secondOutput = run(app, {}, onDisplay, &second, 90000);
    output += QString::fromUtf8(desktop.readAll());
    EXPECT_EQ(second, 0) << secondOutput.toStdString() << "\nfirst:\n" << output.toStdString();
    bool settingsShown = false;
    for (int i = 0; i < 40 && !settingsShown; ++i) {
        settingsShown =
            run("xwininfo", {"-root", "-tree"}, onDisplay).contains("\"Quillmere Settings\"");
        if (!settingsShown) QThread::msleep(500);
    }
    EXPECT_TRUE(settingsShown);
    window.kill();
    window.waitForFinished();

    // "quitAfter" ends it; the run command then stops the display and exits with its status.
    ASSERT_TRUE(desktop.waitForFinished(150000)) << "did not quit by itself";
    output += QString::fromUtf8(desktop.readAll());
    EXPECT_EQ(desktop.exitCode(), 0) << output.toStdString();

    QFile log(home.filePath(".cache/Quillmere-perf.log"));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(log.readAll());
    EXPECT_TRUE(text.contains(
        QRegularExpression(" event started: 1 display\\(s\\), scene deepReef, battery "
                           "(true|false), lowPower (true|false), thermal \\w+\\n")))
        << text.toStdString();
    double framesShown = 0;
    int perfLines = 0;
    for (const QString& line : text.split('\n')) {
        const int at = line.indexOf(" perf {");
        if (at < 0) continue;
        ++perfLines;
        const QJsonObject report = QJsonDocument::fromJson(line.mid(at + 6).toUtf8()).object();
        for (const auto& d : report["displays"].toArray())
            framesShown += d.toObject()["fps"].toDouble();
    }
    EXPECT_GE(perfLines, 1) << text.toStdString();
    EXPECT_GT(framesShown, 0) << "no frame reached the wallpaper window";

    const QStringList thumbs = QDir(home.filePath(".cache/Quillmere-thumbs")).entryList({"*.png"});
    EXPECT_FALSE(thumbs.isEmpty());
}

// Without an X server the program says so in one line of its own, logs it and fails (rather
// than letting Qt abort with a core dump); the render command needs no display at all.
TEST(DesktopSystem, WithoutADisplayItSaysSoAndTheRenderCommandStillWorks) {
    ASSERT_FALSE(builtApp.isEmpty());
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) env.remove(name);
    env.insert("HOME", home.path());
    env.insert("XDG_CONFIG_HOME", home.filePath("config"));
    env.insert("XDG_CACHE_HOME", home.filePath("cache"));

    int unused = 90;  // a display number no server answers on
    while (QFile::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(unused))) ++unused;
    const QString wrong = QStringLiteral(":%1").arg(unused);
    const std::pair<QString, QString> cases[] = {
        {QString(), "Quillmere needs an X11 display; DISPLAY is not set"},
        {wrong,
         "Quillmere needs an X11 display; DISPLAY is \"" + wrong + "\", which could not be opened"},
    };
    for (const auto& [display, said] : cases) {
        SCOPED_TRACE(said.toStdString());
        QProcessEnvironment withDisplay = env;
        if (!display.isEmpty()) withDisplay.insert("DISPLAY", display);
        int status = 0;
        const QString output = run(builtApp, {"-perfLog", "YES"}, withDisplay, &status);
        EXPECT_EQ(status, 1) << "-1: it crashed";
        EXPECT_EQ(output.toStdString(), (said + "\n").toStdString());
    }
    QFile log(home.filePath("cache/Quillmere-perf.log"));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QString logged = QString::fromUtf8(log.readAll());
    for (const auto& [display, said] : cases)
        EXPECT_TRUE(logged.contains(" event " + said + "\n")) << logged.toStdString();

    const QString render = qEnvironmentVariable("QUILLMERE_RENDER");
    if (render.isEmpty()) GTEST_SKIP() << "no render command in this build";
    const QString picture = home.filePath("pattern.png");
    int status = -1;
    const QString output = run(
        render, {"--render", "testPattern", "--size", "32x18", "--hour", "9.5", "--out", picture},
        env, &status, 120000);
    EXPECT_EQ(status, 0) << output.toStdString();
    EXPECT_EQ(QImage(picture).size(), QSize(32, 18));
}

}  // namespace
