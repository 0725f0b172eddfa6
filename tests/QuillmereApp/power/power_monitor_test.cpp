/*
 * Drives PowerMonitor through a fake session monitor and in-memory defaults, checking what it
 * reads at creation, how raw thermal numbers map to levels, and which session changes alter its
 * context. Harness lets a test preset the fake's readings, hands the fake to the monitor while
 * keeping a raw pointer, and records each context passed to onChange. The step table sets what the
 * fake will read next, sends a named change, and expects either nothing at all or exactly one log
 * line and one callback matching the monitor's context. A simulateBattery default overrides the
 * fake's battery at creation and on each re-read.
 */
#include "QuillmereApp/PowerMonitor.h"

#include <gtest/gtest.h>

#include "platform/log/EventLog.h"

using namespace quill;

namespace {

struct Harness {
    MemoryDefaults defaults;
    // Points at the fake after ownership moves to monitor, so it stays valid as long as the
    // monitor lives.
    FakeSessionMonitor* session = nullptr;
    std::unique_ptr<PowerMonitor> monitor;
    std::vector<PowerContext> changes;

    explicit Harness(const std::function<void(FakeSessionMonitor&)>& setup = {}) {
        auto fake = std::make_unique<FakeSessionMonitor>();
        // Runs before the monitor exists, so these values are what creation reads.
        if (setup) setup(*fake);
        session = fake.get();
        monitor = std::make_unique<PowerMonitor>(std::move(fake), defaults);
        // Connected only after construction, which is why creation itself never shows up in
        // changes.
        monitor->onChange = [this](const PowerContext& c) { changes.push_back(c); };
    }
};

}  // namespace

// Battery, low power, thermal and lock are read at creation; displays asleep, saver and sleeping
// start false. Raw thermal 2 maps to serious.
TEST(PowerMonitor, CreationReadsFourFactsAndStartsTheRestFalse) {
    Harness h([](FakeSessionMonitor& s) {
        s.battery = true;
        s.lowPower = true;
        s.thermal = 2;
        s.locked = true;
    });
    EXPECT_EQ(h.monitor->context(),
              PowerContext(true, true, ThermalLevel::serious, true, false, false, false));
    EXPECT_TRUE(h.changes.empty());
}

TEST(PowerMonitor, ThermalStatesOutsideTheKnownFourCountAsSerious) {
    // 0 to 3 map in order to nominal, fair, serious and critical; the out-of-range 4 and -1 both
    // give serious.
    const std::pair<int, ThermalLevel> cases[] = {
        {0, ThermalLevel::nominal},  {1, ThermalLevel::fair},    {2, ThermalLevel::serious},
        {3, ThermalLevel::critical}, {4, ThermalLevel::serious}, {-1, ThermalLevel::serious}};
    for (const auto& [raw, level] : cases) EXPECT_EQ(PowerMonitor::thermalLevel(raw), level) << raw;
}

TEST(PowerMonitor, AppliesEachChangeAndLogsOnlyRealOnes) {
    EventLogCapture log;
    Harness h;
    FakeSessionMonitor& s = *h.session;
    // The tail several lines share: displays awake, no saver, not sleeping.
    const std::string rest = ", displaysAsleep false, saver false, sleeping false";
    struct Step {
        std::function<void()> before;  // what the session reads from now on
        SessionChange change;
        const char* name;
        std::string line;  // empty: nothing changes, nothing is logged
    };
    // Order matters, as each step starts from the context earlier steps left. The last four show
    // that resigning active locks without reading the fake, so with locked set false it stays
    // locked and silent, while becoming active re-reads it: still true gives silence, false gives
    // an unlock line.
    const Step steps[] = {
        {[&] { s.battery = true; }, SessionChange::powerSource, "QuillmerePowerSourceChanged",
         "power: QuillmerePowerSourceChanged \u2192 battery true, lowPower false, thermal nominal, "
         "locked false" +
             rest},
        {{}, SessionChange::powerSource, "QuillmerePowerSourceChanged", ""},  // same source again
        {[&] { s.lowPower = true; }, SessionChange::lowPowerMode, "ppd",
         "power: ppd \u2192 battery true, lowPower true, thermal nominal, locked false" + rest},
        {[&] { s.thermal = 9; }, SessionChange::thermal, "ThermalZones",
         "power: ThermalZones \u2192 battery true, lowPower true, thermal serious, locked false" +
             rest},
        {[&] { s.thermal = 3; }, SessionChange::thermal, "ThermalZones",
         "power: ThermalZones \u2192 battery true, lowPower true, thermal critical, locked false" +
             rest},
        {{}, SessionChange::screensaverStopped, "saver", ""},  // none was running
        {{},
         SessionChange::screenLocked,
         "lock",
         "power: lock \u2192 battery true, lowPower true, thermal critical, locked true" + rest},
        {{},
         SessionChange::screenUnlocked,
         "unlock",
         "power: unlock \u2192 battery true, lowPower true, thermal critical, locked false" + rest},
        {{},
         SessionChange::screensaverStarted,
         "saver",
         "power: saver \u2192 battery true, lowPower true, thermal critical, locked false, "
         "displaysAsleep false, saver true, sleeping false"},
        {{},
         SessionChange::displaysSlept,
         "dpms",
         "power: dpms \u2192 battery true, lowPower true, thermal critical, locked false, "
         "displaysAsleep true, saver true, sleeping false"},
        {{},
         SessionChange::displaysWoke,
         "dpms",
         "power: dpms \u2192 battery true, lowPower true, thermal critical, locked false, "
         "displaysAsleep false, saver true, sleeping false"},
        {{},
         SessionChange::screensaverStopped,
         "saver",
         "power: saver \u2192 battery true, lowPower true, thermal critical, locked false" + rest},
        {{},
         SessionChange::willSleep,
         "sleep",
         "power: sleep \u2192 battery true, lowPower true, thermal critical, locked false, "
         "displaysAsleep false, saver false, sleeping true"},
        // Waking clears sleep and re-reads battery and lock in one change: one line, one call.
        {[&] {
             // Battery and lock both change before a single didWake, and the expected line shows
             // both new values.
             s.battery = false;
             s.locked = true;
         },
         SessionChange::didWake, "wake",
         "power: wake \u2192 battery false, lowPower true, thermal critical, locked true" + rest},
        {{},
         SessionChange::screenUnlocked,
         "unlock",
         "power: unlock \u2192 battery false, lowPower true, thermal critical, locked false" +
             rest},
        // Switching users away locks; coming back re-reads the lock (a lock screen stays locked).
        {[&] { s.locked = true; }, SessionChange::sessionResignedActive, "away",
         "power: away \u2192 battery false, lowPower true, thermal critical, locked true" + rest},
        {{}, SessionChange::sessionBecameActive, "back", ""},
        {[&] { s.locked = false; }, SessionChange::sessionResignedActive, "away", ""},
        {{},
         SessionChange::sessionBecameActive,
         "back",
         "power: back \u2192 battery false, lowPower true, thermal critical, locked false" + rest},
    };
    for (const Step& step : steps) {
        // Cleared each step so only the lines from this step's change are compared.
        log.clear();
        const std::size_t before = h.changes.size();
        if (step.before) step.before();
        s.send(step.change, step.name);
        if (step.line.empty()) {
            EXPECT_TRUE(log.messages().empty()) << step.name;
            EXPECT_EQ(h.changes.size(), before) << step.name;
        } else {
            EXPECT_EQ(log.messages(), std::vector<std::string>{step.line}) << step.name;
            ASSERT_EQ(h.changes.size(), before + 1) << step.name;
            // The context handed to onChange must be the one the monitor now reports.
            EXPECT_EQ(h.changes.back(), h.monitor->context()) << step.name;
        }
    }
}

TEST(PowerMonitor, SimulatedBatteryHoldsAtCreationAndEveryReRead) {
    MemoryDefaults defaults;
    defaults.setBool("simulateBattery", true);
    auto fake = std::make_unique<FakeSessionMonitor>();
    FakeSessionMonitor& s = *fake;
    PowerMonitor monitor(std::move(fake), defaults);
    int calls = 0;
    monitor.onChange = [&](const PowerContext&) { ++calls; };
    EXPECT_TRUE(monitor.context().onBattery);
    // Whatever the fake reads, the simulation keeps onBattery true, so this re-read changes
    // nothing and calls no one.
    s.send(SessionChange::powerSource, "QuillmerePowerSourceChanged");
    s.send(SessionChange::willSleep, "sleep");
    s.send(SessionChange::didWake, "wake");
    EXPECT_TRUE(monitor.context().onBattery);
    EXPECT_EQ(calls, 2);  // sleep and wake only

    // The string NO turns the simulation off at the next re-read, which then takes the fake's
    // battery, never set true in this test.
    defaults.setString("simulateBattery", "NO");
    s.send(SessionChange::powerSource, "QuillmerePowerSourceChanged");
    EXPECT_FALSE(monitor.context().onBattery);
}
