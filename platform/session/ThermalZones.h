#pragma once
// Reading the kernel's thermal zones and turning them into the four thermal levels (the mapping is
// described in platform/session/SessionMonitor.h). Free of Qt.

#include <string>
#include <vector>

namespace quill {

struct ThermalTrip {
    std::string type;  // "passive", "hot", "critical", "active", ...
    long milliCelsius = 0;
};

struct ThermalZone {
    std::string type;       // the zone's own name, e.g. "x86_pkg_temp", "acpitz"
    long milliCelsius = 0;  // current temperature
    std::vector<ThermalTrip> trips;
};

// The level (0..3) of one zone, and of a machine (the highest of its zones; 0 when none).
int thermalLevel(const ThermalZone& zone);
int thermalLevel(const std::vector<ThermalZone>& zones);

// Reads every "thermal_zone*" folder under `root` (normally /sys/class/thermal). Zones whose
// temperature cannot be read are left out.
std::vector<ThermalZone> readThermalZones(const std::string& root = "/sys/class/thermal");

}  // namespace quill
