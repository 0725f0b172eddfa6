/*
 * Tests the defaults stores and the conversions they share. The typed readers turn any stored
 * bool, integer, double, text or bytes into the type asked for. An in-memory store gets, sets and
 * removes values. An argument layer reads "-key value" pairs from the command line and puts them
 * in front of a backing store for one run without writing them there. A file-backed store
 * round-trips values through a settings file, finds its default file under XDG_CONFIG_HOME,
 * recovers what it can from a cut-off file, and reports a file it cannot read or save through
 * problem().
 */
#include "platform/defaults/ArgumentDefaults.h"
#include "platform/defaults/SettingsDefaults.h"
#include "platform/defaults/UserDefaults.h"

#include "core/Settings.h"

#include <cstdlib>

#include <sys/stat.h>
#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <limits>
#include <memory>

#include <gtest/gtest.h>

#include "tests/support/TempDir.h"

namespace fs = std::filesystem;
using namespace quill;

namespace {

using test::TempDir;

}  // namespace

TEST(DefaultsConversion, TypedReadersConvertStoredTextsAndNumbers) {
    using namespace defaults_conversion;
    // One stored value and what each typed reader must return for it; s is nullopt only for raw
    // bytes, which have no text form.
    struct Case {
        DefaultsValue value;
        bool b;
        std::int64_t i;
        double d;
        std::optional<std::string> s;
    };
    // Doubles are cut toward zero for integers (2.75 gives 2, -2.75 gives -2). Text is read by its
    // leading number after spaces (" 30" gives 30, "007s" gives 7). Text reads as true for "YES"
    // or "true", and otherwise only if that leading integer is nonzero, so "-0.5" is false. A
    // 20-digit text clamps to the int64 maximum but reads as 1e20 as a double. Bytes give false, 0
    // and no string.
    const Case cases[] = {
        {true, true, 1, 1.0, "1"},
        {std::int64_t{0}, false, 0, 0.0, "0"},
        {std::int64_t{-7}, true, -7, -7.0, "-7"},
        {2.75, true, 2, 2.75, "2.75"},
        {-2.75, true, -2, -2.75, "-2.75"},
        {std::string("YES"), true, 0, 0.0, "YES"},
        {std::string("true"), true, 0, 0.0, "true"},
        {std::string("NO"), false, 0, 0.0, "NO"},
        {std::string("false"), false, 0, 0.0, "false"},
        {std::string(" 30"), true, 30, 30.0, " 30"},
        {std::string("-0.5"), false, 0, -0.5, "-0.5"},
        {std::string("007s"), true, 7, 7.0, "007s"},
        {std::string("99999999999999999999"), true, std::numeric_limits<std::int64_t>::max(), 1e20,
         "99999999999999999999"},
        {std::string(""), false, 0, 0.0, ""},
        {DefaultsData{1, 2}, false, 0, 0.0, std::nullopt},
    };
    for (const Case& c : cases) {
        // Each failure is labelled with the value's text, or "<data>" for byte values.
        const std::string label = toString(c.value).value_or("<data>");
        EXPECT_EQ(toBool(c.value), c.b) << label;
        EXPECT_EQ(toInteger(c.value), c.i) << label;
        EXPECT_DOUBLE_EQ(toDouble(c.value), c.d) << label;
        EXPECT_EQ(toString(c.value), c.s) << label;
    }
    // A string converts to its characters as bytes, while a number has no byte form.
    EXPECT_EQ(toData(std::string("{}")), (DefaultsData{'{', '}'}));
    EXPECT_EQ(toData(std::int64_t{1}), std::nullopt);
}

TEST(MemoryDefaults, GetSetRemoveAndAbsentReadsAsNothing) {
    // A fresh store has no keys, so every reader returns its empty result: false, 0 or nullopt.
    MemoryDefaults d;
    EXPECT_FALSE(d.contains("welcomed"));
    EXPECT_FALSE(d.boolValue("welcomed"));
    EXPECT_EQ(d.integer("quitAfter"), 0);
    EXPECT_EQ(d.string("scene"), std::nullopt);
    EXPECT_EQ(d.data("settings"), std::nullopt);

    d.setBool("welcomed", true);
    d.setInteger("quitAfter", 30);
    d.setDouble("previewHour", 21.5);
    d.setString("scene", "deepReef");
    d.setData("settings", {'{', '}'});
    EXPECT_TRUE(d.boolValue("welcomed"));
    EXPECT_EQ(d.integer("quitAfter"), 30);
    EXPECT_DOUBLE_EQ(d.doubleValue("previewHour"), 21.5);
    EXPECT_EQ(d.string("scene"), "deepReef");
    EXPECT_EQ(d.data("settings"), (DefaultsData{'{', '}'}));

    d.remove("scene");
    // Removing a key that was never set is harmless and leaves the other keys in place.
    d.remove("never-set");
    EXPECT_FALSE(d.contains("scene"));
    EXPECT_TRUE(d.contains("welcomed"));
}

TEST(ArgumentDefaults, ParsesKeyValuePairs) {
    using Map = std::map<std::string, std::string, std::less<>>;
    struct Case {
        std::vector<std::string> arguments;
        Map expected;
    };
    // "-1.5" after a key is still taken as its value, but "-scene" after "-perfLog" starts a new
    // key and leaves perfLog with none. A repeated key keeps its last value. A word with no
    // leading dash, a bare "-" and a final key with no value are all dropped.
    const Case cases[] = {
        {{"/usr/bin/quillmere"}, {}},
        {{"/usr/bin/quillmere", "-scene", "deepReef", "-quitAfter", "30"},
         {{"scene", "deepReef"}, {"quitAfter", "30"}}},
        {{"quillmere", "-perfLog", "-scene", "alpineLake"}, {{"scene", "alpineLake"}}},
        {{"quillmere", "-previewHour", "-1.5"}, {{"previewHour", "-1.5"}}},
        {{"quillmere", "-scene", "a", "-scene", "b"}, {{"scene", "b"}}},
        {{"quillmere", "stray", "-", "x", "-weather"}, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(parseArgumentOverrides(c.arguments), c.expected)
            << ::testing::PrintToString(c.arguments);
}

TEST(ArgumentDefaults, ArgumentsWinForTheRunWithoutBeingStored) {
    auto stored = std::make_shared<MemoryDefaults>();
    stored->setBool("simulateBattery", false);
    stored->setString("scene", "deepReef");
    // The first argument is the program path and is never read as a key.
    ArgumentDefaults d(stored, {"quillmere", "-simulateBattery", "YES", "-quitAfter", "5"});

    EXPECT_TRUE(d.boolValue("simulateBattery"));
    EXPECT_EQ(d.integer("quitAfter"), 5);
    EXPECT_EQ(d.string("scene"), "deepReef");  // not overridden: the stored value

    d.setBool("simulateBattery", false);  // goes to the store; the argument still wins this run
    // Removing a key that exists only as an argument changes nothing: it still reads 5, and the
    // store never had it.
    d.remove("quitAfter");
    EXPECT_TRUE(d.boolValue("simulateBattery"));
    EXPECT_EQ(d.integer("quitAfter"), 5);
    // The write reached the backing store even though reads during the run still show the
    // argument.
    EXPECT_FALSE(stored->boolValue("simulateBattery"));
    EXPECT_FALSE(stored->contains("quitAfter"));
}

TEST(SettingsDefaults, ValuesSurviveTheFileRoundTrip) {
    TempDir dir;
    const std::string file = (dir.path / "Quillmere.conf").string();
    // The bytes include a zero and 0xff, so the round trip must keep bytes that are not text
    // unchanged.
    const DefaultsData json{'{', '"', 'a', '"', ':', '1', '}', '\n', 0, 0xff};
    {
        SettingsDefaults d(file);
        d.setBool("welcomed", true);
        d.setInteger("quitAfter", -3);
        d.setDouble("previewHour", 6.25);
        // A comma, an "@" and a non-ASCII letter test that such text survives the file format
        // unaltered.
        d.setString("scene", "rainy, window @café");
        d.setString("slashy", "x");
        d.setData("settings", json);
        // A key set and then removed before sync must not reach the file.
        d.setBool("gone", true);
        d.remove("gone");
        // The block ends here, so the second store below can only read what reached the disk.
        d.sync();
    }
    SettingsDefaults d(file);
    EXPECT_TRUE(d.boolValue("welcomed"));
    EXPECT_EQ(d.integer("quitAfter"), -3);
    EXPECT_DOUBLE_EQ(d.doubleValue("previewHour"), 6.25);
    EXPECT_EQ(d.string("scene"), "rainy, window @café");
    EXPECT_EQ(d.data("settings"), json);
    EXPECT_FALSE(d.contains("gone"));
    EXPECT_FALSE(d.contains("missing"));
}

TEST(SettingsDefaults, TheUserFileLivesInTheConfigFolder) {
    TempDir dir;
    ::setenv("XDG_CONFIG_HOME", dir.path.c_str(), 1);
    {
        SettingsDefaults d;
        // With no file given, the path is the config folder from XDG_CONFIG_HOME, plus
        // "Quillmere/Quillmere.conf".
        EXPECT_EQ(d.fileName(), (dir.path / "Quillmere" / "Quillmere.conf").string());
        d.setString("scene", "nebula");
    }  // written on destruction
    // The Quillmere subfolder did not exist before, so writing the file must create it.
    EXPECT_TRUE(fs::exists(dir.path / "Quillmere" / "Quillmere.conf"));
    EXPECT_EQ(SettingsDefaults().string("scene"), "nebula");
}

// A file cut short inside the settings record's text (before its closing quote) still gives the
// text up to the cut, from which the record keeps what stood whole.
TEST(SettingsDefaults, AFileCutInsideTheRecordGivesTheTextUpToTheCut) {
    TempDir dir;
    const fs::path file = dir.path / "Quillmere.conf";
    // The settings value is a quoted string with escaped quotes, cut inside a key, so the file
    // never closes the quote.
    std::ofstream(file)
        << "[General]\nwelcomed=true\n"
           "settings=\"{\\\"scene\\\":\\\"harborCity\\\",\\\"fpsCap\\\":15,\\\"quali";
    SettingsDefaults d(file.string());
    EXPECT_TRUE(d.boolValue("welcomed"));
    const auto data = d.data("settings");
    ASSERT_TRUE(data.has_value());
    // decodeReporting returns the settings it could keep together with a report of any damage.
    const DecodedSettings decoded = QuillSettings::decodeReporting(
        std::string_view(reinterpret_cast<const char*>(data->data()), data->size()));
    EXPECT_EQ(decoded.settings.scene, SceneID::harborCity());
    EXPECT_EQ(decoded.settings.fpsCap, 15);
    // The cut is reported as damage, not hidden, even though scene and fpsCap were recovered.
    EXPECT_TRUE(decoded.damage.has_value());
}

// A store it cannot read is never handed to QSettings (a FIFO would hold it up, and it would
// write over what it could not read), and one it cannot write keeps what is written for the run;
// either way problem() names the file and the reason.
TEST(SettingsDefaults, AStoreThatCannotBeReadOrSavedSaysSoAndKeepsWritesForTheRun) {
    TempDir dir;
    const fs::path fifo = dir.path / "fifo.conf", folder = dir.path / "folder.conf";
    // Creates a FIFO, one of the three unreadable stores below.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    fs::create_directory(folder);
    // A FIFO, a directory, and a path that treats the FIFO as if it were a folder.
    for (const fs::path& path : {fifo, folder, dir.path / "fifo.conf" / "below.conf"}) {
        SCOPED_TRACE(path.string());
        SettingsDefaults d(path.string());
        ASSERT_TRUE(d.problem().has_value());
        // rfind with a start of 0 checks that problem() begins with the path and "couldn't be
        // read".
        EXPECT_EQ(d.problem()->rfind(path.string() + " couldn't be read: ", 0), 0u) << *d.problem();
        // A write to an unreadable store is still kept in memory for the run.
        d.setBool("welcomed", true);
        EXPECT_TRUE(d.boolValue("welcomed"));
        // Neither the FIFO nor the folder was written over or replaced.
        EXPECT_TRUE(fs::is_fifo(fifo) && fs::is_directory(folder));
    }

    // A file in a folder it may not write: what is there is read, what is written is kept in
    // memory. Root writes anywhere: the system test's read-only folder covers it there.
    if (::geteuid() == 0) return;
    const fs::path file = dir.path / "Quillmere.conf";
    { SettingsDefaults(file.string()).setString("scene", "nebula"); }
    // Removes write permission from the folder that holds the file, while the file itself stays
    // readable.
    fs::permissions(dir.path, fs::perms::owner_write, fs::perm_options::remove);
    SettingsDefaults d(file.string());
    EXPECT_EQ(d.string("scene"), "nebula");
    d.setString("scene", "koiPond");
    EXPECT_EQ(d.string("scene"), "koiPond");
    ASSERT_TRUE(d.problem().has_value());
    // The full message names the file and the system's reason.
    EXPECT_EQ(*d.problem(), file.string() + " can't be saved: Permission denied");
    // Restores the folder's write permission; a new store on the same file then reports no
    // problem.
    fs::permissions(dir.path, fs::perms::owner_write, fs::perm_options::add);
    EXPECT_EQ(SettingsDefaults(file.string()).problem(), std::nullopt);
}
