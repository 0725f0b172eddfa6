// The performance report: the exact line, and the model's report over fake windows.

#include "tests/QuillmereApp/model/AppFakes.h"

#include <QFile>
#include <clocale>

#include "QuillmereApp/PerformanceReport.h"

namespace quill::testing {
namespace {

// Every field is filled so each derived number can be traced by hand: cpuPctOfOneCore is 1.23456 s
// over 10.0004 s, about 12.345, printed 12.35; gpuBusyPctAll is 0.9 s of 10 s, 9.00; encodeMs is
// 0.15 s over 300 command buffers, 0.500; simMsPerSecond is 0.4 s over 10 s times 1000, 40.0.
TEST(PerformanceReport, GoldenLine) {
    PerfInterval r;
    r.elapsed = 10.0004;
    r.scene = "deepReef";
    r.cpuSeconds = 1.23456;
    r.footprintMB = 87.25;
    r.driver.frames = 450;
    r.driver.commandBuffers = 300;
    r.driver.gpuSeconds = 0.9;
    r.driver.encodeSeconds = 0.15;
    r.driver.skippedBusy = 2;
    r.driver.ticks = 302;
    r.driver.simSeconds = 0.4;
    // A nonzero count of completion-timed buffers makes gpuTime read completion; the idle test
    // below, with none, reads none.
    r.driver.timedByCompletion = 290;
    r.uiStallMs = 12.34;
    r.thermal = "fair";
    PerfDisplay main;
    main.displayID = 69733248;
    main.drawableWidth = 5120;
    main.drawableHeight = 2880;
    main.label = "Animating at 30 fps";
    // Main display: 300 frames over 10 s give 30.0 fps, 0.6 s over 300 frames give 2.00 ms per
    // frame, and 0.6 s of 10 s give 6.00 percent busy.
    main.totals.frames = 300;
    main.totals.stills = 0;
    main.totals.gpuSeconds = 0.6;
    PerfDisplay side;
    side.displayID = 2;
    side.drawableWidth = 1920;
    side.drawableHeight = 1080;
    side.label = "Paused while covered by other windows";
    side.covered = true;
    // No frames but one still, and gpuMsPerFrame is 10.00, which is 0.01 s over that one still:
    // stills count in the per-frame divisor while fps stays 0.0.
    side.totals.stills = 1;
    side.totals.gpuSeconds = 0.01;
    r.displays = {main, side};
    EXPECT_EQ(
        PerformanceReport::line(r),
        "perf "
        "{\"seconds\":10.0,\"scene\":\"deepReef\",\"cpuPctOfOneCore\":12.35,\"footprintMB\":87.2,"
        "\"gpuBusyPctAll\":9.00,\"gpuTime\":\"completion\",\"commandBuffers\":300,\"ticks\":302,"
        "\"skippedBusy\":2,\"encodeMs\":0.500,\"simMsPerSecond\":40.0,\"uiStallMaxMs\":12.3,"
        "\"thermal\":\"fair\",\"displays\":["
        "{\"display\":69733248,\"px\":\"5120x2880\",\"decision\":\"Animating at 30 "
        "fps\",\"covered\":false,"
        "\"fps\":30.0,\"stills\":0,\"gpuMsPerFrame\":2.00,\"gpuBusyPct\":6.00},"
        "{\"display\":2,\"px\":\"1920x1080\",\"decision\":\"Paused while covered by other "
        "windows\","
        "\"covered\":true,\"fps\":0.0,\"stills\":1,\"gpuMsPerFrame\":10.00,\"gpuBusyPct\":0.10}]}");
}

// With nothing counted, each ratio whose divisor is zero prints as zero at its usual precision,
// and no displays print as an empty list.
TEST(PerformanceReport, AnIdleIntervalHasZeroesAndNoDisplaysAnEmptyList) {
    PerfInterval r;
    r.elapsed = 10;
    r.scene = "alpha";
    r.thermal = "nominal";
    EXPECT_EQ(
        PerformanceReport::line(r),
        "perf {\"seconds\":10.0,\"scene\":\"alpha\",\"cpuPctOfOneCore\":0.00,\"footprintMB\":0.0,"
        "\"gpuBusyPctAll\":0.00,\"gpuTime\":\"none\",\"commandBuffers\":0,\"ticks\":0,"
        "\"skippedBusy\":0,"
        "\"encodeMs\":0.000,\"simMsPerSecond\":0.0,\"uiStallMaxMs\":0.0,\"thermal\":\"nominal\","
        "\"displays\":[]}");
}

TEST(PerformanceReport, NumbersIgnoreTheProcessLocale) {
    const char* old = std::setlocale(LC_NUMERIC, nullptr);
    // Copied because the buffer setlocale returns may be overwritten by the next call.
    const std::string saved = old ? old : "C";
    if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8")) GTEST_SKIP() << "no German locale installed";
    // German writes a comma as decimal separator; fixed must still write a point.
    EXPECT_EQ(PerformanceReport::fixed(12.345, 1), "12.3");
    // Restored in every case, since a failed EXPECT does not end the test and the process locale
    // is shared with later tests.
    std::setlocale(LC_NUMERIC, saved.c_str());
}

TEST(PerformanceReport, FootprintFromSmapsRollup) {
    const std::string rollup =
        "00400000-7fff0000 ---p 00000000 00:00 0  [rollup]\n"
        "Rss:              204800 kB\n"
        "Private_Clean:      1024 kB\n"
        "Private_Dirty:     81920 kB\n"
        "SwapPss:            2048 kB\n";
    EXPECT_DOUBLE_EQ(PerformanceReport::footprintMB(rollup), 82.0);
    EXPECT_EQ(PerformanceReport::footprintMB(std::string("nothing here\n")), 0.0);
    // Without an argument both read the running test process, so only a positive value is
    // required.
    EXPECT_GT(PerformanceReport::footprintMB(), 0.0);
    EXPECT_GT(PerformanceReport::cpuSeconds(), 0.0);
}

class PerfModelTest : public ModelTest {};

TEST_F(PerfModelTest, TheModelReportsAndResetsTheTotals) {
    resetEventLogForTesting(EventLogSetup{{"-perfLog"}, false, dir.path().toStdString()});
    AppModel& m = started();
    EXPECT_TRUE(m.perfTimerRunning());
    fakeSystem->setCovered(22, true);
    m.driver()->stats.update([](FrameStats::Totals& t) { t.commandBuffers = 4, t.ticks = 9; });
    // 20 frames on display 11 over the 10 s step below give the 2.0 fps expected in the first
    // report.
    surfaceOf(11).stats().update([](FrameStats::Totals& t) { t.frames = 20; });
    now += 10;
    m.perfReport();
    now += 10;
    // The second report must show zeros, so the first one reset the driver and display totals.
    m.perfReport();
    flushPerfLog();
    QFile file(QString::fromStdString(perfLogPath()));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    std::vector<std::string> reports;
    for (const QByteArray& line : file.readAll().split('\n'))
        if (line.contains(" perf {")) reports.push_back(line.toStdString());
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_NE(reports[0].find("\"commandBuffers\":4,\"ticks\":9,"), std::string::npos);
    EXPECT_NE(
        reports[0].find("{\"display\":11,\"px\":\"1920x1080\",\"decision\":\"Animating at 30 fps\","
                        "\"covered\":false,\"fps\":2.0,"),
        std::string::npos);
    EXPECT_NE(reports[0].find("{\"display\":22,\"px\":\"1920x1080\",\"decision\":\"" +
                              std::string(label(PauseReason::covered)) + "\",\"covered\":true,"),
              std::string::npos);
    EXPECT_NE(reports[1].find("\"commandBuffers\":0,\"ticks\":0,"), std::string::npos);
    EXPECT_NE(reports[1].find("\"fps\":0.0,\"stills\":0,\"gpuMsPerFrame\":0.00"),
              std::string::npos);
    // Turns the perf log back off so later tests in this process do not write to it.
    resetEventLogForTesting(EventLogSetup{{}, false, dir.path().toStdString()});
}

}  // namespace
}  // namespace quill::testing
