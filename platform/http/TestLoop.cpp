/*
 * Creates the QCoreApplication that tests need and drives its event loop by polling: each pass
 * handles events for up to 20 ms, then sleeps 1 ms.
 */
#include "platform/http/TestLoop.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>

namespace quill::http {

void ensureCoreApplication() {
    if (QCoreApplication::instance()) return;
    // These are static because QCoreApplication keeps referring to argc and argv for as long as it
    // lives.
    static int argc = 1;
    static char name[] = "quill-test";
    static char* argv[] = {name, nullptr};
    new QCoreApplication(argc, argv);  // lives until the process ends
}

bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    QDeadlineTimer deadline(timeout);
    while (!done()) {
        if (deadline.hasExpired()) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(1);
    }
    return true;
}

void spin(std::chrono::milliseconds duration) {
    QDeadlineTimer deadline(duration);
    while (!deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(1);
    }
}

}  // namespace quill::http
