#pragma once
// How long the main (UI) thread was kept from its event loop: a timer on it fires every 50 ms,
// and whatever a firing comes later than that is a stall. Runs only while the performance log is
// on, so it costs nothing otherwise.

#include <QElapsedTimer>
#include <QTimer>

namespace quill {

class StallMeter {
public:
    static constexpr int periodMs = 50;

    StallMeter();
    // The longest stall since the last call, in milliseconds; starts the next interval.
    double takeLongestMs();

private:
    QTimer timer_;
    QElapsedTimer clock_;
    qint64 last_ = 0;
    qint64 longest_ = 0;
};

}  // namespace quill
