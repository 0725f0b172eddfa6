// Launch and termination: the first-launch greeting, the "quitAfter" switch, and the order of
// the launch steps.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>

#include <string>
#include <vector>

#include "QuillmereApp/AppDelegate.h"

namespace quill {
namespace {

// Each test builds an AppDelegate from an in-memory settings store and a Recorder whose hooks log
// their names, then compares the logged sequence with the expected launch or termination order.
// Every fixture test gets a fresh store and recorder. The QCoreApplication is static and created
// only when none exists, so it outlives every test. The quit test relies on it to run the delayed
// quit through the event loop.
void ensureApplication() {
    static int argc = 1;
    static char name[] = "app-delegate-tests";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance()) static QCoreApplication app(argc, argv);
}

// The hooks capture `this`, so the Recorder must outlive any AppDelegate given them; being a
// fixture member, it does.
struct Recorder {
    std::vector<std::string> calls;
    // Five hooks, passed in the order start, stop, updater, settings, quit; each appends its own
    // name to `calls`.
    AppDelegate::Hooks hooks() {
        return {[this] { calls.push_back("start"); }, [this] { calls.push_back("stop"); },
                [this] { calls.push_back("updater"); }, [this] { calls.push_back("settings"); },
                [this] { calls.push_back("quit"); }};
    }
};

class AppDelegateTest : public ::testing::Test {
protected:
    void SetUp() override { ensureApplication(); }
    MemoryDefaults defaults;
    Recorder recorder;
};

TEST_F(AppDelegateTest, FirstLaunchGreetsOnceWithTheSettingsWindow) {
    AppDelegate first(defaults, recorder.hooks());
    first.applicationDidFinishLaunching();
    first.applicationDidFinishLaunching();  // a repeated notice changes nothing
    EXPECT_EQ(recorder.calls, (std::vector<std::string>{"start", "updater", "settings"}));
    EXPECT_TRUE(defaults.boolValue("welcomed"));
    EXPECT_TRUE(defaults.boolValue("showFirstRunTip"));

    // Later launches do not greet, even after the tip was cleared.
    defaults.setBool("showFirstRunTip", false);
    // The store keeps welcomed=true from the first delegate, so the second launch skips the
    // settings window.
    recorder.calls.clear();
    AppDelegate later(defaults, recorder.hooks());
    later.applicationDidFinishLaunching();
    EXPECT_EQ(recorder.calls, (std::vector<std::string>{"start", "updater"}));
    EXPECT_FALSE(defaults.boolValue("showFirstRunTip"));
}

// A greeting the store could not remember would come back at every launch: with settings that
// cannot be read or saved there is none.
TEST_F(AppDelegateTest, NoGreetingWhileTheSettingsCannotBeSaved) {
    defaults.setProblem("Quillmere.conf can't be saved: Read-only file system");
    AppDelegate delegate(defaults, recorder.hooks());
    delegate.applicationDidFinishLaunching();
    EXPECT_EQ(recorder.calls, (std::vector<std::string>{"start", "updater"}));
}

TEST_F(AppDelegateTest, TerminationStopsTheModelOnce) {
    defaults.setBool("welcomed", true);
    AppDelegate delegate(defaults, recorder.hooks());
    delegate.applicationDidFinishLaunching();
    // The second call must add nothing: a single "stop" is expected.
    delegate.applicationWillTerminate();
    delegate.applicationWillTerminate();
    EXPECT_EQ(recorder.calls, (std::vector<std::string>{"start", "updater", "stop"}));
}

TEST_F(AppDelegateTest, QuitAfterAcceptsOnlyAPositiveFiniteNumberOfSeconds) {
    struct Case {
        const char* stored;  // null: absent
        std::optional<int> ms;
    };
    // Worked values: "0.25" seconds gives 250 ms, and "1e12" seconds exceeds int milliseconds, so
    // it clamps to INT_MAX. "inf" and "nan" are rejected.
    const std::vector<Case> cases = {
        {nullptr, std::nullopt},
        {"0", std::nullopt},
        {"-5", std::nullopt},
        {"soon", std::nullopt},
        {"inf", std::nullopt},
        {"nan", std::nullopt},
        {"5", 5000},
        {"0.25", 250},
        {"1e12", std::numeric_limits<int>::max()},
    };
    for (const Case& c : cases) {
        // A fresh store for each case, so a value stored by the previous case cannot leak into it.
        MemoryDefaults d;
        if (c.stored) d.setString("quitAfter", c.stored);
        EXPECT_EQ(AppDelegate::quitDelayMs(d), c.ms) << (c.stored ? c.stored : "absent");
    }
    // Stored as numbers rather than texts.
    MemoryDefaults typed;
    typed.setInteger("quitAfter", 3);
    EXPECT_EQ(AppDelegate::quitDelayMs(typed), 3000);
    // This replaces the integer 3 under the same key; a negative delay gives none.
    typed.setDouble("quitAfter", -0.5);
    EXPECT_EQ(AppDelegate::quitDelayMs(typed), std::nullopt);
}

TEST_F(AppDelegateTest, QuitAfterQuitsOnceTheDelayHasPassed) {
    defaults.setBool("welcomed", true);
    // 0.05 s is 50 ms. The quit must not come during launch itself, only after the delay.
    defaults.setString("quitAfter", "0.05");
    AppDelegate delegate(defaults, recorder.hooks());
    delegate.applicationDidFinishLaunching();
    EXPECT_EQ(recorder.calls, (std::vector<std::string>{"start", "updater"}));
    // Events are processed in 10 ms slices for up to 5 s until a third call is recorded.
    QDeadlineTimer deadline(5000);
    while (recorder.calls.size() < 3 && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_EQ(recorder.calls, (std::vector<std::string>{"start", "updater", "quit"}));
}

}  // namespace
}  // namespace quill
