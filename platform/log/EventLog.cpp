/*
 * The process-wide log keeps its state in one lazily made object guarded by one mutex: the set-up,
 * the performance-log writer and the live captures. The first call that needs the set-up fixes it,
 * from configureEventLog or else from an empty EventLogSetup. logEvent sends each message to
 * syslog, to stderr when set, to every capture, and then through writePerfLine to a PerfLogWriter.
 * The writer's thread appends queued lines to the file in queue order. flush waits on a second
 * condition variable until the queue is empty and no write is under way.
 */
#include "platform/log/EventLog.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <memory>
#include <utility>

#include "core/Utf8.h"

#include <fcntl.h>
#include <pwd.h>
#include <syslog.h>
#include <unistd.h>

namespace quill {

// ---- Pieces ------------------------------------------------------------------------------------

bool resolvePerfLogEnabled(const std::vector<std::string>& arguments, bool defaultsPerfLog) {
    // Only a whole argument equal to "-perfLog" counts, so "--perfLog" or "-perfLog=1" do not; the
    // flag and the defaults value are or-ed.
    return std::find(arguments.begin(), arguments.end(), "-perfLog") != arguments.end() ||
           defaultsPerfLog;
}

std::string userCacheDirectory() {
    // A relative or empty XDG_CACHE_HOME is ignored and falls through to HOME.
    if (const char* xdg = std::getenv("XDG_CACHE_HOME"); xdg && xdg[0] == '/') return xdg;
    if (const char* home = std::getenv("HOME"); home && home[0] != '\0')
        return std::string(home) + "/.cache";
    passwd entry{};
    passwd* found = nullptr;
    // getpwuid_r fails with ERANGE when the record does not fit these 16384 bytes; that case ends
    // in "/tmp" like any other failure.
    std::vector<char> buffer(16384);
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
        found->pw_dir)
        return std::string(found->pw_dir) + "/.cache";
    return "/tmp";
}

std::string iso8601(std::int64_t unixSeconds, long utcOffsetSeconds) {
    // The offset is added before gmtime_r so the fields show local wall time: seconds 0 with
    // offset 3600 give "1970-01-01T01:00:00+01:00".
    const std::time_t local = static_cast<std::time_t>(unixSeconds + utcOffsetSeconds);
    std::tm parts{};
    gmtime_r(&local, &parts);
    char text[40];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &parts);
    std::string out = text;
    if (utcOffsetSeconds == 0) return out + "Z";
    const long magnitude = utcOffsetSeconds < 0 ? -utcOffsetSeconds : utcOffsetSeconds;
    // Example: offset -19800 gives magnitude 19800, hours 5 and minutes 330 % 60 = 30, so
    // "-05:30". Leftover seconds of an offset are dropped, and % 100 keeps the hours to two
    // digits.
    const int hours = static_cast<int>(magnitude / 3600 % 100);
    const int minutes = static_cast<int>(magnitude / 60 % 60);
    char zone[16];
    std::snprintf(zone, sizeof zone, "%c%02d:%02d", utcOffsetSeconds < 0 ? '-' : '+', hours,
                  minutes);
    return out + zone;
}

std::string iso8601Local(std::chrono::system_clock::time_point when) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(when);
    std::tm parts{};
    // localtime_r sets tm_gmtoff to the zone's offset at that instant, daylight saving included.
    localtime_r(&seconds, &parts);
    return iso8601(static_cast<std::int64_t>(seconds), parts.tm_gmtoff);
}

std::string perfLogLine(std::string_view text, std::chrono::system_clock::time_point when) {
    std::string line = iso8601Local(when);
    line.reserve(line.size() + text.size() + 2);
    line += ' ';
    line += text;
    line += '\n';
    return line;
}

// ---- PerfLogWriter -----------------------------------------------------------------------------

PerfLogWriter::PerfLogWriter(std::string path) : path_(std::move(path)) {
    // The thread starts in the body, after every other member is constructed, because run reads
    // them at once.
    thread_ = std::thread([this] { run(); });
}

PerfLogWriter::~PerfLogWriter() {
    {
        std::lock_guard lock(mutex_);
        // stopping_ is set under the lock so that run cannot test its predicate and then miss the
        // notification. run drains the queue before it returns, so join waits until every queued
        // line is written.
        stopping_ = true;
    }
    wake_.notify_one();
    thread_.join();
}

void PerfLogWriter::append(std::string bytes) {
    {
        std::lock_guard lock(mutex_);
        queue_.push_back(std::move(bytes));
    }
    wake_.notify_one();
}

void PerfLogWriter::flush() {
    std::unique_lock lock(mutex_);
    // busy_ covers a line already popped but still being written; testing only the queue would let
    // flush return before that line reaches the file.
    idle_.wait(lock, [this] { return queue_.empty() && !busy_; });
}

void PerfLogWriter::run() {
    // The lock is held except around write, so append can queue more while a line is written. A
    // single thread pops from the front, which keeps file order equal to call order.
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
        // The wait returns only when stopping_ is set or the queue is not empty, so an empty queue
        // here means stopping, and run never exits with lines left.
        if (queue_.empty()) return;  // stopping, and everything is written
        std::string bytes = std::move(queue_.front());
        queue_.pop_front();
        busy_ = true;
        lock.unlock();
        write(bytes);
        lock.lock();
        busy_ = false;
        if (queue_.empty()) idle_.notify_all();
    }
}

void PerfLogWriter::write(const std::string& bytes) const {
    std::error_code ignored;
    const std::filesystem::path file(path_);
    // The file is opened, written and closed once per line. Every error (folder, open, write) is
    // ignored. The loop retries on EINTR and continues after partial writes; a write of zero bytes
    // or a failure abandons the rest of the line.
    if (file.has_parent_path()) std::filesystem::create_directories(file.parent_path(), ignored);
    // Append, creating the file when missing: earlier launches' lines are never replaced.
    const int fd = ::open(path_.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) return;
    const char* data = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, data, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        data += n;
        left -= static_cast<std::size_t>(n);
    }
    ::close(fd);
}

// ---- The process-wide log ----------------------------------------------------------------------

namespace {

struct LogState {
    std::mutex mutex;  // guards everything below
    bool configured = false;
    bool perfEnabled = false;
    std::string perfPath;
    std::unique_ptr<PerfLogWriter> writer;
    std::vector<EventLogCapture*> captures;
    bool toTerminal = false;
    // Read without the lock: true once the log is set up with the performance log off, so that
    // writePerfLine then costs one test.
    std::atomic<bool> knownOff{false};
};

// Made on first use and never destroyed, so that messages logged while the process exits still
// find it; an exit handler writes the pending lines.
LogState& state() {
    // A function-local static is made once even when threads race to it. openlog and the exit
    // handler are set up with it.
    static LogState* s = [] {
        auto* made = new LogState;
        ::openlog(logSubsystem, LOG_PID, LOG_USER);
        std::atexit([] { flushPerfLog(); });
        return made;
    }();
    return *s;
}

// Applies `setup`; the caller holds the state's lock.
void apply(LogState& s, const EventLogSetup& setup) {
    s.configured = true;
    // Echo needs both the set-up flag and a terminal on stderr.
    s.toTerminal = setup.echoToTerminal && ::isatty(STDERR_FILENO) == 1;
    s.perfEnabled = resolvePerfLogEnabled(setup.arguments, setup.defaultsPerfLog);
    const std::string folder =
        setup.cacheDirectory.empty() ? userCacheDirectory() : setup.cacheDirectory;
    s.perfPath = folder + "/" + perfLogFileName;
    // The old writer's destructor drains its queue and joins its thread before a new writer is
    // made. This happens under the state's lock, so concurrent writePerfLine calls wait for it.
    s.writer.reset();  // writes what the previous writer still holds
    if (s.perfEnabled) s.writer = std::make_unique<PerfLogWriter>(s.perfPath);
    // The release store pairs with the acquire load in writePerfLine. knownOff stays false while
    // the performance log is on, so those callers take the locked path.
    s.knownOff.store(!s.perfEnabled, std::memory_order_release);
}

LogState& configuredState(std::unique_lock<std::mutex>& lock) {
    LogState& s = state();
    // The lock goes back to the caller through `lock`, keeping the returned state guarded until
    // the caller's lock ends. A first use applies the default set-up, after which
    // configureEventLog returns false.
    lock = std::unique_lock(s.mutex);
    if (!s.configured) apply(s, EventLogSetup{});
    return s;
}

}  // namespace

bool configureEventLog(EventLogSetup setup) {
    LogState& s = state();
    std::lock_guard lock(s.mutex);
    if (s.configured) return false;
    apply(s, setup);
    return true;
}

void resetEventLogForTesting(EventLogSetup setup) {
    LogState& s = state();
    std::lock_guard lock(s.mutex);
    // Applies even when the log is already configured, unlike configureEventLog.
    apply(s, setup);
}

bool perfLogEnabled() {
    std::unique_lock<std::mutex> lock;
    return configuredState(lock).perfEnabled;
}

std::string perfLogPath() {
    std::unique_lock<std::mutex> lock;
    return configuredState(lock).perfPath;
}

void flushPerfLog() {
    std::unique_lock<std::mutex> lock;
    LogState& s = configuredState(lock);
    // The state's lock is held during the wait, so other threads' perf lines block until the
    // writer is idle.
    if (s.writer) s.writer->flush();
}

void writePerfLine(std::string_view text) {
    // Before configuration knownOff is false, so the first call falls through and configures the
    // log. The time is read before the lock, so waiting does not shift the time stamp.
    if (state().knownOff.load(std::memory_order_acquire)) return;
    const auto now = std::chrono::system_clock::now();
    std::unique_lock<std::mutex> lock;
    LogState& s = configuredState(lock);
    if (!s.perfEnabled || !s.writer) return;
    s.writer->append(perfLogLine(text, now));
}

void logEvent(std::string_view message) {
    // Messages carry outside text (names from files, a compiler's output): never a raw byte that
    // would make the log invalid UTF-8 or steer a terminal.
    const std::string text = printable(message);
    ::syslog(LOG_INFO, "[%s] %s", logCategory, text.c_str());
    {
        std::unique_lock<std::mutex> lock;
        LogState& s = configuredState(lock);
        if (s.toTerminal)
            std::fprintf(stderr, "%s [%s] %s\n", logSubsystem, logCategory, text.c_str());
        for (EventLogCapture* capture : s.captures) capture->add(text);
    }
    // Called after the block ends: writePerfLine takes the same std::mutex, which is not
    // recursive.
    writePerfLine("event " + text);
}

void logProblem(std::string_view message) {
    // When the log already echoes to a terminal, logEvent prints to stderr itself, so this prints
    // only otherwise and avoids a second copy.
    if (!state().toTerminal) {
        const std::string text = printable(message);
        std::fprintf(stderr, "%s [%s] %s\n", logSubsystem, logCategory, text.c_str());
    }
    logEvent(message);
}

// ---- EventLogCapture
// -----------------------------------------------------------------------------

EventLogCapture::EventLogCapture() {
    LogState& s = state();
    std::lock_guard lock(s.mutex);
    // Captures are added and removed under the state's lock, which logEvent also holds while it
    // delivers, so a capture is never destroyed during delivery.
    s.captures.push_back(this);
}

EventLogCapture::~EventLogCapture() {
    LogState& s = state();
    std::lock_guard lock(s.mutex);
    s.captures.erase(std::remove(s.captures.begin(), s.captures.end(), this), s.captures.end());
}

void EventLogCapture::add(std::string_view message) {
    std::lock_guard lock(mutex_);
    messages_.emplace_back(message);
}

std::vector<std::string> EventLogCapture::messages() const {
    std::lock_guard lock(mutex_);
    return messages_;
}

std::vector<std::string> EventLogCapture::messagesStartingWith(std::string_view prefix) const {
    std::lock_guard lock(mutex_);
    std::vector<std::string> out;
    for (const std::string& m : messages_)
        if (std::string_view(m).substr(0, prefix.size()) == prefix) out.push_back(m);
    return out;
}

bool EventLogCapture::contains(std::string_view message) const {
    std::lock_guard lock(mutex_);
    return std::find(messages_.begin(), messages_.end(), message) != messages_.end();
}

void EventLogCapture::clear() {
    std::lock_guard lock(mutex_);
    messages_.clear();
}

}  // namespace quill
