#pragma once
// Whether something keeps the display awake (a video player, a presentation): logind's idle
// inhibitors, read from the manager's "BlockInhibited" property on the system bus. The program
// itself takes no inhibitor. A missing or unreadable answer counts as not kept awake.

#include <QDBusConnection>
#include <QString>

namespace quill::x11 {

// True when the colon-separated list of inhibited operations holds "idle".
bool blocksIdle(const QString& blockInhibited);

class DisplayAwake {
public:
    // The system bus; calls wait at most `timeoutMs`.
    explicit DisplayAwake(QDBusConnection bus = QDBusConnection::systemBus(), int timeoutMs = 500);

    // Reads logind's inhibitors now.
    bool displaySleepPrevented() const;

private:
    QDBusConnection bus_;
    int timeoutMs_;
};

}  // namespace quill::x11
