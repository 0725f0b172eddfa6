/*
 * Checks how a zone's temperature maps to a level against its trip points, and how zones are read
 * from a directory laid out like the kernel's thermal tree. The second test builds that tree in a
 * fresh temporary directory, so neither test needs real sensors.
 */
#include "platform/session/SessionMonitor.h"
#include "platform/session/ThermalZones.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

namespace fs = std::filesystem;
using namespace quill;

TEST(ThermalLevel, ZoneTemperatureAgainstItsTripPoints) {
    const std::vector<ThermalTrip> laptop{
        {"active", 50000}, {"passive", 90000}, {"hot", 98000}, {"critical", 105000}};
    struct Case {
        long temp;
        std::vector<ThermalTrip> trips;
        int expected;
    };
    // Temperatures are in millidegrees Celsius, so 80000 is 80 °C. With a passive trip at 90000,
    // fair starts 10000 below it and serious starts at the trip itself. The hot trip at 98000
    // already counts as critical.
    const Case cases[] = {
        {45000, laptop, thermalNominal},  // an active (fan) trip alone means nothing
        {79999, laptop, thermalNominal},
        {80000, laptop, thermalFair},  // 10 °C below the passive trip
        {90000, laptop, thermalSerious},
        {98000, laptop, thermalCritical},
        {120000, laptop, thermalCritical},
        {95000, {{"critical", 100000}}, thermalFair},  // no passive trip: fair, then critical
        {99999, {{"critical", 100000}}, thermalFair},
        {100000, {{"critical", 100000}}, thermalCritical},
        {100000, {{"active", 40000}}, thermalNominal},  // no trip the kernel acts on
        {100000, {}, thermalNominal},
        {100000, {{"passive", 0}, {"critical", -273200}}, thermalNominal},  // switched-off trips
    };
    for (const Case& c : cases)
        EXPECT_EQ(thermalLevel(ThermalZone{"zone", c.temp, c.trips}), c.expected) << c.temp;

    EXPECT_EQ(thermalLevel(std::vector<ThermalZone>{}), thermalNominal);
    // With no zones there is nothing to warn about. Over several zones, b's 91000 is past the
    // 90000 passive trip and decides serious, even though a alone would give fair and c nominal.
    EXPECT_EQ(thermalLevel(std::vector<ThermalZone>{
                  {"a", 85000, laptop}, {"b", 91000, laptop}, {"c", 20000, laptop}}),
              thermalSerious);  // the hottest zone counts
}

TEST(ThermalZones, ReadsTheSysfsTreeAndSkipsWhatCannotBeRead) {
    std::string pattern = (fs::temp_directory_path() / "quill-thermal-XXXXXX").string();
    // mkdtemp fills in the XXXXXX in place and creates the directory, which is why the pattern is
    // a mutable string.
    const fs::path root = ::mkdtemp(pattern.data());
    // The parent directory is made first, since std::ofstream creates only the file.
    const auto put = [&](const std::string& file, const std::string& text) {
        fs::create_directories((root / file).parent_path());
        std::ofstream(root / file) << text;
    };
    put("thermal_zone0/type", "x86_pkg_temp\n");
    put("thermal_zone0/temp", "91000\n");
    put("thermal_zone0/trip_point_0_type", "passive\n");
    put("thermal_zone0/trip_point_0_temp", "90000\n");
    put("thermal_zone0/trip_point_1_type", "critical\n");
    put("thermal_zone0/trip_point_1_temp", "100000\n");
    put("thermal_zone1/type", "iwlwifi_1\n");
    put("thermal_zone1/temp", "garbage\n");      // unreadable: left out
    put("cooling_device0/type", "Processor\n");  // not a zone

    // Only zone0 survives: zone1's temperature does not parse, and cooling_device0 is no thermal
    // zone.
    const auto zones = readThermalZones(root.string());
    ASSERT_EQ(zones.size(), 1u);
    EXPECT_EQ(zones[0].type, "x86_pkg_temp");
    EXPECT_EQ(zones[0].milliCelsius, 91000);
    ASSERT_EQ(zones[0].trips.size(), 2u);
    EXPECT_EQ(zones[0].trips[1].type, "critical");
    // 91000 is past zone0's 90000 passive trip and short of its 100000 critical one, hence
    // serious.
    EXPECT_EQ(thermalLevel(zones), thermalSerious);

    // A root that does not exist yields no zones rather than an error.
    EXPECT_TRUE(readThermalZones((root / "missing").string()).empty());
    fs::remove_all(root);
}
