#include "QuillmereApp/SingleInstance.h"

#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include <QDeadlineTimer>
#include <QDir>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QTimer>

#include "platform/log/EventLog.h"

namespace quill {

namespace {

constexpr qint64 maxRequestBytes = 64;

// Whether the process at the other end of a connected local socket runs as this user.
bool peerIsThisUser(qintptr descriptor) {
    if (descriptor < 0) return false;
    ucred credentials{};
    socklen_t length = sizeof credentials;
    if (getsockopt(static_cast<int>(descriptor), SOL_SOCKET, SO_PEERCRED, &credentials, &length) !=
        0)
        return false;
    return length == sizeof credentials && credentials.uid == geteuid();
}

QString runtimeFolder() {
    return QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
}

}  // namespace

SingleInstance::SingleInstance(QString folder, QString name, QObject* parent) : QObject(parent) {
    if (folder.isEmpty()) folder = runtimeFolder();
    socketPath_ = folder.isEmpty() ? QString() : QDir(folder).filePath(name);
}

SingleInstance::~SingleInstance() {
    if (server_) server_->close();  // removes the socket file
    if (lock_) lock_->unlock();
}

bool SingleInstance::claim() {
    if (socketPath_.isEmpty()) {
        logEvent("single instance: no runtime folder; running without the second-launch check");
        return true;
    }
    lock_ = std::make_unique<QLockFile>(lockPath());
    lock_->setStaleLockTime(0);  // held for the whole run: only a dead owner makes it stale
    if (!lock_->tryLock(0)) {
        if (lock_->error() == QLockFile::LockFailedError) {
            lock_.reset();
            return false;
        }
        logEvent("single instance: cannot use " + lockPath().toStdString() +
                 "; running without the second-launch check");
        lock_.reset();
        return true;
    }

    // The lock is ours, so a socket file still there was left by a process that is gone.
    QLocalServer::removeServer(socketPath_);
    server_ = std::make_unique<QLocalServer>();
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    server_->setMaxPendingConnections(4);
    QObject::connect(server_.get(), &QLocalServer::newConnection, this, [this] { accept(); });
    if (!server_->listen(socketPath_)) {
        logEvent("single instance: cannot listen on " + socketPath_.toStdString() + ": " +
                 server_->errorString().toStdString());
        server_.reset();
    }
    return true;
}

void SingleInstance::accept() {
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
        QObject::connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        if (!peerIsThisUser(socket->socketDescriptor())) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        // A connection that says nothing useful before an asker would have given up is dropped.
        QTimer::singleShot(answerTimeoutMs, socket, [socket] { socket->abort(); });
        auto buffer = std::make_shared<QByteArray>();
        QObject::connect(socket, &QLocalSocket::readyRead, this, [this, socket, buffer] {
            buffer->append(socket->read(maxRequestBytes + 1 - buffer->size()));
            if (buffer->size() > maxRequestBytes) {
                socket->abort();
                return;
            }
            if (!buffer->contains('\n')) return;
            if (*buffer != openSettingsRequest) {
                socket->abort();
                return;
            }
            // An asker that gave up before this answer is told nothing and nothing opens: its
            // launch already reported that it was not answered.
            if (socket->write(acknowledgement) != acknowledgement.size() || !socket->flush()) {
                socket->abort();
                logEvent(
                    "second launch: it gave up before it was answered; the settings window stays "
                    "closed");
                return;
            }
            socket->disconnectFromServer();
            logEvent("second launch: opening the settings window");
            if (onOpenSettings) onOpenSettings();
        });
    }
}

bool SingleInstance::askToOpenSettings(int timeoutMs) const {
    if (socketPath_.isEmpty()) return false;
    QDeadlineTimer deadline(timeoutMs);
    QLocalSocket socket;
    // The running instance may hold the lock a moment before it listens: try again until the
    // deadline.
    for (;;) {
        socket.connectToServer(socketPath_);
        if (socket.waitForConnected(
                static_cast<int>(std::max<qint64>(deadline.remainingTime(), 0))))
            break;
        socket.abort();
        if (deadline.hasExpired()) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (!peerIsThisUser(socket.socketDescriptor())) return false;
    socket.write(openSettingsRequest);
    if (!socket.waitForBytesWritten(
            static_cast<int>(std::max<qint64>(deadline.remainingTime(), 0))))
        return false;
    QByteArray answer;
    while (!answer.contains('\n') && answer.size() <= maxRequestBytes) {
        if (socket.bytesAvailable() == 0 && !socket.waitForReadyRead(static_cast<int>(
                                                std::max<qint64>(deadline.remainingTime(), 0))))
            break;
        answer.append(socket.readAll());
    }
    return answer == acknowledgement;
}

}  // namespace quill
