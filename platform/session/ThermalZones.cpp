/*
 * Reads each thermal zone folder's temperature and trip points, all in millidegrees Celsius, and
 * ranks a zone by where its temperature sits against its lowest positive "passive" trip and its
 * lowest positive "hot" or "critical" trip. `readThermalZones` gathers the zones, and
 * `thermalLevel` over a list takes the highest single-zone level. Files that cannot be read or
 * parsed are skipped rather than reported.
 */
#include "platform/session/ThermalZones.h"

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <limits>
#include <optional>

#include "platform/session/SessionMonitor.h"

namespace quill {

namespace {

namespace fs = std::filesystem;

// In millidegrees, the unit sysfs uses, so 10000 is 10 °C.
constexpr long fairMargin = 10000;  // 10 °C below the first trip that matters

// Gives the first line with trailing spaces and carriage returns cut off. It returns nullopt when
// the file cannot be opened or has no line at all.
std::optional<std::string> readLine(const fs::path& file) {
    std::ifstream in(file);
    std::string line;
    if (!in || !std::getline(in, line)) return std::nullopt;
    while (!line.empty() && (line.back() == '\n' || line.back() == ' ' || line.back() == '\r'))
        line.pop_back();
    return line;
}

// The whole line must be a decimal number: "45000" gives 45000, while "45000 C" or an empty line
// gives nullopt.
std::optional<long> readNumber(const fs::path& file) {
    const auto text = readLine(file);
    if (!text) return std::nullopt;
    long value = 0;
    const auto result = std::from_chars(text->data(), text->data() + text->size(), value);
    if (result.ec != std::errc() || result.ptr != text->data() + text->size()) return std::nullopt;
    return value;
}

}  // namespace

int thermalLevel(const ThermalZone& zone) {
    // Marks a missing kind of trip. A real temperature below the largest long never reaches it, so
    // a missing trip never decides a level.
    constexpr long none = std::numeric_limits<long>::max();
    long passive = none;
    long hot = none;  // lowest of "hot" and "critical"
    for (const ThermalTrip& trip : zone.trips) {
        // Trip points at or below zero are switched off (drivers report 0 or a negative number).
        if (trip.milliCelsius <= 0) continue;
        if (trip.type == "passive") passive = std::min(passive, trip.milliCelsius);
        if (trip.type == "hot" || trip.type == "critical") hot = std::min(hot, trip.milliCelsius);
    }
    // Example with passive 95000 and hot 105000: first is 95000, so 84000 is nominal, 85000 fair,
    // 96000 serious and 105000 critical. A zone with only "active" trips has first == none and
    // reads as nominal.
    const long first = std::min(passive, hot);
    if (first == none) return thermalNominal;
    if (zone.milliCelsius >= hot) return thermalCritical;
    if (zone.milliCelsius >= passive) return thermalSerious;
    if (zone.milliCelsius >= first - fairMargin) return thermalFair;
    return thermalNominal;
}

// An empty list gives nominal.
int thermalLevel(const std::vector<ThermalZone>& zones) {
    int level = thermalNominal;
    for (const ThermalZone& zone : zones) level = std::max(level, thermalLevel(zone));
    return level;
}

std::vector<ThermalZone> readThermalZones(const std::string& root) {
    std::vector<ThermalZone> zones;
    std::error_code ec;
    // With the error_code overload, a missing root or a failed step ends the loop and keeps the
    // zones read so far, instead of throwing.
    for (fs::directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
        const fs::path dir = it->path();
        // This is a prefix test, so other entries such as cooling devices are passed over.
        if (dir.filename().string().rfind("thermal_zone", 0) != 0) continue;
        const auto temp = readNumber(dir / "temp");
        if (!temp) continue;
        ThermalZone zone;
        zone.type = readLine(dir / "type").value_or("");
        zone.milliCelsius = *temp;
        // Trip points are read at indices 0, 1, 2, … until the first index without a type file. A
        // trip whose temperature does not parse is dropped, but later indices are still read.
        for (int i = 0;; ++i) {
            const std::string prefix = "trip_point_" + std::to_string(i) + "_";
            const auto type = readLine(dir / (prefix + "type"));
            if (!type) break;
            const auto trip = readNumber(dir / (prefix + "temp"));
            if (trip) zone.trips.push_back({*type, *trip});
        }
        zones.push_back(std::move(zone));
    }
    return zones;
}

}  // namespace quill
