#pragma once

// A clean desktop session for a system test: a private home whose settings say the welcome was
// already shown, and an environment with no display of its own, pointing at that home and at the
// program the session script starts.

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QStringList>
#include <QString>

namespace quill::testing {

inline QProcessEnvironment welcomedSession(const QString& home, const QString& runtime,
                                           const QString& app) {
    QDir(home).mkpath(".config/Quillmere");
    QFile conf(QDir(home).filePath(".config/Quillmere/Quillmere.conf"));
    if (conf.open(QIODevice::WriteOnly)) conf.write("[General]\nwelcomed=true\n");

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove("DISPLAY");
    env.remove("QT_QPA_PLATFORM");
    env.insert("HOME", home);
    env.insert("XDG_CONFIG_HOME", QDir(home).filePath(".config"));
    env.insert("XDG_CACHE_HOME", QDir(home).filePath(".cache"));
    env.insert("XDG_RUNTIME_DIR", runtime);
    env.insert("QUILLMERE_APP", app);
    return env;
}

// Starts the session script with `args` in `env` and waits up to 20 s for the virtual display it
// names; the display's name, or empty (with what it printed in `output`).
inline QString startVirtualDesktop(QProcess& desktop, const QProcessEnvironment& env,
                                   const QString& script, const QStringList& args,
                                   QString& output) {
    desktop.setProcessEnvironment(env);
    desktop.setProcessChannelMode(QProcess::MergedChannels);
    desktop.start(script, args);
    if (!desktop.waitForStarted()) return {};
    const QRegularExpression named("virtual display (:\\d+)");
    for (int i = 0; i < 200; ++i) {
        desktop.waitForReadyRead(100);
        output += QString::fromUtf8(desktop.readAll());
        if (auto m = named.match(output); m.hasMatch()) return m.captured(1);
    }
    return {};
}

}  // namespace quill::testing
