// Forecast answers and their date headers from the network: any bytes give a weather state with
// its fields in range or a parse error, never a crash; a date text that reads writes back the same
// instant.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/DateFormats.h"
#include "core/METNorway.h"

namespace {

void check(bool condition) {
    if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view bytes(reinterpret_cast<const char*>(data), size);

    // Before, inside or after the time range of the seed answers, chosen by the last byte.
    constexpr double moments[] = {0.0, 1595246400.0, 1770500000.0, 4e9};
    double now = moments[size == 0 ? 0 : data[size - 1] % 4];
    if (auto state = quill::METNorway::parse(bytes, quill::Date{now})) {
        for (float unit : {state->precipitation, state->cloudCover, state->fog}) {
            check(unit >= 0.0f && unit <= 1.0f);
        }
        check(std::isfinite(state->windSpeed) && std::isfinite(state->windFrom) &&
              std::isfinite(state->temperature));
        check(state->precipitation == 0.0f || quill::isPrecipitation(state->condition));
        check(!state->summary().empty());
    }

    if (size > 64) return 0;
    if (auto date = quill::parseHTTPDate(bytes)) {
        auto text = quill::formatHTTPDate(*date);
        check(text.has_value() && quill::parseHTTPDate(*text) == date);
    }
    if (auto date = quill::parseISO8601(bytes)) {
        auto text = quill::formatISO8601(*date);
        check(!text || quill::parseISO8601(*text) == date);
    }
    return 0;
}
