#pragma once
// The session layer: the machine's power, heat, lock, sleep, screen-saver and display-sleep facts
// and their changes, as the power monitor needs them.
//
// `SessionMonitor` is the interface (free of Qt). Implementations: `LinuxSessionMonitor`
// (platform/session/LinuxSessionMonitor.h: UPower, power-profiles-daemon, sysfs thermal zones,
// logind, the desktop screen saver, X11 DPMS) and `FakeSessionMonitor` (below, for tests).
//
// Every source is optional: a missing service reads as false (not on battery, no Low Power Mode,
// not locked) or nominal (thermal), and simply sends no events.

#include <functional>
#include <string>

namespace quill {

// Thermal levels as raw numbers: 0 nominal, 1 fair, 2 serious, 3 critical.
//
// The Linux layer derives them from the kernel's thermal zones (/sys/class/thermal/thermal_zone*):
// for each zone that has at least one trip point of type "passive", "hot" or "critical",
//   - critical (3): the zone's temperature is at or above its lowest "hot" or "critical" trip;
//   - serious (2):  at or above its lowest "passive" trip (the kernel is throttling);
//   - fair (1):     within 10 °C below the lowest of those trip points;
//   - nominal (0):  otherwise.
// The machine's level is the highest over all zones. Zones without such trip points (radios,
// batteries, sensors the kernel does not act on), unreadable zones and machines without thermal
// zones read as nominal.
inline constexpr int thermalNominal = 0;
inline constexpr int thermalFair = 1;
inline constexpr int thermalSerious = 2;
inline constexpr int thermalCritical = 3;

// What a session event says happened. Each event carries the name of the signal it came from, for
// the log.
enum class SessionChange {
    powerSource,            // the power source may have changed: re-read `onBattery`
    lowPowerMode,           // the power profile may have changed: re-read `lowPowerMode`
    thermal,                // the thermal level may have changed: re-read `thermalState`
    screenLocked,           // the session's screen was locked
    screenUnlocked,         // ... unlocked
    screensaverStarted,     // the desktop's screen saver became active
    screensaverStopped,     // ... inactive
    displaysSlept,          // the displays went to sleep (DPMS standby, suspend or off)
    displaysWoke,           // ... woke
    willSleep,              // the system is about to sleep
    didWake,                // the system woke from sleep
    sessionResignedActive,  // another session took the seat (user switch away)
    sessionBecameActive,    // this session has the seat again
};

struct SessionEvent {
    SessionChange change;
    std::string name;  // the source signal's name, e.g. "org.freedesktop.login1.Session.Lock"
};

class SessionMonitor {
public:
    virtual ~SessionMonitor() = default;

    // Current facts, read when asked.
    virtual bool onBattery() = 0;     // the machine runs on battery power
    virtual bool lowPowerMode() = 0;  // the active power profile is "power-saver"
    virtual int thermalState() = 0;   // 0..3, see above
    virtual bool screenLocked() = 0;  // the session's lock hint

    // Set by the owner; called on the main thread for every event.
    std::function<void(const SessionEvent&)> onEvent;
};

// A session whose facts the test sets and whose events the test sends.
class FakeSessionMonitor final : public SessionMonitor {
public:
    bool battery = false;
    bool lowPower = false;
    int thermal = thermalNominal;
    bool locked = false;
    int reads = 0;  // how many fact reads were made

    bool onBattery() override { return ++reads, battery; }
    bool lowPowerMode() override { return ++reads, lowPower; }
    int thermalState() override { return ++reads, thermal; }
    bool screenLocked() override { return ++reads, locked; }

    void send(SessionChange change, std::string name) {
        if (onEvent) onEvent(SessionEvent{change, std::move(name)});
    }
};

}  // namespace quill
