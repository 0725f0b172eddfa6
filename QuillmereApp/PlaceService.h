#pragma once
// Turns what the user gives into a Place for the sky clock and the weather: a typed name, found
// in the built-in place list, or the computer's current position from the location service,
// rounded to about a kilometre. Both answer later, on the main thread, with a Place or a
// PlaceError whose text the settings window shows as it is.

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QObject>
#include <QString>
#include <QTimer>

#include "core/Expected.h"
#include "core/Place.h"
#include "platform/location/Gazetteer.h"
#include "platform/location/LocationProvider.h"

namespace quill {

struct PlaceError {
    enum class Kind { failed, notFound, denied };
    Kind kind = Kind::notFound;
    std::string message;  // the text of `failed`

    static PlaceError failed(std::string message) { return {Kind::failed, std::move(message)}; }
    static PlaceError notFound() { return {Kind::notFound, {}}; }
    static PlaceError denied() { return {Kind::denied, {}}; }

    // The user-facing sentence.
    std::string text() const;

    static const char* const notFoundText;
    static const char* const deniedText;
    static const char* const listUnreadableText;  // the place list cannot be read
    static const char* const timedOutText;        // no position within the time-out

    friend bool operator==(const PlaceError&, const PlaceError&) = default;
};

using PlaceResult = Expected<Place, PlaceError>;
using PlaceCompletion = std::function<void(PlaceResult)>;

class PlaceService final : public QObject {
public:
    // A request for the current position that has no answer by then fails.
    static constexpr std::chrono::milliseconds defaultLocationTimeout{std::chrono::seconds(30)};

    // `placeListPath`: the built-in place list (resources/places/cities.tsv.z). The current
    // position comes from GeoClue2 unless another provider is given.
    explicit PlaceService(QString placeListPath,
                          std::unique_ptr<location::LocationProvider> provider = nullptr,
                          QObject* parent = nullptr);
    ~PlaceService() override;

    // Finds the typed text (trimmed of blanks and line breaks at both ends). Blank text answers
    // notFound without searching. A new look-up ends one still running with notFound.
    void lookUp(const QString& text, PlaceCompletion done);

    // Asks for the current position once. A request while one is pending joins it: every caller
    // gets the same answer. Without an answer within the time-out, it fails.
    void currentPlace(PlaceCompletion done);

    void setLocationTimeout(std::chrono::milliseconds timeout) { locationTimeout_ = timeout; }

    // "Locality, region, CC" from a list entry, leaving out empty parts; the typed text when
    // nothing is left.
    static std::string placeName(const location::GazetteerEntry& entry, const QString& typed);
    // The place of a position: each coordinate rounded to two decimals (half away from zero),
    // named "My location (<lat>, <lon>)" with two decimals each.
    static Place placeFromPosition(location::Coordinate position);

private:
    void answerLookUp(PlaceResult result);
    void answerLocation(PlaceResult result);

    location::Gazetteer gazetteer_;
    std::unique_ptr<location::LocationProvider> provider_;
    quint64 lookUpGeneration_ = 0;
    PlaceCompletion pendingLookUp_;
    std::vector<PlaceCompletion> locationWaiters_;
    QTimer locationTimer_;
    std::chrono::milliseconds locationTimeout_ = defaultLocationTimeout;
};

}  // namespace quill
