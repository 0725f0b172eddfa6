#pragma once
// PowerMonitor keeps one PowerContext current (battery, Low Power Mode, thermal level, screen
// lock, display sleep, screen saver, system sleep) and reports every real change through
// `onChange`, with a "power:" line in the event log. It reads battery, Low Power Mode, thermal
// level and lock at creation, then follows the session layer's events. Main thread only.

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "core/RenderPolicy.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/session/SessionMonitor.h"

namespace quill {

class PowerMonitor {
public:
    // Over the machine's own session (LinuxSessionMonitor) and `defaults` (which must outlive the
    // monitor).
    explicit PowerMonitor(const UserDefaults& defaults);
    // Over a given session layer and defaults (`defaults` must outlive the monitor).
    PowerMonitor(std::unique_ptr<SessionMonitor> session, const UserDefaults& defaults);
    ~PowerMonitor();
    PowerMonitor(const PowerMonitor&) = delete;
    PowerMonitor& operator=(const PowerMonitor&) = delete;

    const PowerContext& context() const { return context_; }

    // Called with the new context after every change; never during creation.
    std::function<void(const PowerContext&)> onChange;

    // True when the user-defaults Boolean "simulateBattery" is set, else the session's answer.
    bool readOnBattery();
    bool readScreenLocked();

    // Raw thermal states 0...3 as their levels; any other value counts as serious.
    static ThermalLevel thermalLevel(int raw);
    // The level's case name: "nominal", "fair", "serious" or "critical".
    static std::string_view thermalName(ThermalLevel level);
    // "power: <name> → battery <b>, lowPower <b>, thermal <level>, locked <b>, displaysAsleep <b>,
    // saver <b>, sleeping <b>".
    static std::string logLine(std::string_view name, const PowerContext& context);

private:
    void update(const SessionEvent& event);

    std::unique_ptr<SessionMonitor> session_;
    const UserDefaults& defaults_;
    PowerContext context_;
};

}  // namespace quill
