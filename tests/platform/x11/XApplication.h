#pragma once
// A private X server (Xvfb with openbox), then the Qt application on it over xcb; made once for
// the test program. And a wait that keeps the event loop running.

#include <memory>
#include <string>
#include <vector>

#include <QCoreApplication>
#include <QGuiApplication>
#include <QThread>

#include "tests/platform/x11/XServer.h"

namespace quill::testing {

struct XApplication {
    XServer server;
    int argc = 1;
    char name[16] = "x11-test";
    char* argv[2] = {name, nullptr};
    std::unique_ptr<QGuiApplication> app;

    explicit XApplication(std::vector<std::string> screenArgs) : server(std::move(screenArgs)) {
        qputenv("QT_QPA_PLATFORM", "xcb");
        if (server.running()) app = std::make_unique<QGuiApplication>(argc, argv);
    }
};

template <class Condition>
bool waitFor(Condition done, int ms = 3000) {
    for (int waited = 0; waited < ms; waited += 20) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        if (done()) return true;
        QThread::msleep(20);
    }
    QCoreApplication::processEvents();
    return done();
}

}  // namespace quill::testing
