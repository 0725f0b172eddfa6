/*
 * Keeps one PowerContext in step with the session layer. The context is seeded from the session's
 * own answers at construction, then changed by each SessionEvent in update(). update() edits a
 * copy, touching only the fields the event concerns, and reports only when the copy differs. A
 * repeated or no-op event therefore logs nothing and does not call onChange.
 */
#include "QuillmereApp/PowerMonitor.h"

#include "platform/log/EventLog.h"
#include "platform/session/LinuxSessionMonitor.h"

namespace quill {

// Delegates to the main constructor with the machine's own Linux session monitor.
PowerMonitor::PowerMonitor(const UserDefaults& defaults)
    : PowerMonitor(std::make_unique<LinuxSessionMonitor>(), defaults) {}

PowerMonitor::PowerMonitor(std::unique_ptr<SessionMonitor> session, const UserDefaults& defaults)
    : session_(std::move(session)),
      defaults_(defaults),
      context_(false, false, ThermalLevel::nominal, false, false, false, false) {
    context_.onBattery = readOnBattery();
    context_.lowPowerMode = session_->lowPowerMode();
    context_.thermal = thermalLevel(session_->thermalState());
    context_.screenLocked = readScreenLocked();
    // Display sleep, the screen saver and system sleep start false and follow later events only.
    session_->onEvent = [this](const SessionEvent& event) { update(event); };
}

// Clears the hook so the session layer, destroyed after this body, holds no callback into the
// monitor.
PowerMonitor::~PowerMonitor() { session_->onEvent = nullptr; }

bool PowerMonitor::readOnBattery() {
    // When "simulateBattery" is set, the session is not asked at all.
    return defaults_.boolValue("simulateBattery") || session_->onBattery();
}

bool PowerMonitor::readScreenLocked() { return session_->screenLocked(); }

ThermalLevel PowerMonitor::thermalLevel(int raw) {
    // Raw values with no level, such as 7, count as serious.
    return thermalLevelFromRawValue(raw).value_or(ThermalLevel::serious);
}

std::string_view PowerMonitor::thermalName(ThermalLevel level) {
    switch (level) {
        case ThermalLevel::nominal: return "nominal";
        case ThermalLevel::fair: return "fair";
        case ThermalLevel::serious: return "serious";
        case ThermalLevel::critical: return "critical";
    }
    // Reached only for a value outside the enum, which then reads as "serious".
    return "serious";
}

std::string PowerMonitor::logLine(std::string_view name, const PowerContext& c) {
    const auto b = [](bool v) { return v ? "true" : "false"; };
    std::string line = "power: ";
    line += name;
    line += " \u2192 battery ";
    line += b(c.onBattery);
    line += ", lowPower ";
    line += b(c.lowPowerMode);
    line += ", thermal ";
    line += thermalName(c.thermal);
    line += ", locked ";
    line += b(c.screenLocked);
    line += ", displaysAsleep ";
    line += b(c.displaysAsleep);
    line += ", saver ";
    line += b(c.screensaverRunning);
    line += ", sleeping ";
    line += b(c.systemSleeping);
    return line;
}

void PowerMonitor::update(const SessionEvent& event) {
    PowerContext next = context_;
    switch (event.change) {
        // Source, Low Power Mode and thermal events re-read the session rather than carrying a
        // value. Lock, saver, display and sleep events set the flag directly.
        case SessionChange::powerSource: next.onBattery = readOnBattery(); break;
        case SessionChange::lowPowerMode: next.lowPowerMode = session_->lowPowerMode(); break;
        case SessionChange::thermal: next.thermal = thermalLevel(session_->thermalState()); break;
        case SessionChange::screenLocked: next.screenLocked = true; break;
        case SessionChange::screenUnlocked: next.screenLocked = false; break;
        case SessionChange::screensaverStarted: next.screensaverRunning = true; break;
        case SessionChange::screensaverStopped: next.screensaverRunning = false; break;
        case SessionChange::displaysSlept: next.displaysAsleep = true; break;
        case SessionChange::displaysWoke: next.displaysAsleep = false; break;
        case SessionChange::willSleep: next.systemSleeping = true; break;
        case SessionChange::didWake:
            // One change for the whole wake: at most one log line and one callback.
            next.systemSleeping = false;
            // After a wake, battery and lock are read afresh, since both may differ from before
            // the sleep. Low Power Mode and thermal keep their last values.
            next.onBattery = readOnBattery();
            next.screenLocked = readScreenLocked();
            break;
        // Losing the active session counts as locked. Regaining it asks the session whether the
        // lock is still on.
        case SessionChange::sessionResignedActive: next.screenLocked = true; break;
        case SessionChange::sessionBecameActive: next.screenLocked = readScreenLocked(); break;
    }
    if (next == context_) return;
    // The line shows the new context. context_ is assigned before onChange, so a callback reading
    // context() sees the same values.
    logEvent(logLine(event.name, next));
    context_ = next;
    if (onChange) onChange(context_);
}

}  // namespace quill
