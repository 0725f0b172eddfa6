/*
 * Tests the event log piece by piece and then as a whole. The pieces are the time-stamp
 * formatters, the rule that switches the performance log on, the file writer, and the process-wide
 * log that stamps lines into that file. TZ is changed for the whole process, so each test that
 * reads local time sets the zone it needs.
 */
#include "platform/log/EventLog.h"

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "tests/support/TempDir.h"

namespace fs = std::filesystem;
using namespace quill;

namespace {

using test::readFile;

using test::TempDir;

// "2025-03-14T20:07:42Z": a UTC time stamp of the log's form.
bool isUtcStamp(std::string_view s) {
    // Each 'd' must be a digit and every other character must match exactly, so only a
    // 20-character stamp ending in Z passes. An offset such as +01:00 makes the string too long.
    const std::string_view form = "dddd-dd-ddTdd:dd:ddZ";
    if (s.size() != form.size()) return false;
    for (std::size_t i = 0; i < s.size(); ++i)
        if (form[i] == 'd' ? (s[i] < '0' || s[i] > '9') : s[i] != form[i]) return false;
    return true;
}

// setenv alone leaves the already loaded zone in place. tzset rereads TZ so that later local-time
// conversions follow it.
void setZone(const char* tz) {
    ::setenv("TZ", tz, 1);
    ::tzset();
}

}  // namespace

// iso8601 takes seconds since the epoch and an offset in seconds east of UTC. Zero gives Z, and
// anything else adds the offset to the clock time and prints ±hh:mm. For -19800 (-5 h 30 min),
// 20:07:42 becomes 14:37:42-05:30. For 20700 (+5 h 45 min), it rolls past midnight to 01:52:42 of
// the next day.
TEST(EventLogTimestamp, FormsInternetDateTimeWithOffsetOrZ) {
    struct Case {
        std::int64_t seconds;
        long offset;
        const char* expected;
    };
    const Case cases[] = {
        {0, 0, "1970-01-01T00:00:00Z"},
        {1741982862, 0, "2025-03-14T20:07:42Z"},
        {1741982862, 3600, "2025-03-14T21:07:42+01:00"},
        {1741982862, -19800, "2025-03-14T14:37:42-05:30"},
        {1741982862, 20700, "2025-03-15T01:52:42+05:45"},  // crosses midnight
    };
    for (const Case& c : cases) EXPECT_EQ(iso8601(c.seconds, c.offset), c.expected) << c.offset;
}

TEST(EventLogTimestamp, UsesTheCurrentTimeZone) {
    const auto when = std::chrono::system_clock::from_time_t(1741982862);
    setZone("Europe/Berlin");
    EXPECT_EQ(iso8601Local(when), "2025-03-14T21:07:42+01:00");
    // perfLogLine puts the local stamp and one space before the text and a newline after it. The
    // newline inside the text is kept unchanged.
    EXPECT_EQ(perfLogLine("event a\nb", when), "2025-03-14T21:07:42+01:00 event a\nb\n");
    setZone("America/New_York");  // daylight time began on 9 March 2025
    EXPECT_EQ(iso8601Local(when), "2025-03-14T16:07:42-04:00");
    setZone("UTC");
    EXPECT_EQ(iso8601Local(when), "2025-03-14T20:07:42Z");
}

// Only an argument exactly equal to -perfLog, case included, turns the log on, whatever follows
// it. Near misses count for nothing, and without the argument the defaults flag decides.
TEST(EventLogSwitch, ArgumentWinsOverTheDefaultsFlag) {
    struct Case {
        std::vector<std::string> arguments;
        bool defaultsFlag;
        bool expected;
    };
    const Case cases[] = {
        {{"quillmere"}, false, false},
        {{"quillmere"}, true, true},
        {{"quillmere", "-perfLog"}, false, true},
        {{"quillmere", "-perfLog", "NO"},
         false,
         true},  // the bare argument counts, whatever follows
        {{"quillmere", "-perfLogs", "-perflog", "perfLog"}, false, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(resolvePerfLogEnabled(c.arguments, c.defaultsFlag), c.expected)
            << ::testing::PrintToString(c.arguments);
}

// append queues a line and flush writes the queue out. Opening an existing file adds to its end,
// so the second writer's 500 lines follow the first writer's line in order.
TEST(PerfLogWriter, CreatesTheFileThenAppendsAcrossLaunchesInOrder) {
    TempDir dir;
    const fs::path file = dir.path / "sub" / "Quillmere-perf.log";  // folder created when missing
    {
        PerfLogWriter first(file.string());
        first.append("one\n");
        first.flush();
        EXPECT_EQ(readFile(file), "one\n");
    }
    {
        PerfLogWriter second(file.string());  // a later launch: history kept, never replaced
        for (int i = 0; i < 500; ++i) second.append(std::to_string(i) + "\n");
    }  // the destructor writes what is still queued
    std::string expected = "one\n";
    for (int i = 0; i < 500; ++i) expected += std::to_string(i) + "\n";
    EXPECT_EQ(readFile(file), expected);
}

// Opening a folder as the log fails. append and flush must then return quietly, and the folder is
// left as it was.
TEST(PerfLogWriter, UnwritablePathIsDroppedQuietly) {
    TempDir dir;
    fs::create_directory(dir.path / "Quillmere-perf.log");  // a folder where the file should be
    PerfLogWriter writer((dir.path / "Quillmere-perf.log").string());
    writer.append("lost\n");
    writer.flush();
    EXPECT_TRUE(fs::is_directory(dir.path / "Quillmere-perf.log"));
}

TEST(EventLog, WritesEventLinesOnlyWhenThePerformanceLogIsOn) {
    setZone("UTC");
    TempDir dir;
    const fs::path file = dir.path / "Quillmere-perf.log";

    resetEventLogForTesting({{"quillmere"}, false, dir.path.string()});
    EventLogCapture capture;
    logEvent("no file yet");
    writePerfLine("perf {}");
    flushPerfLog();
    // With the log off, writePerfLine and flushPerfLog do nothing and no file appears. The event
    // still reaches the capture.
    EXPECT_FALSE(perfLogEnabled());
    EXPECT_FALSE(fs::exists(file));
    EXPECT_EQ(capture.messages(), std::vector<std::string>{"no file yet"});

    // Switching the flag after the log is in use changes nothing until the next launch.
    EXPECT_FALSE(configureEventLog({{"quillmere", "-perfLog"}, true, dir.path.string()}));
    EXPECT_FALSE(perfLogEnabled());

    resetEventLogForTesting({{"quillmere", "-perfLog"}, false, dir.path.string()});
    EXPECT_EQ(perfLogPath(), file.string());
    // Outside text in a message: bytes that are not UTF-8 and control characters are escaped.
    logEvent("scene deepReef failed: line one\nline two \xff\x1b[2J");
    writePerfLine("perf {\"seconds\":10.0}");
    flushPerfLog();
    // The body after the stamp has three features. 'event ' marks a logged event, the inner
    // newline stays, and the 0xFF byte and the escape character become \xFF and \x1B in upper-case
    // hex.
    const std::string first = " event scene deepReef failed: line one\nline two \\xFF\\x1B[2J\n";
    const std::string second = " perf {\"seconds\":10.0}\n";
    const std::string text = readFile(file);
    // Under UTC each stamp is 20 characters ending in Z, so the text must be exactly two stamped
    // lines. The stamps are checked by form only, since their time comes from the clock.
    ASSERT_EQ(text.size(), 20 + first.size() + 20 + second.size()) << text;
    EXPECT_TRUE(isUtcStamp(text.substr(0, 20))) << text;
    EXPECT_EQ(text.substr(20, first.size()), first);
    EXPECT_TRUE(isUtcStamp(text.substr(20 + first.size(), 20))) << text;
    EXPECT_EQ(text.substr(40 + first.size()), second);
    // The capture gets the same escaped text, but without the stamp or the 'event ' prefix.
    EXPECT_EQ(capture.messagesStartingWith("scene "),
              std::vector<std::string>{"scene deepReef failed: line one\nline two \\xFF\\x1B[2J"});

    resetEventLogForTesting({{"quillmere"}, false, dir.path.string()});  // leave it off
}
