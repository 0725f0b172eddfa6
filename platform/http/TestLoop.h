#pragma once
// Event-loop helpers for tests that run Qt's networking, timers or D-Bus without a GUI.

#include <chrono>
#include <functional>

namespace quill::http {

// Makes the process's QCoreApplication once, when none exists yet.
void ensureCoreApplication();

// Makes sure of the QCoreApplication when constructed: the first member of a test fixture whose
// other members need it (a QNetworkAccessManager made before it would miss the application).
struct CoreApplicationFirst {
    CoreApplicationFirst() { ensureCoreApplication(); }
};

// Runs the event loop until `done` holds or `timeout` passes; returns whether `done` held.
bool waitUntil(const std::function<bool()>& done,
               std::chrono::milliseconds timeout = std::chrono::seconds(60));

// Runs the event loop for `duration`.
void spin(std::chrono::milliseconds duration);

}  // namespace quill::http
