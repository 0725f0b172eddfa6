/*
 * Applies the ticket rules. begin increments the ticket counter and restarts one single-shot timer
 * with the deadline for the request's kind. finish accepts only the current ticket. When the timer
 * fires, it finishes the newest ticket with the time-out text. There is one timer, so only the
 * newest request is timed.
 */
#include "settings/PlaceRequestGate.h"

#include "QuillmereApp/PlaceService.h"

namespace quill {

const QString PlaceRequestGate::lookUpTimedOutText =
    QStringLiteral("Couldn\u2019t look that place up in time. Try again.");
const QString PlaceRequestGate::locationTimedOutText = QString::fromUtf8(PlaceError::timedOutText);

PlaceRequestGate::PlaceRequestGate(Deadlines deadlines, QObject* parent)
    : QObject(parent), deadlines_(deadlines) {
    deadline_.setSingleShot(true);
    connect(&deadline_, &QTimer::timeout, this, [this] {
        const Kind kind = kind_;
        // finish fails if the request already ended, so timedOut is emitted only for a real
        // time-out.
        if (finish(newest_, kind == Kind::location ? locationTimedOutText : lookUpTimedOutText))
            emit timedOut(kind);
    });
}

std::optional<std::uint64_t> PlaceRequestGate::begin(Kind kind) {
    // A look-up may start while a location request runs; it replaces that request as the newest.
    if (kind == Kind::location && locating()) return std::nullopt;
    ++newest_;
    running_ = true;
    kind_ = kind;
    deadline_.start(kind == Kind::location ? deadlines_.location : deadlines_.lookUp);
    emit changed();
    return newest_;
}

bool PlaceRequestGate::finish(std::uint64_t ticket, std::optional<QString> message) {
    if (!isCurrent(ticket)) return false;
    deadline_.stop();
    running_ = false;
    message_ = std::move(message);
    emit changed();
    return true;
}

}  // namespace quill
