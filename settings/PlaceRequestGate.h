#pragma once
// Keeps the Weather tab's place requests (typed look-ups and current-location requests) in
// order. Each request gets a ticket; only the newest request may end the busy state, leave its
// message or set the place, so an older answer that arrives late changes nothing. Only one
// location request runs at a time. A request without an answer by its deadline ends as failed
// with the time-out text, and its late answer is dropped too.

#include <chrono>
#include <cstdint>
#include <optional>

#include <QObject>
#include <QString>
#include <QTimer>

namespace quill {

struct PlaceRequestDeadlines {
    std::chrono::milliseconds lookUp{std::chrono::seconds(20)};
    // Longer than the place service's own time-out, which normally answers first.
    std::chrono::milliseconds location{std::chrono::seconds(40)};
};

class PlaceRequestGate final : public QObject {
    Q_OBJECT
public:
    enum class Kind { lookUp, location };

    using Deadlines = PlaceRequestDeadlines;

    static const QString lookUpTimedOutText;
    static const QString locationTimedOutText;

    explicit PlaceRequestGate(Deadlines deadlines = {}, QObject* parent = nullptr);

    // Starts a request and gives its ticket; none for a location request while one runs.
    std::optional<std::uint64_t> begin(Kind kind);
    // Whether the ticket is the newest request and still waits for its answer.
    bool isCurrent(std::uint64_t ticket) const { return running_ && ticket == newest_; }
    // Ends the request of `ticket` with a message (none for success). False, and nothing changes,
    // when a newer request started or the request timed out.
    bool finish(std::uint64_t ticket, std::optional<QString> message);

    bool busy() const { return running_; }
    bool locating() const { return running_ && kind_ == Kind::location; }
    const std::optional<QString>& message() const { return message_; }

signals:
    // Busy, locating or the message changed.
    void changed();
    // The newest request ran out of time (its message is set already).
    void timedOut(Kind kind);

private:
    Deadlines deadlines_;
    QTimer deadline_;
    std::uint64_t newest_ = 0;
    bool running_ = false;
    Kind kind_ = Kind::lookUp;
    std::optional<QString> message_;
};

}  // namespace quill
