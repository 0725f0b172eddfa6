#pragma once

// A clean desktop session for a system test: a private home whose settings say the welcome was
// already shown, and an environment with no display of its own, pointing at that home and at the
// program the session script starts.

#include <QDir>
#include <QFile>
#include <QProcessEnvironment>
#include <QString>

namespace quill::testing {

inline QProcessEnvironment welcomedSession(const QString& home, const QString& runtime, const QString& app) {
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

}  // namespace quill::testing
