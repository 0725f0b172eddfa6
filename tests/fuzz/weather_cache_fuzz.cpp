// The cache-state record read back from the weather cache file: any bytes give a state or a clear
// failure; a state written out and read again is the same state, and never carries a
// Last-Modified text that could not go back into a request header.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string_view>

#include "core/Json.h"
#include "core/METNorway.h"

namespace {

using quill::Date;
using quill::METNorway::CacheState;

void check(bool condition) {
    if (!condition) std::abort();
}

// Dates go through seconds since 2001 and back, which may move a far-off instant by a rounding.
bool close(const std::optional<Date>& a, const std::optional<Date>& b) {
    if (a.has_value() != b.has_value()) return false;
    if (!a) return true;
    double tolerance = 1e-9 * std::max(1.0, std::fabs(a->unixSeconds));
    return std::fabs(a->unixSeconds - b->unixSeconds) <= tolerance;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto json = quill::parseJson(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!json) return 0;
    auto state = CacheState::fromJson(*json);
    if (!state) return 0;
    check(!state->lastModified || quill::METNorway::isHeaderSafe(*state->lastModified));

    auto written = quill::parseJson(state->toJson().dump());
    check(written.has_value());
    auto again = CacheState::fromJson(*written);
    check(again.has_value());
    check(again->place == state->place && again->lastModified == state->lastModified);
    check(close(again->lastAttempt, state->lastAttempt) &&
          close(again->lastSuccess, state->lastSuccess) && close(again->expires, state->expires));

    // The policy takes whatever the file held.
    Date now{1595246400.0};
    (void)quill::METNorway::FetchPolicy::shouldFetch(now, state->place, *state);
    auto next = quill::METNorway::FetchPolicy::nextFetch(now, state->place, *state);
    check(!next || !(*next < now));
    return 0;
}
