#pragma once
// The MET Norway Locationforecast 2.0 exchange, without the network: the request address and
// User-Agent, reading a compact forecast answer into the weather for now, what the weather cache
// remembers about past requests, when the next request is due, and the HTTP date headers.
// Pure functions; nothing here keeps state between calls.

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "core/Date.h"
#include "core/Expected.h"
#include "core/Place.h"
#include "core/Weather.h"

namespace quill::METNorway {

// The host that answers requests (a setting; this is the public service).
inline constexpr std::string_view defaultHost = "api.met.no";
inline constexpr std::string_view endpointPath = "/weatherapi/locationforecast/2.0/compact";

// The oldest last success whose stored answer may still be shown at start, in seconds.
inline constexpr double staleAfter = 21600;

// What the weather cache remembers about its requests.
struct CacheState {
    std::optional<Place> place;               // place of the last successful answer
    std::optional<Date> lastAttempt;          // when the last request was started
    std::optional<Date> lastSuccess;          // when the last good answer arrived
    std::optional<Date> expires;              // the answer's Expires header, parsed
    std::optional<std::string> lastModified;  // its Last-Modified header, sent back as
                                              // If-Modified-Since

    // An object with the present fields only; dates in seconds since 2001-01-01.
    nlohmann::json toJson() const;
    // Absent or null members are none. A member of the wrong type fails; a date that is not a
    // finite number is none, and so is a Last-Modified text that is unsafe to send back in a
    // header (see isHeaderSafe).
    static Expected<CacheState, std::string> fromJson(const nlohmann::json& json);

    friend bool operator==(const CacheState&, const CacheState&) = default;
};

// Printable ASCII only, so that a stored text can go back into a request header unchanged.
bool isHeaderSafe(std::string_view text);

enum class ParseError {
    invalid,  // not a forecast document of the expected shape
    empty,    // a forecast document without time steps
};

// "https://<host>/weatherapi/locationforecast/2.0/compact".
std::string endpoint(std::string_view host = defaultHost);

// The endpoint with the query "lat=<latitude>&lon=<longitude>", each coordinate cut to four
// decimals with trailing zeros removed (59.9139, 10.75, 60, -74.0059). The name is not sent.
std::string url(const Place& place, std::string_view host = defaultHost);

// The query text of one coordinate.
std::string coordinateText(double value);

// "<app>/<version> (+<contactURL>)".
std::string userAgent(std::string_view app, std::string_view version, std::string_view contactURL);

// The weather for `now` from a compact forecast answer: the latest step that has begun (or the
// first step when all lie ahead), with the service's defaults for whatever it leaves out. Numbers
// that are not finite as 32-bit floats count as left out.
Expected<WeatherState, ParseError> parse(std::string_view data, Date now);

// An Expires or Last-Modified header: none in, none out; none for text that is not an HTTP date.
std::optional<Date> httpDate(const std::optional<std::string>& text);

namespace FetchPolicy {

// Least time between requests for the place of the last answer, in seconds.
inline constexpr double minInterval = 3600;
// Least time between requests otherwise (a new, moved or unknown place), in seconds.
inline constexpr double newPlaceInterval = 600;

// Whether a request should start now.
bool shouldFetch(Date now, const std::optional<Place>& place, const CacheState& cache);

// When a request will next be due (never before now); none without a place.
std::optional<Date> nextFetch(Date now, const std::optional<Place>& place, const CacheState& cache);

}  // namespace FetchPolicy

}  // namespace quill::METNorway
