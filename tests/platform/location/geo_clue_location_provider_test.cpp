// The GeoClue2 provider against a stand-in GeoClue (python3-dbusmock) on a private bus that the
// test starts.

#include <gtest/gtest.h>

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDir>
#include <QFile>
#include <QProcess>

#include "platform/http/TestLoop.h"
#include "platform/location/GeoClueLocationProvider.h"

namespace quill::location {
namespace {

using namespace std::chrono_literals;

// Absolute interpreter path; SetUp skips the test when it is absent.
const char* const python = "/usr/bin/python3";
// The tests expect the service to create its client at this object path; they read its properties
// and forge a signal on it.
const QString clientPath = "/org/freedesktop/GeoClue2/Client/1";

class GeoClueTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!QFile::exists("/usr/bin/dbus-daemon") || !QFile::exists(python))
            GTEST_SKIP() << "no dbus-daemon or python3";
        // Each test starts its own dbus-daemon. --nofork keeps it a child that TearDown can stop,
        // and --print-address=1 writes the bus address to stdout, read as the first line.
        bus.start("/usr/bin/dbus-daemon", {"--session", "--nofork", "--print-address=1"});
        ASSERT_TRUE(bus.waitForReadyRead(5000));
        address = QString::fromUtf8(bus.readLine()).trimmed();
        ASSERT_FALSE(address.isEmpty());
    }
    void TearDown() override {
        // The named connection is closed before the processes are stopped, and the short spin lets
        // queued events run.
        QDBusConnection::disconnectFromBus("geoclue-test");
        http::spin(std::chrono::milliseconds(50));
        // The mock is stopped before the bus. Each process gets terminate, up to 3 s to exit, then
        // kill.
        for (QProcess* p : {&mock, &bus}) {
            if (p->state() != QProcess::NotRunning) {
                p->terminate();
                if (!p->waitForFinished(3000)) p->kill();
                p->waitForFinished(3000);
            }
        }
    }

    // Starts the stand-in GeoClue in `mode` and connects to the bus.
    QDBusConnection startGeoClue(const QString& mode) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The Python process gets the private bus address, so its --session connection goes to the
        // test's bus, not the user's.
        env.insert("DBUS_SESSION_BUS_ADDRESS", address);
        mock.setProcessEnvironment(env);
        const QString templ = QDir(qEnvironmentVariable("QUILL_SOURCE_DIR"))
                                  .filePath("tests/platform/location/geoclue2_template.py");
        // The template's JSON parameter selects its behaviour; the tests use "allow", "deny" and
        // "silent".
        mock.start(python, {"-m", "dbusmock", "--session", "-t", templ, "-p",
                            QString(R"({"mode": "%1"})").arg(mode)});
        // The connection name "geoclue-test" matches the one TearDown disconnects.
        QDBusConnection connection = QDBusConnection::connectToBus(address, "geoclue-test");
        EXPECT_TRUE(connection.isConnected());
        // Waits up to 10 s for the GeoClue2 name to be owned; on timeout the Python stderr is
        // printed.
        EXPECT_TRUE(http::waitUntil(
            [&] {
                return connection.interface()
                    ->isServiceRegistered("org.freedesktop.GeoClue2")
                    .value();
            },
            10s))
            << mock.readAllStandardError().toStdString();
        return connection;
    }

    std::optional<LocationResult> ask(GeoClueLocationProvider& provider,
                                      std::chrono::milliseconds wait = 10s) {
        std::optional<LocationResult> result;
        provider.request([&](LocationResult r) { result = std::move(r); });
        // The request must not complete synchronously inside request().
        EXPECT_FALSE(result.has_value());
        http::waitUntil([&] { return result.has_value(); }, wait);
        return result;
    }

    http::CoreApplicationFirst app;
    QProcess bus;
    QProcess mock;
    QString address;
};

TEST_F(GeoClueTest, AllowedReportsThePositionAtCityAccuracy) {
    QDBusConnection connection = startGeoClue("allow");
    GeoClueLocationProvider provider("quillmere", connection);
    const auto result = ask(provider);
    ASSERT_TRUE(result.has_value());
    ASSERT_TRUE(result->has_value()) << result->error().message.toStdString();
    // Exact equality: the provider must pass the reported numbers through without rounding.
    EXPECT_EQ((*result)->latitude, 59.91372);
    EXPECT_EQ((*result)->longitude, 10.75225);

    auto property = [&](const char* name) {
        QDBusMessage get = QDBusMessage::createMethodCall("org.freedesktop.GeoClue2", clientPath,
                                                          "org.freedesktop.DBus.Properties", "Get");
        get << QString("org.freedesktop.GeoClue2.Client") << QString(name);
        const QDBusMessage reply = connection.call(get);
        EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
        // The Get reply's first argument is a QDBusVariant, so it is unwrapped twice to reach the
        // value.
        return reply.arguments().value(0).value<QDBusVariant>().variant();
    };
    EXPECT_EQ(property("DesktopId").toString(), "quillmere");
    // The provider must ask the service for city-level accuracy.
    EXPECT_EQ(property("RequestedAccuracyLevel").toUInt(), GeoClueLocationProvider::cityAccuracy);
}

TEST_F(GeoClueTest, RefusedAccessIsDenied) {
    GeoClueLocationProvider provider("quillmere", startGeoClue("deny"));
    const auto result = ask(provider);
    ASSERT_TRUE(result.has_value());
    ASSERT_FALSE(result->has_value());
    EXPECT_EQ(result->error().kind, LocationError::Kind::denied);
}

TEST_F(GeoClueTest, NoServiceIsUnavailable) {
    // No startGeoClue here: the bus runs, but nothing owns the GeoClue2 name.
    QDBusConnection connection = QDBusConnection::connectToBus(address, "geoclue-test");
    GeoClueLocationProvider provider("quillmere", connection);
    const auto result = ask(provider);
    ASSERT_TRUE(result.has_value());
    ASSERT_FALSE(result->has_value());
    EXPECT_EQ(result->error().kind, LocationError::Kind::unavailable);
}

TEST_F(GeoClueTest, ASignalFromAnyoneButGeoClueIsIgnored) {
    QDBusConnection connection = startGeoClue("silent");
    GeoClueLocationProvider provider("quillmere", connection);
    std::optional<LocationResult> result;
    provider.request([&](LocationResult r) { result = std::move(r); });
    // Polls GetAll on the client path until it succeeds, which shows the provider has created its
    // client.
    ASSERT_TRUE(http::waitUntil([&] {  // the client exists: the provider has asked for it
        QDBusMessage get = QDBusMessage::createMethodCall(
            "org.freedesktop.GeoClue2", clientPath, "org.freedesktop.DBus.Properties", "GetAll");
        get << QString("org.freedesktop.GeoClue2.Client");
        return connection.call(get).type() == QDBusMessage::ReplyMessage;
    }));
    // Gives the provider time to settle before the forged signal arrives.
    http::spin(200ms);

    // Another bus client forges GeoClue's signal, pointing at a location object of its own.
    QDBusConnection forger = QDBusConnection::connectToBus(address, "geoclue-forger");
    QDBusMessage forged = QDBusMessage::createSignal(clientPath, "org.freedesktop.GeoClue2.Client",
                                                     "LocationUpdated");
    // LocationUpdated carries two object paths, old then new; the new one points at an object the
    // forger claims.
    forged << QVariant::fromValue(QDBusObjectPath("/"))
           << QVariant::fromValue(QDBusObjectPath("/forged"));
    ASSERT_TRUE(forger.send(forged));
    http::spin(300ms);
    // The forged signal must not produce a result.
    EXPECT_FALSE(result.has_value());

    // After cancel, the provider must still not call back.
    provider.cancel();
    http::spin(100ms);
    EXPECT_FALSE(result.has_value());
    // TearDown only closes "geoclue-test", so the forger's connection is closed here.
    QDBusConnection::disconnectFromBus("geoclue-forger");
}

}  // namespace
}  // namespace quill::location
