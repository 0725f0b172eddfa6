// The application badge: its label, mirrored to the launcher's count on the session bus.

#include <gtest/gtest.h>

#include <QDBusArgument>
#include <QVariantMap>

#include "platform/badge/AppBadge.h"
#include "tests/platform/session/MockBus.h"

namespace quill {
namespace {

// Collects the launcher-entry updates sent on the bus.
class LauncherListener : public QObject {
    Q_OBJECT
public:
    // Holds each Update signal's application id and property map in arrival order; the test counts
    // entries to tell how many updates have arrived so far.
    std::vector<std::pair<QString, QVariantMap>> updates;

public slots:
    void update(const QString& app, const QVariantMap& properties) {
        updates.emplace_back(app, properties);
    }
};

TEST(AppBadge, TheLabelReachesTheLauncherAsACount) {
    // These are static because QCoreApplication keeps references to argc and argv, and the
    // application made below is never deleted, so both must outlive this function.
    static int argc = 1;
    static char name[] = "badge-test";
    static char* argv[] = {name, nullptr};
    // Only one QCoreApplication may exist per process, so one made earlier in the run is reused.
    if (!QCoreApplication::instance()) new QCoreApplication(argc, argv);
    if (const QString reason = testing::MockBus::unavailableReason(); !reason.isEmpty())
        GTEST_SKIP() << reason.toStdString();
    testing::MockBus bus;
    ASSERT_TRUE(bus.ok());

    LauncherListener listener;
    QDBusConnection listening = bus.stranger(QStringLiteral("badge-listener"));
    // The empty service and path match Update signals from any sender and any object, heard on a
    // second connection that is separate from the badge's own.
    ASSERT_TRUE(listening.connect(QString(), QString(), LauncherBadge::interface,
                                  QStringLiteral("Update"), &listener,
                                  SLOT(update(QString, QVariantMap))));

    LauncherBadge badge(bus.connection(), QStringLiteral("com.example.Quill"));
    badge.setLabel(QString("1"));
    EXPECT_EQ(badge.label(), "1");
    // Signals reach the listener through the event loop, not during setLabel, so the test waits
    // for them.
    ASSERT_TRUE(testing::waitUntil([&] { return listener.updates.size() == 1; }));
    EXPECT_EQ(listener.updates[0].first, "application://com.example.Quill.desktop");
    EXPECT_EQ(listener.updates[0].second.value("count").toLongLong(), 1);
    EXPECT_TRUE(listener.updates[0].second.value("count-visible").toBool());

    // A label that is no count, and no label, hide the count.
    badge.setLabel(QString("new"));
    badge.setLabel(std::nullopt);
    // Each of the two calls sends its own update even though neither shows a count, so three
    // updates arrive in all.
    ASSERT_TRUE(testing::waitUntil([&] { return listener.updates.size() == 3; }));
    EXPECT_FALSE(listener.updates[1].second.value("count-visible").toBool());
    EXPECT_FALSE(listener.updates[2].second.value("count-visible").toBool());
    EXPECT_EQ(badge.label(), std::nullopt);
    // Closes the named connection opened by stranger so it does not stay registered under that
    // name after the test.
    QDBusConnection::disconnectFromBus(QStringLiteral("badge-listener"));
}

}  // namespace
}  // namespace quill

#include "app_badge_test.moc"
