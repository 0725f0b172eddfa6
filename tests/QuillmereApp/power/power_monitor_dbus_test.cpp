// The power monitor over the Linux session layer, against mocked logind, UPower,
// power-profiles-daemon and screen saver services on a private bus.
#include "QuillmereApp/PowerMonitor.h"

#include <QCoreApplication>

#include <cstdlib>

#include <gtest/gtest.h>

#include "platform/log/EventLog.h"
#include "platform/session/LinuxSessionMonitor.h"
#include "tests/platform/session/MockBus.h"

using namespace quill;
using quill::testing::MockBus;
using quill::testing::pump;
using quill::testing::waitUntil;

namespace {

// Bus names and paths shared by SetUp and the tests; sessionPath is the session SetUp adds and
// start() watches.
const QString loginService = "org.freedesktop.login1";
const QString sessionPath = "/org/freedesktop/login1/session/c1";
const QString sessionInterface = "org.freedesktop.login1.Session";
const QString upowerService = "org.freedesktop.UPower";
const QString screenSaverService = "org.freedesktop.ScreenSaver";

class PowerMonitorOverDBus : public ::testing::Test {
protected:
    void SetUp() override {
        // Skips rather than fails where a private bus with mock services cannot be started.
        const QString why = MockBus::unavailableReason();
        if (!why.isEmpty()) GTEST_SKIP() << why.toStdString();
        bus = std::make_unique<MockBus>();
        ASSERT_TRUE(bus->ok());
        // UPower starts on mains power, which start() reads as battery false.
        ASSERT_TRUE(bus->startTemplate(upowerService, "upower", R"({"OnBattery": false})"));
        ASSERT_TRUE(bus->startTemplate("net.hadess.PowerProfiles", "power_profiles_daemon"));
        ASSERT_TRUE(bus->startTemplate(loginService, "logind"));
        // The screen saver is started as a bare mock at its usual path and interface rather than
        // from a template.
        ASSERT_TRUE(bus->startMock(
            screenSaverService,
            {"--session", screenSaverService, "/org/freedesktop/ScreenSaver", screenSaverService}));
        // Registers session c1 on seat0 with the logind mock, the session whose path start() hands
        // the monitor.
        ASSERT_TRUE(bus->call(loginService, "/org/freedesktop/login1", "org.freedesktop.DBus.Mock",
                              "AddSession", {"c1", "seat0", 1000u, "kelda", true}));
    }

    // Called by each test rather than SetUp so a test can set defaults or capture the log first;
    // display watching and thermal polling are off and the thermal folder does not exist, so
    // thermal stays nominal.
    void start() {
        LinuxSessionOptions options;
        options.useDisplay = false;
        options.thermalPollMs = 0;
        options.thermalRoot = "/nonexistent";
        options.logindSessionPath = sessionPath;
        // The mock bus's one connection is passed for both bus arguments.
        monitor = std::make_unique<PowerMonitor>(
            std::make_unique<LinuxSessionMonitor>(bus->connection(), bus->connection(), options),
            defaults);
        monitor->onChange = [this](const PowerContext& c) { changes.push_back(c); };
    }

    // Waits for the `n`th change, then a little longer to see that no other follows.
    bool settle(std::size_t n) {
        const bool reached = waitUntil([&] { return changes.size() >= n; });
        pump(50);
        // Fails when fewer than n changes came, and also when an extra one arrived during the 50
        // ms pump.
        return reached && changes.size() == n;
    }

    std::unique_ptr<MockBus> bus;
    // Defaults read by the monitor, where simulateBattery forces battery on.
    MemoryDefaults defaults;
    std::unique_ptr<PowerMonitor> monitor;
    std::vector<PowerContext> changes;
};

}  // namespace

// Each logind Lock or Unlock call yields exactly one change and one log line naming interface and
// signal, followed by the full context.
TEST_F(PowerMonitorOverDBus, LockAndUnlockGiveTwoLinesAndTwoCallbacks) {
    EventLogCapture log;
    start();
    EXPECT_EQ(monitor->context(),
              PowerContext(false, false, ThermalLevel::nominal, false, false, false, false));

    ASSERT_TRUE(bus->call(loginService, sessionPath, sessionInterface, "Lock"));
    ASSERT_TRUE(settle(1));
    EXPECT_TRUE(changes[0].screenLocked);
    ASSERT_TRUE(bus->call(loginService, sessionPath, sessionInterface, "Unlock"));
    ASSERT_TRUE(settle(2));
    EXPECT_FALSE(changes[1].screenLocked);
    EXPECT_EQ(
        log.messagesStartingWith("power:"),
        (std::vector<std::string>{
            "power: org.freedesktop.login1.Session.Lock \u2192 battery false, lowPower false, "
            "thermal nominal, locked true, displaysAsleep false, saver false, sleeping false",
            "power: org.freedesktop.login1.Session.Unlock \u2192 battery false, lowPower false, "
            "thermal nominal, locked false, displaysAsleep false, saver false, sleeping false"}));
}

TEST_F(PowerMonitorOverDBus, SignalsThatChangeNothingAreSilent) {
    EventLogCapture log;
    start();
    // The same power source announced again, and a screen saver stopping that never ran.
    ASSERT_TRUE(bus->setProperty(upowerService, "/org/freedesktop/UPower", upowerService,
                                 "OnBattery", false));
    ASSERT_TRUE(bus->emitSignal(screenSaverService, "/org/freedesktop/ScreenSaver",
                                screenSaverService, "ActiveChanged", "b", {false}));
    // Then a real change, so that the test knows the earlier signals were delivered.
    ASSERT_TRUE(bus->setProperty("net.hadess.PowerProfiles", "/net/hadess/PowerProfiles",
                                 "net.hadess.PowerProfiles", "ActiveProfile", "power-saver"));
    ASSERT_TRUE(settle(1));
    EXPECT_TRUE(changes[0].lowPowerMode);
    // Only the power-saver change logged; the repeated OnBattery false and the stop of a saver
    // that never ran gave neither a change nor a line.
    EXPECT_EQ(log.messagesStartingWith("power:").size(), 1u);
}

TEST_F(PowerMonitorOverDBus, WakeClearsSleepAndReReadsBatteryAndLockInOneChange) {
    EventLogCapture log;
    start();
    const QString manager = "org.freedesktop.login1.Manager";
    // PrepareForSleep true marks the system sleeping.
    ASSERT_TRUE(bus->emitSignal(loginService, "/org/freedesktop/login1", manager, "PrepareForSleep",
                                "b", {true}));
    ASSERT_TRUE(settle(1));
    EXPECT_TRUE(changes[0].systemSleeping);

    // While asleep the battery answer changes without any signal (the developer switch here);
    // the wake re-reads it and reports it together with the end of sleep.
    defaults.setBool("simulateBattery", true);
    ASSERT_TRUE(bus->emitSignal(loginService, "/org/freedesktop/login1", manager, "PrepareForSleep",
                                "b", {false}));
    ASSERT_TRUE(settle(2));
    // One change carries both the cleared sleep and the battery read again through the
    // simulateBattery default.
    EXPECT_EQ(changes[1],
              PowerContext(true, false, ThermalLevel::nominal, false, false, false, false));
    EXPECT_EQ(log.messagesStartingWith("power:").back(),
              "power: org.freedesktop.login1.Manager.PrepareForSleep \u2192 battery true, lowPower "
              "false, "
              "thermal nominal, locked false, displaysAsleep false, saver false, sleeping false");
}

TEST_F(PowerMonitorOverDBus, SimulatedBatteryWinsOverThePowerSource) {
    defaults.setBool("simulateBattery", true);
    start();
    // simulateBattery set before start() wins over UPower's false at creation.
    EXPECT_TRUE(monitor->context().onBattery);
    // Announcing OnBattery false again must not move onBattery, so the only change settle sees is
    // the lock hint.
    ASSERT_TRUE(bus->setProperty(upowerService, "/org/freedesktop/UPower", upowerService,
                                 "OnBattery", false));
    ASSERT_TRUE(bus->call(loginService, sessionPath, sessionInterface, "SetLockedHint", {true}));
    ASSERT_TRUE(settle(1));  // only the lock changed
    EXPECT_TRUE(changes[0].onBattery);
    EXPECT_TRUE(changes[0].screenLocked);
}

int main(int argc, char** argv) {
    // Made before any test runs, so the bus connections and the event pumping in the waits have an
    // application object.
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
