#pragma once
// One Quillmere per user session. The first process to start holds a lock file in the user's
// runtime folder and listens on a local socket beside it; a later launch finds the lock taken,
// asks the running process over that socket to open its settings window, and exits without
// drawing a second wallpaper.
//
// Only the same user may ask: the runtime folder is the user's own (mode 0700), the socket is
// made accessible to its owner only, and both ends check the peer's user id (SO_PEERCRED). A
// request is one short line; anything else is dropped. A lock left by a process that no longer
// runs is taken over, and so is a socket file left behind. Main thread (Qt event loop) for the
// running instance; the asking side blocks for at most its time-out.
//
// The answer tells the truth both ways: the asker counts as answered only when the running
// instance's acknowledgement arrived, and the running instance acts on a request only when its
// acknowledgement reached an asker still waiting for it. A running instance busy drawing may take
// seconds to get to a request, so the asker waits long for it.

#include <functional>
#include <memory>

#include <QLockFile>
#include <QLocalServer>
#include <QObject>
#include <QString>

namespace quill {

class SingleInstance final : public QObject {
public:
    static inline const QString defaultName = QStringLiteral("com.kelda3920.Quillmere");
    // The one request: open the settings window.
    static inline const QByteArray openSettingsRequest = QByteArrayLiteral("open-settings\n");
    static inline const QByteArray acknowledgement = QByteArrayLiteral("ok\n");
    // How long a later launch waits for the answer, and how long the running instance keeps a
    // connection that has not sent its request.
    static constexpr int answerTimeoutMs = 30000;

    // `folder`: where the lock and socket live; empty: the user's runtime folder
    // ($XDG_RUNTIME_DIR, else Qt's private fallback).
    explicit SingleInstance(QString folder = {}, QString name = defaultName,
                            QObject* parent = nullptr);
    ~SingleInstance() override;

    // Tries to become the one instance. True when this process is it (then it listens for
    // requests), false when another instance runs. When the lock cannot be used at all (no
    // writable runtime folder) the process runs on its own: true, with a log line.
    bool claim();
    bool listening() const { return server_ && server_->isListening(); }

    // From a later launch: asks the running instance to open its settings window. True when it
    // acknowledged within `timeoutMs`. Blocks; needs no event loop.
    bool askToOpenSettings(int timeoutMs = answerTimeoutMs) const;

    // Runs on the main thread for each accepted request of the running instance.
    std::function<void()> onOpenSettings;

    const QString& socketPath() const { return socketPath_; }
    QString lockPath() const { return socketPath_ + QStringLiteral(".lock"); }

private:
    void accept();

    QString socketPath_;
    std::unique_ptr<QLockFile> lock_;
    std::unique_ptr<QLocalServer> server_;
};

}  // namespace quill
