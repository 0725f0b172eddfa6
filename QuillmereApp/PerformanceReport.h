#pragma once
// The performance report: one line every ten seconds while the performance log is on, summing up
// the interval just past: the process's CPU and memory, the frame driver's totals and, per
// wallpaper display, its decision, frame rate, still frames and GPU load. A measuring aid only;
// nothing reads the file back. The line is built here from plain values, so that its exact form
// is tested; the model gathers the values and hands the line to writePerfLine.

#include <cstdint>
#include <string>
#include <vector>

#include "engine/FrameStats.h"

namespace quill {

struct PerfDisplay {
    std::uint32_t displayID = 0;
    int drawableWidth = 0, drawableHeight = 0;  // the surface's drawable, in pixels
    std::string label;                          // the label of the surface's decision
    bool covered = false;                       // the window is covered by other windows
    FrameStats::Totals totals;                  // the surface's totals for the interval
};

struct PerfInterval {
    double elapsed = 0.001;  // seconds since the previous report (at least 0.001)
    std::string scene;       // the id of the scene shown
    double cpuSeconds = 0;   // process CPU seconds used in the interval
    double footprintMB = 0;
    FrameStats::Totals driver;          // the driver's totals for the interval
    std::string thermal;                // "nominal", "fair", "serious" or "critical"
    std::vector<PerfDisplay> displays;  // in display-index order
    double uiStallMs = 0;               // the main thread's longest stall in the interval
};

class PerformanceReport {
public:
    static constexpr double intervalSeconds = 10;

    // The report line, starting with "perf {" (the log adds the time stamp).
    static std::string line(const PerfInterval& interval);
    // One display's object of the "displays" list.
    static std::string displayObject(const PerfDisplay& display, double elapsed);

    // User plus system CPU time of the process, in seconds.
    static double cpuSeconds();
    // The process's own memory in MiB: its private dirty pages plus its swapped-out share, from
    // /proc/self/smaps_rollup; 0 when that cannot be read.
    static double footprintMB();
    // The same from the text of an smaps_rollup file; 0 when it holds neither figure.
    static double footprintMB(const std::string& smapsRollup);

    // Fixed-point with `decimals` decimals, in the C locale whatever the process's locale is.
    static std::string fixed(double value, int decimals);
    // Where the interval's GPU times came from: "timestamps", "completion" (seen by the CPU),
    // "mixed" or "none" (no command buffer finished).
    static const char* gpuTimeSource(const FrameStats::Totals& totals);
};

}  // namespace quill
