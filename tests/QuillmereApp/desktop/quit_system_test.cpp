// Quillmere on a private X server at 1920x1080, where the software rasteriser takes seconds for the
// first frames, quit by SIGTERM at several moments after it starts: while the first scene is made,
// as its first frames are drawn, and with frames in flight. Each time it ends in order: exit status
// 0 (no signal), within a bound (no hang), with the GPU let go of before it returned.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include "tests/platform/x11/XServer.h"

namespace quill {
namespace {

const QString builtApp = qEnvironmentVariable("QUILLMERE_APP");

// Whether the folder holds a socket: the program listens for a second launch, which it does only
// once it handles SIGTERM itself.
bool holdsSocket(const QString& folder) {
    for (const QString& name : QDir(folder).entryList(QDir::System | QDir::Files | QDir::Hidden)) {
        struct stat info {};
        if (::stat(QDir(folder).filePath(name).toLocal8Bit().constData(), &info) == 0 &&
            S_ISSOCK(info.st_mode))
            return true;
    }
    return false;
}

TEST(Quitting, EndsInOrderWhileTheFirstSceneIsMadeAndWithFramesInFlight) {
    for (const char* tool : {"Xvfb", "openbox"})
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
            GTEST_SKIP() << tool << " is not installed";
    ASSERT_FALSE(builtApp.isEmpty());
    testing::XServer server({"-screen", "0", "1920x1080x24"});
    ASSERT_TRUE(server.running());

    for (const int afterMs : {300, 1000, 3000}) {
        SCOPED_TRACE("quit " + std::to_string(afterMs) + " ms after start");
        QTemporaryDir home, runtime;
        ASSERT_TRUE(home.isValid() && runtime.isValid());
        QFile::setPermissions(runtime.path(),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        ASSERT_TRUE(QDir(home.path()).mkpath(".config/Quillmere") &&
                    QDir(home.path()).mkpath(".cache"));
        QFile conf(home.filePath(".config/Quillmere/Quillmere.conf"));
        ASSERT_TRUE(conf.open(QIODevice::WriteOnly));
        conf.write("[General]\nwelcomed=true\nperfLog=true\n");
        conf.close();

        QProcess app;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("HOME", home.path());
        env.insert("XDG_CONFIG_HOME", home.filePath(".config"));
        env.insert("XDG_CACHE_HOME", home.filePath(".cache"));
        env.insert("XDG_RUNTIME_DIR", runtime.path());
        env.insert("DISPLAY", QString::fromStdString(server.display()));
        app.setProcessEnvironment(env);
        app.setProcessChannelMode(QProcess::MergedChannels);
        app.start(builtApp, {});
        ASSERT_TRUE(app.waitForStarted());

        QElapsedTimer started;
        started.start();
        while (!holdsSocket(runtime.path()) && app.state() == QProcess::Running &&
               started.elapsed() < 60000)
            app.waitForFinished(20);
        ASSERT_TRUE(holdsSocket(runtime.path())) << app.readAll().toStdString();
        QThread::msleep(static_cast<unsigned long>(afterMs));
        app.terminate();

        const bool ended = app.waitForFinished(60000);
        if (!ended) app.kill();
        QFile logFile(home.filePath(".cache/Quillmere-perf.log"));
        const QString log =
            logFile.open(QIODevice::ReadOnly) ? QString::fromUtf8(logFile.readAll()) : QString();
        const std::string said = app.readAll().toStdString() + "\nlog:\n" + log.toStdString();
        ASSERT_TRUE(ended) << "still running 60 s after SIGTERM\n" << said;
        EXPECT_EQ(app.exitStatus(), QProcess::NormalExit) << "ended by a signal\n" << said;
        EXPECT_EQ(app.exitCode(), 0) << said;
        EXPECT_TRUE(log.contains(" event signal received: quitting\n")) << said;
        EXPECT_FALSE(log.contains("GPU device is still in use")) << said;
    }
}

}  // namespace
}  // namespace quill
