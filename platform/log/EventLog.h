#pragma once
// The event log: the one way the program reports what it does.
//
// Every message goes to the system log (syslog(3), identifier "com.kelda3920.Quillmere", category
// "wallpaper"; the journal keeps it) and to stderr when stderr is a terminal (unless the set-up
// turns that off, for a program that prints its own message). When the performance
// log is on, each message is also appended as "event <message>" to "Quillmere-perf.log" in the
// user's cache folder, one time-stamped line per record, by a serial writer thread: callers never
// wait for the file, and lines reach it in the order of the calls.
//
// Start-up: the application calls `configureEventLog` once, before the first message, with its
// command-line arguments and the user-defaults flag "perfLog". Whatever the first use of the log
// sees is fixed for the process; a later `configureEventLog` changes nothing.
//
// This header and its library are free of Qt.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace quill {

// ---- The process-wide log ----------------------------------------------------------------------

struct EventLogSetup {
    std::vector<std::string>
        arguments;                 // the process's command-line arguments (argv[0] may be included)
    bool defaultsPerfLog = false;  // the user-defaults Boolean "perfLog" (absent: false)
    std::string cacheDirectory;    // folder of the performance log; empty: the XDG cache folder
    bool echoToTerminal = true;    // messages also go to stderr when it is a terminal
};

// Fixes the log's set-up for the process. Returns false (and changes nothing) when the log was
// already set up, by an earlier call or by a message logged before it.
bool configureEventLog(EventLogSetup setup);

// Writes `message` to the system log and, when the performance log is on, appends
// "<time stamp> event <message>" to the performance log. The message is written as it is (line
// feeds included) but for bytes that are not UTF-8 and control characters, which are written as
// \xNN. Safe from any thread; callers are normally on the main thread.
void logEvent(std::string_view message);

// As `logEvent`, and on stderr even when it is not a terminal: for problems that whoever started
// the program (a launcher, a script, the session's autostart) must be able to read in its output.
void logProblem(std::string_view message);

// Appends "<time stamp> <text>" and a line feed to the performance log when it is on; otherwise
// does nothing. The time stamp is taken at the call; the file is written later on the writer
// thread. Returns at once.
void writePerfLine(std::string_view text);

// Whether the performance log is on; fixed for the process at the first use of the log.
bool perfLogEnabled();

// The performance log's path ("Quillmere-perf.log" in the configured or XDG cache folder).
std::string perfLogPath();

// Blocks until every line handed to the performance log so far is in the file. For tests and for
// an orderly exit; normal callers never wait.
void flushPerfLog();

// ---- Pieces, usable on their own
// -----------------------------------------------------------------

inline constexpr const char* logSubsystem = "com.kelda3920.Quillmere";
inline constexpr const char* logCategory = "wallpaper";
inline constexpr const char* perfLogFileName = "Quillmere-perf.log";

// True when `arguments` contain "-perfLog" exactly; otherwise `defaultsPerfLog`.
bool resolvePerfLogEnabled(const std::vector<std::string>& arguments, bool defaultsPerfLog);

// The user's cache folder: $XDG_CACHE_HOME when it is an absolute path, else $HOME/.cache (the
// password database's home folder when HOME is unset).
std::string userCacheDirectory();

// ISO 8601 internet date-time without fractional seconds, with the given offset east of UTC in
// seconds: "2025-03-14T21:07:42+01:00", or "...Z" when the offset is zero.
std::string iso8601(std::int64_t unixSeconds, long utcOffsetSeconds);

// The same in the process's current time zone (TZ and the system's zone database).
std::string iso8601Local(std::chrono::system_clock::time_point when);

// One performance-log line: time stamp, one space, the text, a line feed.
std::string perfLogLine(std::string_view text, std::chrono::system_clock::time_point when);

// Appends byte strings to one file from a serial writer thread. The file is opened for appending
// and created when missing (never replaced or truncated); the folder is created when missing.
// Write errors are dropped: the performance log is a measuring aid and must never disturb the
// program. The destructor writes what is still queued, then stops the thread.
class PerfLogWriter {
public:
    explicit PerfLogWriter(std::string path);
    ~PerfLogWriter();
    PerfLogWriter(const PerfLogWriter&) = delete;
    PerfLogWriter& operator=(const PerfLogWriter&) = delete;

    void append(std::string bytes);  // returns at once
    void flush();                    // waits until everything appended so far is written
    const std::string& path() const { return path_; }

private:
    void run();
    void write(const std::string& bytes) const;

    std::string path_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable idle_;
    std::deque<std::string> queue_;
    bool busy_ = false;
    bool stopping_ = false;
    std::thread thread_;
};

// ---- For tests
// -----------------------------------------------------------------------------------

// Records every message sent through `logEvent` while it lives (process-wide, any thread).
// Captures nest: every live capture receives each message.
class EventLogCapture {
public:
    EventLogCapture();
    ~EventLogCapture();
    EventLogCapture(const EventLogCapture&) = delete;
    EventLogCapture& operator=(const EventLogCapture&) = delete;

    std::vector<std::string> messages() const;
    // Messages that start with `prefix`, in order.
    std::vector<std::string> messagesStartingWith(std::string_view prefix) const;
    bool contains(std::string_view message) const;
    void clear();

private:
    friend void logEvent(std::string_view message);
    void add(std::string_view message);

    mutable std::mutex mutex_;
    std::vector<std::string> messages_;
};

// Replaces the process-wide set-up even after first use (the pending lines are written first).
// Tests use it to switch the performance log on and point it at a temporary folder.
void resetEventLogForTesting(EventLogSetup setup);

}  // namespace quill
