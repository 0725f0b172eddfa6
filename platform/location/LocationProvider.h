#pragma once
// The computer's current position, asked for once. Implemented over GeoClue2; a fake stands in
// for tests.

#include <functional>

#include <QString>

#include "core/Expected.h"

namespace quill::location {

struct Coordinate {
    double latitude = 0;   // degrees north
    double longitude = 0;  // degrees east
};

struct LocationError {
    enum class Kind {
        denied,       // the user or the system refused access
        unavailable,  // no location service on this computer
        failed,       // anything else; the message says what
    };
    Kind kind = Kind::failed;
    QString message;  // a complete English sentence
};

using LocationResult = Expected<Coordinate, LocationError>;

class LocationProvider {
public:
    virtual ~LocationProvider() = default;
    // Starts one request; `done` runs once, later, on the main thread, unless cancel() comes
    // first. A new request while one runs replaces it (the earlier `done` is never called).
    virtual void request(std::function<void(LocationResult)> done) = 0;
    // Stops the running request, if any; its `done` is not called.
    virtual void cancel() = 0;
};

}  // namespace quill::location
