#include "platform/defaults/ArgumentDefaults.h"
#include "platform/defaults/SettingsDefaults.h"
#include "platform/defaults/UserDefaults.h"

#include <cstdlib>
#include <filesystem>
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
    struct Case {
        DefaultsValue value;
        bool b;
        std::int64_t i;
        double d;
        std::optional<std::string> s;
    };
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
        const std::string label = toString(c.value).value_or("<data>");
        EXPECT_EQ(toBool(c.value), c.b) << label;
        EXPECT_EQ(toInteger(c.value), c.i) << label;
        EXPECT_DOUBLE_EQ(toDouble(c.value), c.d) << label;
        EXPECT_EQ(toString(c.value), c.s) << label;
    }
    EXPECT_EQ(toData(std::string("{}")), (DefaultsData{'{', '}'}));
    EXPECT_EQ(toData(std::int64_t{1}), std::nullopt);
}

TEST(MemoryDefaults, GetSetRemoveAndAbsentReadsAsNothing) {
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
    ArgumentDefaults d(stored, {"quillmere", "-simulateBattery", "YES", "-quitAfter", "5"});

    EXPECT_TRUE(d.boolValue("simulateBattery"));
    EXPECT_EQ(d.integer("quitAfter"), 5);
    EXPECT_EQ(d.string("scene"), "deepReef");  // not overridden: the stored value

    d.setBool("simulateBattery", false);  // goes to the store; the argument still wins this run
    d.remove("quitAfter");
    EXPECT_TRUE(d.boolValue("simulateBattery"));
    EXPECT_EQ(d.integer("quitAfter"), 5);
    EXPECT_FALSE(stored->boolValue("simulateBattery"));
    EXPECT_FALSE(stored->contains("quitAfter"));
}

TEST(SettingsDefaults, ValuesSurviveTheFileRoundTrip) {
    TempDir dir;
    const std::string file = (dir.path / "Quillmere.conf").string();
    const DefaultsData json{'{', '"', 'a', '"', ':', '1', '}', '\n', 0, 0xff};
    {
        SettingsDefaults d(file);
        d.setBool("welcomed", true);
        d.setInteger("quitAfter", -3);
        d.setDouble("previewHour", 6.25);
        d.setString("scene", "rainy, window @café");
        d.setString("slashy", "x");
        d.setData("settings", json);
        d.setBool("gone", true);
        d.remove("gone");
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
        EXPECT_EQ(d.fileName(), (dir.path / "Quillmere" / "Quillmere.conf").string());
        d.setString("scene", "nebula");
    }  // written on destruction
    EXPECT_TRUE(fs::exists(dir.path / "Quillmere" / "Quillmere.conf"));
    EXPECT_EQ(SettingsDefaults().string("scene"), "nebula");
}
