/*
 * Tests the scene registry and catalogue. The registry must keep the shipped scenes in order and
 * pass its own validation. Scene metadata is covered next: heaviness from predicted cost, option
 * lookup and validation, and the JSON form of SceneID. Later tests pin the daily shuffle, which
 * turns a local day number into a cycle and a position in a seeded permutation. They also check
 * that resolve prefers a requested scene, then the daily pick, then the selection, then the
 * fallback. The fixture helpers build small valid catalogues that the validation cases then break
 * one field at a time.
 */
#include <algorithm>
#include <cmath>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "core/SceneCatalog.h"

namespace {

using quill::Date;
using quill::SceneCatalog;
using quill::SceneCost;
using quill::SceneID;
using quill::SceneInfo;
using quill::SceneOption;
using quill::SceneRegistry;
using quill::TimeZone;

// A sound entry to build fixtures from.
SceneInfo entry(std::string id, std::string className = "") {
    // Deriving the class name from the id gives distinct ids distinct class names, so fixtures do
    // not trip the duplicate-class check. The entry is otherwise valid: its one option's default
    // is among its choices, the thumbnail hour is 12 and both costs are positive.
    if (className.empty()) className = id + "Scene";
    return SceneInfo(SceneID(id), "Title of " + id, "Summary.", className,
                     {SceneOption("mode", "Mode", {{"a", "A"}, {"b", "B"}}, "a", std::nullopt)},
                     false, 12.0f, SceneCost(0.5, 0.5), false);
}

// n valid entries named scene0 to scene{n-1}; catalogOf(3) is the "sound" validation case and
// catalogOf(1) the single-scene case.
SceneCatalog catalogOf(int n) {
    std::vector<SceneInfo> scenes;
    for (int i = 0; i < n; ++i) scenes.push_back(entry("scene" + std::to_string(i)));
    return SceneCatalog(scenes);
}

// Midday of the local day `day` days after 2001-01-01 in `zone`.
Date middayOfDay(const TimeZone& zone, int day) { return zone.date(2001, 1, 1 + day, 12); }

// Raw id strings in catalogue order, so lists compare directly with shippedIds.
std::vector<std::string> ids(const std::vector<SceneInfo>& scenes) {
    std::vector<std::string> out;
    for (const SceneInfo& s : scenes) out.push_back(s.id.rawValue);
    return out;
}

// The scenes as they shipped, in catalogue order. New scenes join at the end of
// core/SceneEntries.def, so these keep their places, and the lists below stay where the
// catalogue's lists begin.
const std::vector<std::string> shippedIds = {
    "deepReef",     "fairytaleCastle", "rainyWindowCafe", "alpineLake",       "northernLightsCabin",
    "earthOrbit",   "zenKoiPond",      "neonCityRain",    "nebulaFlythrough", "tropicalBeach",
    "cozyLibrary",  "snowRailway",     "harborCity",      "seaOfClouds",      "cherryGarden",
    "autumnStream", "desertNight"};

// The first `expected.size()` items of `list` (all of it when it is shorter).
std::vector<std::string> head(const std::vector<std::string>& list,
                              const std::vector<std::string>& expected) {
    // min keeps the end iterator inside list, so a list shorter than expected compares unequal
    // instead of reading past its end.
    return {list.begin(), list.begin() + std::ptrdiff_t(std::min(list.size(), expected.size()))};
}

// The shipped scenes alone, whatever joined after them: the days' picks depend on the number of
// scenes, so the pinned picks below are those of this catalogue.
SceneCatalog shippedCatalog() {
    // Takes the registry's first shippedIds.size() scenes, the ones pinned in shippedIds.
    const std::vector<SceneInfo>& all = SceneRegistry::all();
    return SceneCatalog(
        {all.begin(), all.begin() + std::ptrdiff_t(std::min(all.size(), shippedIds.size()))});
}

TEST(SceneRegistry, KeepsTheShippedScenesInOrderAndValidates) {
    // Comparing only the head lets scenes added after the shipped ones pass.
    EXPECT_EQ(head(ids(SceneRegistry::all()), shippedIds), shippedIds);
    EXPECT_EQ(SceneRegistry::catalog().fallback(), SceneInfo::deepReef());
    EXPECT_TRUE(SceneRegistry::upcoming().empty());
    // While nothing is upcoming, the development list is the full list.
    EXPECT_EQ(SceneRegistry::development(), SceneRegistry::all());
    EXPECT_EQ(&SceneRegistry::all(), &SceneRegistry::all());  // built once

    // The live registry must validate with no problems.
    EXPECT_EQ(SceneRegistry::catalog().problems(), std::vector<std::string>{});
    const std::vector<std::string> weather = {"Rainy Window Caf\u00e9", "Alpine Lake",
                                              "Zen Koi Pond", "Harbor City Lights"};
    // weatherTitles and heavyTitles give titles, not ids, in catalogue order.
    EXPECT_EQ(head(SceneRegistry::weatherTitles(), weather), weather);
    const std::vector<std::string> heavy = {"Alpine Lake",           "Northern Lights Cabin",
                                            "Zen Koi Pond",          "Neon City Rain",
                                            "Cherry Blossom Garden", "Autumn Forest Stream"};
    EXPECT_EQ(head(SceneRegistry::heavyTitles(), heavy), heavy);
}

// Each catalogue accessor gives the entry of its own id, and each entry names its class by the
// class's own name, which the registration list enters it under.
TEST(SceneRegistry, EachEntryComesFromItsOwnAccessors) {
    // Each case pairs an accessor's entry with the id it should carry and the class it should
    // name.
    struct Case {
        const SceneInfo& entry;
        SceneID id;
        const char* className;
    };
    const Case cases[] = {
        {SceneInfo::deepReef(), SceneID::deepReef(), "DeepReefScene"},
        {SceneInfo::rainyWindowCafe(), SceneID::rainyWindowCafe(), "RainyWindowScene"},
        {SceneInfo::northernLightsCabin(), SceneID::northernLightsCabin(), "NorthernLightsScene"},
        {SceneInfo::desertNight(), SceneID::desertNight(), "DesertNightScene"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.entry.id, c.id) << c.className;
        // Class names are not always the id plus "Scene": rainyWindowCafe names RainyWindowScene.
        EXPECT_EQ(c.entry.className, c.className);
        // Lookup by id in the registry's catalogue returns an entry equal to the accessor's.
        EXPECT_EQ(SceneRegistry::catalog().info(c.id), c.entry) << c.className;
    }
}

TEST(SceneInfo, HeavinessFollowsTheLoadPredictionAtFullHD) {
    // Deep Reef: (1.4 + 0.59 * 2.0736) * 1.65 * 3 = 13.0 percent; the castle 9.9 percent.
    EXPECT_FALSE(SceneInfo::deepReef().isHeavy());
    EXPECT_FALSE(SceneInfo::fairytaleCastle().isHeavy());
    EXPECT_TRUE(SceneInfo::alpineLake().isHeavy());  // by its flag
    // By cost alone: 15 percent at 1920 x 1080 and 30 fps is 3.0303... ms a frame.
    auto costing = [](double fixedMs) {
        SceneInfo s = entry("x");
        s.cost = SceneCost(fixedMs, 1e-9);
        return s.isHeavy();
    };
    EXPECT_FALSE(costing(3.0));
    EXPECT_TRUE(costing(3.04));
    // milliseconds(pixels) is fixed + perMegapixel * pixels / 1e6; for 2,000,000 pixels that is
    // 1.4 + 0.59 * 2 = 2.58.
    EXPECT_EQ(SceneCost(1.4, 0.59).milliseconds(2000000), 1.4 + 0.59 * 2000000 / 1000000.0);
}

TEST(SceneOption, ValidatesByExactChoiceAndFindsOptionsByKey) {
    const SceneInfo castle = SceneInfo::fairytaleCastle();
    // option(key) returns an optional entry; an unknown key, or a scene without that option, gives
    // nullopt.
    const auto fireworks = castle.option("fireworks");
    ASSERT_TRUE(fireworks.has_value());
    EXPECT_EQ(fireworks->defaultValue, "sometimes");
    EXPECT_EQ(castle.option("sky")->choices.front(),
              SceneOption::Choice("clock", "Darker as the night goes on"));
    EXPECT_EQ(castle.option("missing"), std::nullopt);
    EXPECT_EQ(SceneInfo::deepReef().option("fireworks"), std::nullopt);

    // validated returns the value only when it equals a choice key exactly; it accepts an optional
    // string_view or a std::string.
    EXPECT_EQ(fireworks->validated("off"), "off");
    EXPECT_EQ(fireworks->validated(std::string("often")), "often");
    // None, empty, a different case and a trailing space all fall back to the option's default.
    for (std::optional<std::string_view> bad :
         {std::optional<std::string_view>(), std::optional<std::string_view>(""),
          std::optional<std::string_view>("Off"), std::optional<std::string_view>("off ")}) {
        EXPECT_EQ(fireworks->validated(bad), "sometimes");
    }
}

TEST(SceneID, IsOneBareJsonString) {
    // A SceneID converts to a bare JSON string of its raw value, not to an object.
    const nlohmann::json encoded = SceneID::deepReef();
    EXPECT_EQ(encoded.dump(), "\"deepReef\"");
    EXPECT_EQ(SceneID::deepReef().toJson(), encoded);
    EXPECT_EQ(encoded.get<SceneID>(), SceneID::deepReef());
    EXPECT_EQ(SceneID::fromJson(encoded).value(), SceneID("deepReef"));
    EXPECT_EQ(SceneID("any.thing").description(), "any.thing");  // never checked when made

    // Numbers, null, an object with a rawValue field and an array are all rejected. fromJson
    // signals this with nullopt, while get<SceneID> throws nlohmann's type_error.
    for (const char* text : {"42", "null", "{\"rawValue\":\"deepReef\"}", "[\"deepReef\"]"}) {
        const auto json = nlohmann::json::parse(text);
        EXPECT_FALSE(SceneID::fromJson(json).has_value()) << text;
        EXPECT_THROW((void)json.get<SceneID>(), nlohmann::json::type_error) << text;
    }
}

// shuffledOrder(cycle, n) is a fixed permutation of 0..n-1 for each cycle number, negative cycles
// included, so these orders pin the sequence of daily picks.
TEST(SceneCatalog, ShufflesEachCycleWithTheSeededGenerator) {
    EXPECT_EQ(SceneCatalog::shuffledOrder(0, 17),
              (std::vector<int>{0, 9, 14, 16, 3, 2, 13, 5, 1, 7, 8, 12, 10, 11, 6, 4, 15}));
    EXPECT_EQ(SceneCatalog::shuffledOrder(-1, 17),
              (std::vector<int>{6, 16, 12, 13, 7, 1, 2, 4, 11, 8, 0, 9, 5, 10, 3, 15, 14}));
    EXPECT_EQ(SceneCatalog::shuffledOrder(1, 17),
              (std::vector<int>{13, 12, 16, 14, 4, 3, 1, 11, 10, 5, 7, 8, 2, 15, 9, 6, 0}));
}

// Day d falls in cycle d / 17 (rounded down) at position d mod 17 in shippedIds. Day 1 is index 9
// of cycle 0, tropicalBeach. Day 17 is cycle 1's first, index 13, seaOfClouds. Day -1 is the last
// of cycle -1, index 14, cherryGarden.
TEST(SceneCatalog, PicksTheSceneOfEachDay) {
    struct Case {
        int day;
        const char* scene;
    };
    const Case cases[] = {
        {0, "deepReef"},
        {1, "tropicalBeach"},
        {2, "cherryGarden"},
        {16, "autumnStream"},
        {17, "seaOfClouds"},
        {18, "harborCity"},
        {-1, "cherryGarden"},
        // Cycle 46 opens with index 7, which closed cycle 45: its first two are exchanged.
        {782, "deepReef"},
        {783, "neonCityRain"},
        {784, "tropicalBeach"},
    };
    const SceneCatalog catalog = shippedCatalog();
    // Picks depend only on the local day number, so midday of the same local date gives the same
    // scene in zones far apart.
    for (const char* zoneName : {"UTC", "America/New_York", "Pacific/Kiritimati"}) {
        const TimeZone zone = TimeZone::named(zoneName).value();
        for (const Case& c : cases) {
            // middayOfDay keeps the instant well away from local midnight in each zone.
            EXPECT_EQ(catalog.dailyPick(middayOfDay(zone, c.day), zone)->id, SceneID(c.scene))
                << "day " << c.day << " in " << zoneName;
        }
        // Any moment of 2001-01-01 in the zone is day 0.
        EXPECT_EQ(SceneCatalog::dayNumber(zone.date(2001, 1, 1, 0, 0, 0), zone), 0);
        EXPECT_EQ(SceneCatalog::dayNumber(zone.date(2001, 1, 1, 23, 59, 59), zone), 0);
    }

    // Counts cycles whose raw order opens with the previous cycle's last index; each of these
    // needs the opening exchange, and 50 occur in the first 1000 cycles.
    int adjusted = 0;
    for (int cycle = 0; cycle < 1000; ++cycle) {
        adjusted += SceneCatalog::shuffledOrder(cycle, 17)[0] ==
                    SceneCatalog::shuffledOrder(cycle - 1, 17).back();
    }
    EXPECT_EQ(adjusted, 50);
}

TEST(SceneCatalog, ShowsEverySceneOnceACycleAndNeverTwiceInARow) {
    struct Case {
        int n;
        std::vector<int> firstDays;
    };
    // For 17 scenes the first days match shuffledOrder(0, 17). For 2 scenes, days 1 and 2 both
    // give index 0 because the exchange can undo itself.
    const Case cases[] = {
        {2, {1, 0, 0, 1, 0, 1, 0, 1, 0, 1}},
        {3, {2, 1, 0, 2, 0, 1, 2, 1, 0, 2, 0, 1}},
        {17, {0, 9, 14}},
    };
    for (const Case& c : cases) {
        for (std::size_t d = 0; d < c.firstDays.size(); ++d) {
            EXPECT_EQ(SceneCatalog::dailyIndex(std::int64_t(d), c.n), c.firstDays[d])
                << "n " << c.n << " day " << d;
        }
        // -1 is never an index, so the first day cannot fail the no-repeat check. previous then
        // carries across cycle boundaries, which is where repeats could arise.
        int previous = -1;
        for (std::int64_t cycle = -40; cycle < 300; ++cycle) {
            std::set<int> seen;
            for (int p = 0; p < c.n; ++p) {
                const int index = SceneCatalog::dailyIndex(cycle * c.n + p, c.n);
                seen.insert(index);
                // With two scenes the exchange can undo itself (the opening pair is the whole
                // cycle), so a scene may show twice in a row there: days 1 and 2 above.
                if (c.n > 2) {
                    EXPECT_NE(index, previous) << "n " << c.n << " day " << cycle * c.n + p;
                }
                previous = index;
            }
            // Each cycle, negative ones included, shows every index exactly once.
            EXPECT_EQ(int(seen.size()), c.n);
        }
    }

    // Catalogues too small to shuffle.
    const TimeZone utc = TimeZone::utc();
    // An empty catalogue has no pick.
    EXPECT_EQ(SceneCatalog().dailyPick(Date{0}, utc), std::nullopt);
    const SceneCatalog one = catalogOf(1);
    // A single scene is picked on every day, before and after the epoch.
    for (int day : {-1000, 0, 5, 99999})
        EXPECT_EQ(one.dailyPick(middayOfDay(utc, day), utc), one.scenes[0]);
}

TEST(SceneCatalog, CountsDaysByTheLocalCalendar) {
    // dayNumber counts local calendar days from 2001-01-01 in the given zone, not 24-hour spans.
    const TimeZone oslo = TimeZone::named("Europe/Oslo").value();
    // Same local day, morning and night; either side of local midnight.
    const Date morning = oslo.date(2024, 3, 31, 0, 30);  // the day the clocks go forward
    const Date night = oslo.date(2024, 3, 31, 23, 59, 59);
    EXPECT_EQ(SceneCatalog::dayNumber(morning, oslo), SceneCatalog::dayNumber(night, oslo));
    // Two seconds past 23:59:59 is the next local day.
    EXPECT_EQ(SceneCatalog::dayNumber(night.addingTimeInterval(2), oslo),
              SceneCatalog::dayNumber(night, oslo) + 1);
    // 2001-01-01 to 2024-03-31 is 8490 days.
    EXPECT_EQ(SceneCatalog::dayNumber(morning, oslo), 8490);
    // The same instant may be different days in different zones.
    const Date instant = TimeZone::utc().date(2010, 6, 1, 23, 30);
    // 23:30 UTC on 1 June is already 2 June in Oslo, which is ahead of UTC in summer.
    EXPECT_EQ(SceneCatalog::dayNumber(instant, oslo),
              SceneCatalog::dayNumber(instant, TimeZone::utc()) + 1);
    // Before the epoch the numbers are negative.
    EXPECT_EQ(SceneCatalog::dayNumber(oslo.date(2000, 12, 31, 23, 59, 59), oslo), -1);
    // 2000 is a leap year, so its first day is 366 days before the epoch.
    EXPECT_EQ(SceneCatalog::dayNumber(oslo.date(2000, 1, 1, 12), oslo), -366);

    // Where a clock change skips midnight (São Paulo, 1999-10-03 began at 01:00), consecutive
    // days still have consecutive numbers, before the epoch as after it.
    const TimeZone saoPaulo = TimeZone::named("America/Sao_Paulo").value();
    // 1999-09-28 is 461 days before 2001-01-01, so the ten days run from -461 to -452, across the
    // skipped midnight.
    for (int day = 0; day < 10; ++day) {
        const Date noon = saoPaulo.date(1999, 9, 28 + day, 12);
        EXPECT_EQ(SceneCatalog::dayNumber(noon, saoPaulo), -461 + day) << day;
    }
}

// Order of resolve: a requested id found in the catalogue wins. Otherwise shuffle gives the daily
// pick, which is tropicalBeach on day 1. Otherwise the selected id is used if it exists, and
// deepReef is the last resort.
TEST(SceneCatalog, ResolvesRequestThenShuffleThenSelectionThenFallback) {
    const SceneCatalog catalog = shippedCatalog();
    const TimeZone utc = TimeZone::utc();
    const Date day1 = middayOfDay(utc, 1);  // the scene of day 1 is tropicalBeach
    struct Case {
        const char* selected;
        std::optional<SceneID> requested;
        bool shuffle;
        const char* expected;
    };
    const Case cases[] = {
        {"earthOrbit", SceneID("desertNight"), true, "desertNight"},
        {"earthOrbit", SceneID("nope"), false, "earthOrbit"},
        {"earthOrbit", SceneID("nope"), true, "tropicalBeach"},
        {"earthOrbit", std::nullopt, true, "tropicalBeach"},
        {"earthOrbit", std::nullopt, false, "earthOrbit"},
        {"gone", std::nullopt, false, "deepReef"},
        {"gone", SceneID("alsoGone"), false, "deepReef"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(catalog.resolve(SceneID(c.selected), c.requested, c.shuffle, day1, utc).id,
                  SceneID(c.expected))
            << c.selected << " / " << (c.requested ? c.requested->rawValue : "none") << " / "
            << c.shuffle;
    }
    // An empty catalogue has no fallback and throws logic_error.
    EXPECT_THROW((void)SceneCatalog().fallback(), std::logic_error);
}

TEST(SceneCatalog, ValidationNamesEachFault) {
    // Pairs a valid entry with a changed one, so the reported problems name only the broken entry.
    auto with = [](auto change) {
        SceneInfo s = entry("broken");
        change(s);
        return SceneCatalog({entry("good"), s});
    };
    struct Case {
        const char* name;
        SceneCatalog catalog;
        std::vector<std::string> problems;
    };
    // Catalogue-wide duplicate problems come before per-entry ones. Duplicate ids and classes are
    // reported once each, while per-entry faults repeat for each offending entry, as the dotted id
    // does twice in the last case. Within an entry, the title or class problem precedes the dot
    // problem.
    const Case cases[] = {
        {"sound", catalogOf(3), {}},
        {"empty", SceneCatalog(), {"no scenes"}},
        {"dotted id and no title",
         with([](SceneInfo& s) {
             s.id = SceneID("bro.ken");
             s.title = "";
         }),
         {"bro.ken: missing title or class", "bro.ken: ids can't contain dots"}},
        {"no class",
         with([](SceneInfo& s) { s.className = ""; }),
         {"broken: missing title or class"}},
        {"same id twice",
         SceneCatalog({entry("a", "A"), entry("a", "B")}),
         {"duplicate scene ids"}},
        {"same class twice",
         SceneCatalog({entry("a", "C"), entry("b", "C")}),
         {"duplicate class names"}},
        {"same option key twice",
         with([](SceneInfo& s) { s.options.push_back(s.options.front()); }),
         {"broken: duplicate option keys"}},
        {"default not a choice",
         with([](SceneInfo& s) {
             // The default "Slow" is the choice's title, not its key "slow"; defaults are checked
             // against keys, so this fails.
             s.options.push_back(
                 SceneOption("speed", "Speed", {{"slow", "Slow"}}, "Slow", std::nullopt));
         }),
         {"broken.speed: default isn't a choice"}},
        {"option without choices",
         with([](SceneInfo& s) { s.options.front().choices.clear(); }),
         {"broken.mode: default isn't a choice"}},
        {"negative fixed cost",
         with([](SceneInfo& s) { s.cost = SceneCost(-0.1, 1); }),
         {"broken: cost must be measured"}},
        {"zero cost per megapixel",
         with([](SceneInfo& s) { s.cost = SceneCost(0, 0); }),
         {"broken: cost must be measured"}},
        {"zero fixed cost is fine", with([](SceneInfo& s) { s.cost = SceneCost(0, 0.1); }), {}},
        {"hour 24",
         with([](SceneInfo& s) { s.thumbnailHour = 24; }),
         {"broken: thumbnail hour out of range"}},
        {"negative hour",
         with([](SceneInfo& s) { s.thumbnailHour = -0.5f; }),
         {"broken: thumbnail hour out of range"}},
        {"hour not a number",
         with([](SceneInfo& s) { s.thumbnailHour = std::numeric_limits<float>::quiet_NaN(); }),
         {"broken: thumbnail hour out of range"}},
        {"everything at once",
         SceneCatalog({entry("x.y", "C"), entry("x.y", "C")}),
         {"duplicate scene ids", "duplicate class names", "x.y: ids can't contain dots",
          "x.y: ids can't contain dots"}},
    };
    // problems() returns the messages in a fixed order, so whole vectors are compared.
    for (const Case& c : cases) EXPECT_EQ(c.catalog.problems(), c.problems) << c.name;
}

}  // namespace
