/*
 * Turns typed names and the current position into Places, each delivered later through a
 * completion. Look-ups keep one pending completion. A generation counter, bumped by every new
 * look-up and every answer, makes late gazetteer callbacks from a superseded look-up return
 * silently. Position requests are shared: everyone waiting gets the one answer from either the
 * provider or the time-out. answerLocation empties the waiter list, so whichever of the two comes
 * second finds no one to call.
 */
#include "QuillmereApp/PlaceService.h"

#include <cmath>

#include "platform/location/GeoClueLocationProvider.h"
#include "platform/log/EventLog.h"

namespace quill {

const char* const PlaceError::notFoundText =
    "No place by that name was found. Try a city, or a city and its country.";
const char* const PlaceError::deniedText =
    "Location access is off for Quillmere. Type a city instead, or allow it in your desktop’s "
    "privacy settings under Location Services.";
const char* const PlaceError::listUnreadableText =
    "Couldn’t read Quillmere’s list of places. Reinstall Quillmere and try again.";
const char* const PlaceError::timedOutText =
    "Couldn’t find the current location in time. Type a city instead, or try again.";

std::string PlaceError::text() const {
    switch (kind) {
        // A failed error carries its own sentence, such as timedOutText or the provider's message.
        // The return after the switch covers a kind value outside the enum.
        case Kind::failed: return message;
        case Kind::notFound: return notFoundText;
        case Kind::denied: return deniedText;
    }
    return message;
}

PlaceService::PlaceService(QString placeListPath,
                           std::unique_ptr<location::LocationProvider> provider, QObject* parent)
    : QObject(parent), gazetteer_(std::move(placeListPath)), provider_(std::move(provider)) {
    // No provider given means the default location provider is used.
    if (!provider_) provider_ = std::make_unique<location::GeoClueLocationProvider>();
    locationTimer_.setSingleShot(true);
    // On time-out the provider is cancelled, and every waiter fails with the time-out sentence.
    connect(&locationTimer_, &QTimer::timeout, this, [this] {
        provider_->cancel();
        answerLocation(Unexpected(PlaceError::failed(PlaceError::timedOutText)));
    });
}

PlaceService::~PlaceService() {
    // Cancels only while a position request is outstanding, so the provider never calls back into
    // a destroyed service.
    if (!locationWaiters_.empty()) provider_->cancel();
}

void PlaceService::lookUp(const QString& text, PlaceCompletion done) {
    // A look-up still running ends as not found, as a cancelled search would.
    if (pendingLookUp_) answerLookUp(Unexpected(PlaceError::notFound()));

    // If look-up 4 was answered above, the counter went to 5 there and this look-up takes 6. Any
    // callback still holding 4 or 5 is ignored.
    const quint64 generation = ++lookUpGeneration_;
    pendingLookUp_ = std::move(done);
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) {
        // Blank text is still answered on a later event-loop turn, never inside lookUp itself. The
        // generation check drops it if another look-up came in first.
        QTimer::singleShot(0, this, [this, generation] {
            if (generation == lookUpGeneration_) answerLookUp(Unexpected(PlaceError::notFound()));
        });
        return;
    }
    gazetteer_.findLater(
        trimmed, this, [this, generation, trimmed](location::GazetteerResult result) {
            if (generation != lookUpGeneration_) return;
            // The gazetteer result is either an error (the list could not be read), an empty value
            // (no match) or an entry.
            if (!result) {
                logEvent("place lookup: " + result.error().toStdString());
                answerLookUp(Unexpected(PlaceError::failed(PlaceError::listUnreadableText)));
            } else if (!*result) {
                answerLookUp(Unexpected(PlaceError::notFound()));
            } else {
                const location::GazetteerEntry& entry = **result;
                // The trimmed typed text is the fallback name when the entry has no name parts.
                answerLookUp(Place(placeName(entry, trimmed), entry.latitude, entry.longitude));
            }
        });
}

void PlaceService::answerLookUp(PlaceResult result) {
    ++lookUpGeneration_;  // whatever is still on its way for the answered look-up is dropped
    // The completion is taken out and the slot cleared before it runs. A completion that calls
    // lookUp again then starts with an empty slot and is not answered twice.
    auto done = std::move(pendingLookUp_);
    pendingLookUp_ = nullptr;
    if (done) done(std::move(result));
}

void PlaceService::currentPlace(PlaceCompletion done) {
    locationWaiters_.push_back(std::move(done));
    if (locationWaiters_.size() > 1) return;  // joins the request already running

    // The time-out is measured from the first waiter only; later callers just join.
    locationTimer_.start(locationTimeout_);
    provider_->request([this](location::LocationResult result) {
        if (result) {
            answerLocation(placeFromPosition(*result));
        } else if (result.error().kind == location::LocationError::Kind::denied) {
            answerLocation(Unexpected(PlaceError::denied()));
        } else {
            answerLocation(Unexpected(PlaceError::failed(result.error().message.toStdString())));
        }
    });
}

void PlaceService::answerLocation(PlaceResult result) {
    // Stopping the timer keeps a pending time-out from answering a second time after a provider
    // answer.
    locationTimer_.stop();
    std::vector<PlaceCompletion> waiters;
    // Swapping first means a waiter that calls currentPlace starts a fresh request instead of
    // growing the list being walked.
    waiters.swap(locationWaiters_);
    for (auto& waiter : waiters) waiter(result);
}

std::string PlaceService::placeName(const location::GazetteerEntry& entry, const QString& typed) {
    QStringList parts;
    // For example, name "Lyon", empty region and country "FR" give "Lyon, FR".
    for (const QString& part : {entry.name, entry.regionName, entry.country}) {
        if (!part.isEmpty()) parts.append(part);
    }
    return (parts.isEmpty() ? typed.trimmed() : parts.join(QStringLiteral(", "))).toStdString();
}

Place PlaceService::placeFromPosition(location::Coordinate position) {
    // For example, 4.8357 becomes 483.57, rounds to 484, and gives 4.84.
    const double latitude = std::round(position.latitude * 100) / 100;
    const double longitude = std::round(position.longitude * 100) / 100;
    const QString name = QString::asprintf("My location (%.2f, %.2f)", latitude, longitude);
    return Place(name.toStdString(), latitude, longitude);
}

}  // namespace quill
