/*
 * Builds the one-line JSON "perf" record from the plain values of a PerfInterval, and samples the
 * process's CPU time and memory for it. line() formats the driver's totals and calls displayObject
 * for each display. It passes the same elapsed seconds to each, so every rate in the line shares
 * one divisor. Every fractional number goes through fixed(). cpuSeconds() returns getrusage's
 * running total since the process started, not a per-interval figure.
 */
#include "QuillmereApp/PerformanceReport.h"

#include <sys/resource.h>

#include <charconv>
#include <fstream>
#include <sstream>

namespace quill {

// std::to_chars never consults the locale, so the decimal point is always '.'. A value too long
// for 64 characters, such as 1e70 with 2 decimals, fails and reads "0".
std::string PerformanceReport::fixed(double value, int decimals) {
    char buffer[64];
    const auto result =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
    if (result.ec != std::errc()) return "0";
    return std::string(buffer, result.ptr);
}

std::string PerformanceReport::displayObject(const PerfDisplay& d, double elapsed) {
    const FrameStats::Totals& t = d.totals;
    const long shown = t.frames + t.stills;
    // Still frames count as shown frames here. For example, 0.5 GPU seconds over 200 frames and 50
    // stills gives 2.00 ms. With nothing shown the value is 0 rather than a division by zero.
    const double gpuMsPerFrame = shown < 1 ? 0 : t.gpuSeconds / static_cast<double>(shown) * 1000;
    std::string s = "{\"display\":" + std::to_string(d.displayID);
    s += ",\"px\":\"" + std::to_string(d.drawableWidth) + "x" + std::to_string(d.drawableHeight) +
         "\"";
    s += ",\"decision\":\"" + d.label + "\"";
    s += std::string(",\"covered\":") + (d.covered ? "true" : "false");
    // Only rendered frames make the rate, and stills are reported on their own. For example, 600
    // frames over 10 s gives "60.0".
    s += ",\"fps\":" + fixed(static_cast<double>(t.frames) / elapsed, 1);
    s += ",\"stills\":" + std::to_string(t.stills);
    s += ",\"gpuMsPerFrame\":" + fixed(gpuMsPerFrame, 2);
    // GPU seconds as a share of wall time: 1.5 s over 10 s gives "15.00".
    s += ",\"gpuBusyPct\":" + fixed(t.gpuSeconds / elapsed * 100, 2);
    return s + "}";
}

const char* PerformanceReport::gpuTimeSource(const FrameStats::Totals& t) {
    // Checked from both sources down to neither, so a mix of sources wins over either one alone.
    if (t.timedByTimestamps > 0 && t.timedByCompletion > 0) return "mixed";
    if (t.timedByTimestamps > 0) return "timestamps";
    return t.timedByCompletion > 0 ? "completion" : "none";
}

std::string PerformanceReport::line(const PerfInterval& r) {
    const FrameStats::Totals& t = r.driver;
    const double encodeMs =
        t.commandBuffers < 1 ? 0 : t.encodeSeconds / static_cast<double>(t.commandBuffers) * 1000;
    std::string displays;
    for (const PerfDisplay& d : r.displays) {
        if (!displays.empty()) displays += ",";
        displays += displayObject(d, r.elapsed);
    }
    std::string s = "perf {\"seconds\":" + fixed(r.elapsed, 1);
    s += ",\"scene\":\"" + r.scene + "\"";
    // Can pass 100 when several cores work. For example, 12 CPU seconds over 10 s gives "120.00".
    s += ",\"cpuPctOfOneCore\":" + fixed(r.cpuSeconds / r.elapsed * 100, 2);
    s += ",\"footprintMB\":" + fixed(r.footprintMB, 1);
    s += ",\"gpuBusyPctAll\":" + fixed(t.gpuSeconds / r.elapsed * 100, 2);
    s += std::string(",\"gpuTime\":\"") + gpuTimeSource(t) + "\"";
    s += ",\"commandBuffers\":" + std::to_string(t.commandBuffers);
    s += ",\"ticks\":" + std::to_string(t.ticks);
    s += ",\"skippedBusy\":" + std::to_string(t.skippedBusy);
    s += ",\"encodeMs\":" + fixed(encodeMs, 3);
    // 0.2 s of simulation over 10 s gives "20.0" ms per second.
    s += ",\"simMsPerSecond\":" + fixed(t.simSeconds / r.elapsed * 1000, 1);
    s += ",\"uiStallMaxMs\":" + fixed(r.uiStallMs, 1);
    s += ",\"thermal\":\"" + r.thermal + "\"";
    s += ",\"displays\":[" + displays + "]}";
    return s;
}

double PerformanceReport::cpuSeconds() {
    rusage usage{};
    // A failed call reads as 0 CPU seconds rather than an error.
    if (getrusage(RUSAGE_SELF, &usage) != 0) return 0;
    const auto seconds = [](const timeval& t) {
        return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1000000.0;
    };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

double PerformanceReport::footprintMB(const std::string& smapsRollup) {
    std::istringstream in(smapsRollup);
    std::string line;
    long kilobytes = 0;
    bool found = false;
    while (std::getline(in, line)) {
        // Each figure counts only at the very start of a line. from_chars stops at the " kB" unit,
        // and a line whose number cannot be parsed adds nothing.
        for (const char* key : {"Private_Dirty:", "SwapPss:"}) {
            const std::string k(key);
            if (line.compare(0, k.size(), k) != 0) continue;
            long value = 0;
            const char* first = line.c_str() + k.size();
            while (*first == ' ' || *first == '\t') ++first;
            if (std::from_chars(first, line.c_str() + line.size(), value).ec == std::errc()) {
                kilobytes += value;
                found = true;
            }
        }
    }
    // The figures are in kB, so this divides by 1024. For example, 2048 kB dirty plus 512 kB
    // swapped gives 2.5 MiB.
    return found ? static_cast<double>(kilobytes) * 1024.0 / 1048576.0 : 0;
}

double PerformanceReport::footprintMB() {
    std::ifstream file("/proc/self/smaps_rollup");
    // A missing or unreadable file gives 0, the same as text with neither figure.
    if (!file) return 0;
    std::stringstream text;
    text << file.rdbuf();
    return footprintMB(text.str());
}

}  // namespace quill
