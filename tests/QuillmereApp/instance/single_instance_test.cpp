// One instance per user: the second launch reaches the first over its local socket.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QLocalSocket>
#include <QTemporaryDir>

#include <future>
#include <thread>

#include "QuillmereApp/SingleInstance.h"

namespace quill {
namespace {

// Creates one QCoreApplication for the whole test process on first use. argc and argv are static
// because Qt needs them to stay valid for the application's lifetime. The function-local static
// app lives until exit, so later calls see QCoreApplication::instance() set and do nothing.
void ensureApplication() {
    static int argc = 1;
    static char name[] = "single-instance-tests";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance()) static QCoreApplication app(argc, argv);
}

// Runs `work` on another thread while this one serves the event loop; gives its result.
template <class F>
auto whileServing(F work) {
    // The work runs on its own thread so its blocking socket calls can wait while this thread,
    // which owns the listening instance, processes the connection. Without the loop below, each
    // side would wait for the other until the asker timed out.
    auto future = std::async(std::launch::async, std::move(work));
    // Serving stops after ten seconds; if the work is still running then, future.get() blocks
    // until it ends, with no further events served.
    QDeadlineTimer deadline(10000);
    while (future.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready &&
           !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    // get() hands back the work's result, or rethrows what the work threw.
    return future.get();
}

// Keeps processing events for `ms` milliseconds, so the first instance's handlers get a chance to
// run after the asker has returned and before the test reads `opened`.
void serveFor(int ms) {
    QDeadlineTimer deadline(ms);
    while (!deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

// Instances built on the same directory meet at the same socket, so a fresh temporary directory
// per test keeps the tests apart.
class SingleInstanceTest : public ::testing::Test {
protected:
    void SetUp() override {
        ensureApplication();
        // QTemporaryDir can fail to create its directory; the test stops here rather than running
        // on an empty path.
        ASSERT_TRUE(dir.isValid());
    }
    QTemporaryDir dir;
};

TEST_F(SingleInstanceTest, SecondLaunchAsksTheFirstToOpenItsSettings) {
    SingleInstance first(dir.path());
    int opened = 0;
    first.onOpenSettings = [&] { ++opened; };
    // Only the instance whose claim() returns true listens; the later instances on this directory
    // get false and must ask instead.
    ASSERT_TRUE(first.claim());
    EXPECT_TRUE(first.listening());

    SingleInstance second(dir.path());
    EXPECT_FALSE(second.claim());
    // askToOpenSettings blocks until it is answered, so it runs off this thread while this thread
    // serves `first`.
    EXPECT_TRUE(whileServing([&] { return second.askToOpenSettings(); }));
    serveFor(50);
    EXPECT_EQ(opened, 1);

    // Each later launch asks again.
    SingleInstance third(dir.path());
    // A third launch checks that the listener keeps serving after the first request, so each ask
    // raises the count by one.
    EXPECT_FALSE(third.claim());
    EXPECT_TRUE(whileServing([&] { return third.askToOpenSettings(); }));
    serveFor(50);
    EXPECT_EQ(opened, 2);
}

// The running instance may be busy drawing for seconds at a time; the answer is true both ways.
TEST_F(SingleInstanceTest, ABusyFirstInstanceIsWaitedForAndAnAskerThatGaveUpOpensNothing) {
    SingleInstance first(dir.path());
    int opened = 0;
    first.onOpenSettings = [&] { ++opened; };
    ASSERT_TRUE(first.claim());

    SingleInstance patient(dir.path());
    // Starts the ask while this thread serves no events for 3.5 seconds, as if the first instance
    // were busy drawing. The ask is expected to succeed anyway, so its default wait must outlast
    // that pause.
    auto asked = std::async(std::launch::async, [&] { return patient.askToOpenSettings(); });
    std::this_thread::sleep_for(std::chrono::milliseconds(3500));  // busy: no event is served
    // Serving resumes here, so the pending connection is answered and asked.get() returns
    // patient's result.
    EXPECT_TRUE(whileServing([&] { return asked.get(); }));
    serveFor(50);
    EXPECT_EQ(opened, 1);

    SingleInstance hasty(dir.path());
    // No events are served during this ask, so its 300 ms wait runs out and it returns false. The
    // serveFor below then lets the first instance see the abandoned request, which must not count
    // as an open.
    EXPECT_FALSE(hasty.askToOpenSettings(300));  // gives up while the first is busy
    serveFor(200);
    EXPECT_EQ(opened, 1) << "nobody waits for this window any more";
}

TEST_F(SingleInstanceTest, LeftoversOfAGoneInstanceDoNotBlockTheNextStart) {
    {
        SingleInstance gone(dir.path());
        // `gone` claims and is destroyed at the end of this block, with no later instance
        // listening.
        ASSERT_TRUE(gone.claim());
    }
    // A socket file left behind by a crash: a plain file where the socket was.
    SingleInstance probe(dir.path());
    // `probe` is never claimed; it is used only to learn the socket path for this directory.
    QFile leftover(probe.socketPath());
    ASSERT_TRUE(leftover.open(QIODevice::WriteOnly));
    leftover.close();

    SingleInstance next(dir.path());
    int opened = 0;
    next.onOpenSettings = [&] { ++opened; };
    // claim() must succeed even though a plain file now occupies the socket path.
    ASSERT_TRUE(next.claim());
    EXPECT_TRUE(next.listening());
    SingleInstance later(dir.path());
    EXPECT_FALSE(later.claim());
    EXPECT_TRUE(whileServing([&] { return later.askToOpenSettings(); }));
    serveFor(50);
    EXPECT_EQ(opened, 1);
}

TEST_F(SingleInstanceTest, AskingWithNobodyListeningFailsWithinItsTimeOut) {
    SingleInstance lonely(dir.path());
    const auto begun = std::chrono::steady_clock::now();
    // With no listener, the ask must fail and return well inside three seconds, so a launch with
    // no first instance does not hang.
    EXPECT_FALSE(lonely.askToOpenSettings(300));
    EXPECT_LT(std::chrono::steady_clock::now() - begun, std::chrono::seconds(3));
}

TEST_F(SingleInstanceTest, OtherMessagesAreDroppedUnanswered) {
    SingleInstance first(dir.path());
    int opened = 0;
    first.onOpenSettings = [&] { ++opened; };
    ASSERT_TRUE(first.claim());

    // The messages are an unknown command, a request that begins like the real one but carries
    // more text, and 200 bytes with no newline.
    for (const QByteArray& message :
         {QByteArray("quit\n"), QByteArray("open-settings;rm -rf\n"), QByteArray(200, 'x')}) {
        SCOPED_TRACE(message.left(20).toStdString());
        const QByteArray answer = whileServing([&] {
            // A raw QLocalSocket speaks to the server directly, on the worker thread. It reads
            // until half a second passes with no data, so any reply at all would make `answer`
            // non-empty.
            QLocalSocket socket;
            socket.connectToServer(first.socketPath());
            // The marker text makes a failed connection show up in the emptiness check below
            // instead of passing as silence.
            if (!socket.waitForConnected(2000)) return QByteArray("not connected");
            socket.write(message);
            socket.waitForBytesWritten(2000);
            QByteArray got;
            while (socket.waitForReadyRead(500)) got += socket.readAll();
            return got;
        });
        EXPECT_TRUE(answer.isEmpty()) << answer.toStdString();
    }
    serveFor(50);
    EXPECT_EQ(opened, 0);
    // The instance still serves proper requests afterwards.
    SingleInstance second(dir.path());
    // After the rejected messages, a proper ask is still answered, and it raises the count from 0
    // to 1.
    EXPECT_TRUE(whileServing([&] { return second.askToOpenSettings(); }));
    serveFor(50);
    EXPECT_EQ(opened, 1);
}

}  // namespace
}  // namespace quill
