/*
 * Tests LinuxSessionMonitor against a private mock D-Bus bus that serves as both its system and
 * its session bus. The tests cover four things. Missing services read as defaults without waiting,
 * and property changes and signals from the UPower, power-profiles, logind and screensaver mocks
 * each become exactly one SessionEvent. Signals from a client that does not own the service name
 * are dropped, and a service that starts late and changes in polled thermal files are followed.
 * Each test gets a fresh bus from the fixture, while Received gathers events as waitUntil and pump
 * run the Qt event loop.
 */
#include "platform/session/LinuxSessionMonitor.h"

#include <QCoreApplication>
#include <QDBusMessage>
#include <QElapsedTimer>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

#include <gtest/gtest.h>

#include "tests/platform/session/MockBus.h"

namespace fs = std::filesystem;
using namespace quill;
using quill::testing::MockBus;
using quill::testing::pump;
using quill::testing::waitUntil;

namespace {

// This is the object path of session c1 in the logind mock. Tests set XDG_SESSION_ID to c1 or pass
// this path in the options.
const QString sessionObjectPath = QStringLiteral("/org/freedesktop/login1/session/c1");

// attach replaces onEvent, so events arrive only while waitUntil or pump runs the event loop.
// waitFor gives up after waitUntil's 30-second default.
struct Received {
    std::vector<SessionEvent> events;
    void attach(SessionMonitor& m) {
        m.onEvent = [this](const SessionEvent& e) { events.push_back(e); };
    }
    bool waitFor(std::size_t n) {
        return waitUntil([&] { return events.size() >= n; });
    }
};

// The defaults are no display, a zero thermal poll interval and a thermal folder that does not
// exist. Tests that need display or thermal changes override these fields.
LinuxSessionOptions quietOptions() {
    LinuxSessionOptions o;
    o.useDisplay = false;  // no X11 here: display sleep is not followed
    o.thermalPollMs = 0;
    o.thermalRoot = "/nonexistent";
    return o;
}

// The test is skipped with the reason when dbus-daemon or python3-dbusmock is missing. Resetting
// bus after each test kills the mocks that test started.
class LinuxSession : public ::testing::Test {
protected:
    void SetUp() override {
        const QString why = MockBus::unavailableReason();
        if (!why.isEmpty()) GTEST_SKIP() << why.toStdString();
        bus = std::make_unique<MockBus>();
        ASSERT_TRUE(bus->ok()) << "private bus did not start";
    }
    std::unique_ptr<MockBus> bus;
};

}  // namespace

// Only the bus daemon runs here, so every read must fall back to a default. DISPLAY names a
// display that does not exist.
TEST_F(LinuxSession, MissingServicesReadAsFalseOrNominal) {
    ::setenv("XDG_SESSION_ID", "c1", 1);
    ::setenv("DISPLAY", ":9999", 1);  // a display that is not there reads as awake
    LinuxSessionOptions options = quietOptions();
    options.useDisplay = true;
    QElapsedTimer clock;
    clock.start();
    LinuxSessionMonitor m(bus->connection(), bus->connection(), options);
    EXPECT_FALSE(m.onBattery());
    EXPECT_FALSE(m.lowPowerMode());
    EXPECT_EQ(m.thermalState(), thermalNominal);
    EXPECT_FALSE(m.screenLocked());
    EXPECT_TRUE(m.logindSessionPath().isEmpty());
    EXPECT_FALSE(m.followsDisplaySleep());
    EXPECT_LT(clock.elapsed(), 2000);  // no read waits for a service that is not there
}

TEST_F(LinuxSession, ReadsFactsAndTurnsSignalsIntoEvents) {
    // The template's JSON parameters set the mock's starting properties: on battery, and the
    // power-saver profile that reads as low-power mode.
    ASSERT_TRUE(bus->startTemplate("org.freedesktop.UPower", "upower", R"({"OnBattery": true})"));
    ASSERT_TRUE(bus->startTemplate("net.hadess.PowerProfiles", "power_profiles_daemon",
                                   R"({"ActiveProfile": "power-saver"})"));
    ASSERT_TRUE(bus->startTemplate("org.freedesktop.login1", "logind"));
    ASSERT_TRUE(bus->startMock("org.freedesktop.ScreenSaver",
                               {"--session", "org.freedesktop.ScreenSaver",
                                "/org/freedesktop/ScreenSaver", "org.freedesktop.ScreenSaver"}));
    // AddSession creates the object at sessionObjectPath in the logind mock.
    ASSERT_TRUE(bus->call("org.freedesktop.login1", "/org/freedesktop/login1",
                          "org.freedesktop.DBus.Mock", "AddSession",
                          {"c1", "seat0", 1000u, "kelda", true}));

    ::setenv("XDG_SESSION_ID", "c1", 1);
    LinuxSessionMonitor m(bus->connection(), bus->connection(), quietOptions());
    Received got;
    got.attach(m);
    EXPECT_EQ(m.logindSessionPath(), sessionObjectPath);
    EXPECT_TRUE(m.onBattery());
    EXPECT_TRUE(m.lowPowerMode());
    EXPECT_FALSE(m.screenLocked());

    // act makes one change on the bus and reports whether the call succeeded. change and name
    // describe the single event it must produce.
    struct Step {
        std::function<bool()> act;
        SessionChange change;
        const char* name;
    };
    const QString upower = "org.freedesktop.UPower", ppd = "net.hadess.PowerProfiles",
                  login = "org.freedesktop.login1", manager = "org.freedesktop.login1.Manager",
                  session = "org.freedesktop.login1.Session", saver = "org.freedesktop.ScreenSaver";
    // Order matters: the lock is set twice, by Lock and then by the lock hint, before Unlock.
    // Active goes false before true, and each signal goes true before false.
    const Step steps[] = {
        {[&] {
             return bus->setProperty(upower, "/org/freedesktop/UPower", upower, "OnBattery", false);
         },
         SessionChange::powerSource, "QuillmerePowerSourceChanged"},
        {[&] {
             return bus->setProperty(ppd, "/net/hadess/PowerProfiles", ppd, "ActiveProfile",
                                     "balanced");
         },
         SessionChange::lowPowerMode, "net.hadess.PowerProfiles.ActiveProfile"},
        {[&] { return bus->call(login, sessionObjectPath, session, "Lock"); },
         SessionChange::screenLocked, "org.freedesktop.login1.Session.Lock"},
        {[&] { return bus->call(login, sessionObjectPath, session, "SetLockedHint", {true}); },
         SessionChange::screenLocked, "org.freedesktop.login1.Session.LockedHint"},
        {[&] { return bus->call(login, sessionObjectPath, session, "Unlock"); },
         SessionChange::screenUnlocked, "org.freedesktop.login1.Session.Unlock"},
        {[&] {
             return bus->emitSignal(login, "/org/freedesktop/login1", manager, "PrepareForSleep",
                                    "b", {true});
         },
         SessionChange::willSleep, "org.freedesktop.login1.Manager.PrepareForSleep"},
        {[&] {
             return bus->emitSignal(login, "/org/freedesktop/login1", manager, "PrepareForSleep",
                                    "b", {false});
         },
         SessionChange::didWake, "org.freedesktop.login1.Manager.PrepareForSleep"},
        {[&] { return bus->setProperty(login, sessionObjectPath, session, "Active", false); },
         SessionChange::sessionResignedActive, "org.freedesktop.login1.Session.Active"},
        {[&] { return bus->setProperty(login, sessionObjectPath, session, "Active", true); },
         SessionChange::sessionBecameActive, "org.freedesktop.login1.Session.Active"},
        {[&] {
             return bus->emitSignal(saver, "/org/freedesktop/ScreenSaver", saver, "ActiveChanged",
                                    "b", {true});
         },
         SessionChange::screensaverStarted, "org.freedesktop.ScreenSaver.ActiveChanged"},
        {[&] {
             return bus->emitSignal(saver, "/org/freedesktop/ScreenSaver", saver, "ActiveChanged",
                                    "b", {false});
         },
         SessionChange::screensaverStopped, "org.freedesktop.ScreenSaver.ActiveChanged"},
    };
    for (const Step& step : steps) {
        // Clearing the events judges each step alone; a second event caught during the pump fails
        // the step below.
        got.events.clear();
        ASSERT_TRUE(step.act()) << step.name;
        ASSERT_TRUE(got.waitFor(1)) << step.name;
        pump(30);  // nothing more should follow
        ASSERT_EQ(got.events.size(), 1u) << step.name;
        EXPECT_EQ(got.events[0].change, step.change) << step.name;
        EXPECT_EQ(got.events[0].name, step.name);
    }
    // The power facts now match the last property values set.
    EXPECT_FALSE(m.onBattery());
    EXPECT_FALSE(m.lowPowerMode());
    EXPECT_TRUE(m.screenLocked());  // the lock hint stays set; Unlock only asked the locker
}

// A client that does not own org.freedesktop.login1 sends a sleep signal and a lock signal on
// logind's paths. The monitor must drop both.
TEST_F(LinuxSession, IgnoresSignalsFromAnyoneButTheNameOwner) {
    ASSERT_TRUE(bus->startTemplate("org.freedesktop.login1", "logind"));
    ASSERT_TRUE(bus->call("org.freedesktop.login1", "/org/freedesktop/login1",
                          "org.freedesktop.DBus.Mock", "AddSession",
                          {"c1", "seat0", 1000u, "kelda", true}));
    LinuxSessionOptions options = quietOptions();
    // Giving the session path directly makes XDG_SESSION_ID unnecessary.
    options.logindSessionPath = sessionObjectPath;
    LinuxSessionMonitor m(bus->connection(), bus->connection(), options);
    Received got;
    got.attach(m);

    QDBusConnection rogue = bus->stranger("quill-rogue");
    ASSERT_TRUE(rogue.isConnected());
    QDBusMessage fakeSleep = QDBusMessage::createSignal(
        "/org/freedesktop/login1", "org.freedesktop.login1.Manager", "PrepareForSleep");
    fakeSleep << true;
    ASSERT_TRUE(rogue.send(fakeSleep));
    ASSERT_TRUE(rogue.send(
        QDBusMessage::createSignal(sessionObjectPath, "org.freedesktop.login1.Session", "Lock")));
    rogue.interface()->isServiceRegistered("org.freedesktop.login1");  // the bus has routed both

    // This genuine Unlock is sent after the rogue signals have been routed. Once it arrives, any
    // event they caused would already be in the list, so it must be the only one.
    ASSERT_TRUE(bus->call("org.freedesktop.login1", sessionObjectPath,
                          "org.freedesktop.login1.Session", "Unlock"));
    ASSERT_TRUE(got.waitFor(1));
    pump(100);
    ASSERT_EQ(got.events.size(), 1u);
    EXPECT_EQ(got.events[0].change, SessionChange::screenUnlocked);
    QDBusConnection::disconnectFromBus("quill-rogue");
}

// A temporary folder stands in for the thermal root. zone0 starts at 40000, below its passive trip
// point of 90000, and is polled every 20 ms.
TEST_F(LinuxSession, FollowsServicesThatComeAndThermalChanges) {
    std::string pattern = (fs::temp_directory_path() / "quill-thermal-XXXXXX").string();
    const fs::path root = ::mkdtemp(pattern.data());
    fs::create_directories(root / "thermal_zone0");
    const auto setTemp = [&](long t) {
        std::ofstream(root / "thermal_zone0" / "temp") << t << "\n";
    };
    setTemp(40000);
    std::ofstream(root / "thermal_zone0" / "trip_point_0_type") << "passive\n";
    std::ofstream(root / "thermal_zone0" / "trip_point_0_temp") << "90000\n";

    LinuxSessionOptions options = quietOptions();
    options.thermalRoot = root.string();
    options.thermalPollMs = 20;
    LinuxSessionMonitor m(bus->connection(), bus->connection(), options);
    Received got;
    got.attach(m);

    // 95000 passes the passive trip point, which reads as serious and raises one thermal event.
    setTemp(95000);
    ASSERT_TRUE(got.waitFor(1));
    EXPECT_EQ(got.events[0].change, SessionChange::thermal);
    EXPECT_EQ(m.thermalState(), thermalSerious);
    pump(100);
    EXPECT_EQ(got.events.size(), 1u);  // polled again, unchanged: silent

    // UPower starting later is noticed, and its answer read.
    got.events.clear();
    // UPower starts only after the monitor exists. The monitor must notice the name appear and
    // read OnBattery.
    ASSERT_TRUE(bus->startTemplate("org.freedesktop.UPower", "upower", R"({"OnBattery": true})"));
    ASSERT_TRUE(got.waitFor(1));
    EXPECT_EQ(got.events[0].change, SessionChange::powerSource);
    EXPECT_TRUE(m.onBattery());
    fs::remove_all(root);
}

// The D-Bus connections and the event loop that waitUntil and pump run need a QCoreApplication
// before any test starts.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
