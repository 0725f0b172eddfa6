/*
 * Checks the settings record against its stored JSON form. customRecord gives a record with every
 * field off its default, so any field that falls back shows up as an inequality. decodeReporting
 * returns the settings plus an optional damage message. The tests hold that a missing or
 * wrong-typed key costs only its own field, the wrong type without damage. An unparsable value, a
 * bad member inside sceneOptions or place, or a record cut short costs only what it touches and
 * does report damage. decode, unlike fromJson, corrects out-of-range values as sanitized does;
 * Quality's raw values and per-scene options are checked too.
 */
#include "core/Settings.h"

#include <functional>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace quill {
namespace {

using nlohmann::json;

// A record with every field away from its default, so that a field falling back shows.
QuillSettings customRecord() {
    QuillSettings s;
    s.scene = SceneID::alpineLake();
    s.userPaused = true;
    s.quality = Quality::half;
    s.fpsCap = 15;
    s.runOnBattery = true;
    s.batterySaver = true;
    s.batterySaverOnBattery = false;
    s.parallax = false;
    s.pointerReacts = false;
    s.idleSceneEnabled = true;
    s.idleMinutes = 7;
    s.secondaryFullRate = true;
    s.shuffleDaily = true;
    s.sceneOptions = {{"rainyWindowCafe.view", "cafe"}, {"alpineLake.weather", "snow"}};
    s.place = Place("Bergen", 60.39299, 5.32415);
    s.useLocation = true;
    return s;
}

// Goes through dump and decode, so each case takes the same text path as a stored record,
// including the range corrections that decode applies.
QuillSettings decodeJson(const json& object) { return QuillSettings::decode(object.dump()); }

TEST(Quality, CasesTitlesAndScales) {
    struct Case {
        Quality quality;
        const char* raw;
        const char* title;
        float scale;
    };
    const Case cases[] = {
        {Quality::auto_, "auto", "Auto", 1.0f},
        {Quality::full, "full", "Full resolution", 1.0f},
        {Quality::half, "half", "Half resolution", 0.5f},
    };
    // The loop pairs allQualities with cases by index, so a quality added without a case fails
    // here instead of being skipped.
    ASSERT_EQ(allQualities.size(), std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        EXPECT_EQ(allQualities[i], c.quality);
        EXPECT_EQ(rawValue(c.quality), c.raw);
        EXPECT_EQ(title(c.quality), c.title);
        // Exact float comparison holds because 1.0 and 0.5 are exactly representable.
        EXPECT_EQ(scale(c.quality), c.scale);
        EXPECT_EQ(qualityFromRawValue(c.raw), c.quality);
    }
    // Parsing takes only the exact raw value: the capitalised form and the empty string give no
    // quality.
    EXPECT_EQ(qualityFromRawValue("Full"), std::nullopt);
    EXPECT_EQ(qualityFromRawValue(""), std::nullopt);
}

TEST(QuillSettings, Defaults) {
    const QuillSettings s;
    EXPECT_EQ(s.scene, SceneID::deepReef());
    EXPECT_EQ(s.quality, Quality::auto_);
    EXPECT_EQ(s.fpsCap, 30);
    EXPECT_EQ(s.idleMinutes, 10);
    EXPECT_TRUE(s.batterySaverOnBattery);
    EXPECT_TRUE(s.parallax);
    EXPECT_TRUE(s.pointerReacts);
    EXPECT_FALSE(s.userPaused || s.runOnBattery || s.batterySaver || s.idleSceneEnabled ||
                 s.secondaryFullRate || s.shuffleDaily || s.useLocation);
    EXPECT_TRUE(s.sceneOptions.empty());
    EXPECT_FALSE(s.place.has_value());
    // An empty object decodes to the defaults, so every field has a fallback when its key is
    // absent.
    EXPECT_EQ(decodeJson(json::object()), s);
}

TEST(QuillSettings, RoundTripAndStoredForm) {
    const QuillSettings custom = customRecord();
    const auto text = custom.encoded();
    ASSERT_TRUE(text.has_value()) << text.error();
    const DecodedSettings decoded = QuillSettings::decodeReporting(*text);
    EXPECT_EQ(decoded.settings, custom);
    EXPECT_EQ(decoded.damage, std::nullopt);

    const json stored = json::parse(*text);
    // Sixteen keys, one per field of customRecord with place included; the default record below
    // has fifteen because a place with no value is left out.
    EXPECT_EQ(stored.size(), 16u);
    EXPECT_EQ(stored["scene"], "alpineLake");
    EXPECT_EQ(stored["quality"], "half");
    EXPECT_EQ(stored["fpsCap"], 15);
    EXPECT_EQ(stored["sceneOptions"],
              json({{"rainyWindowCafe.view", "cafe"}, {"alpineLake.weather", "snow"}}));
    // Place's constructor truncated the coordinates toward zero to four decimals, 60.39299 to
    // 60.3929 and 5.32415 to 5.3241, and the stored form keeps those.
    EXPECT_EQ(stored["place"],
              json({{"name", "Bergen"}, {"latitude", 60.3929}, {"longitude", 5.3241}}));
    // The older pointer key is still read on decode, as ValuesAndRanges shows, but it is never
    // written.
    EXPECT_FALSE(stored.contains("fishReactToPointer"));

    const auto plain = QuillSettings().encoded();
    ASSERT_TRUE(plain.has_value());
    const json defaults = json::parse(*plain);
    EXPECT_EQ(defaults.size(), 15u);
    EXPECT_FALSE(defaults.contains("place"));
    EXPECT_EQ(defaults["quality"], "auto");
    // An empty option map is written as an empty object, not omitted.
    EXPECT_EQ(defaults["sceneOptions"], json::object());
}

// Every key, missing or holding a value of the wrong type, falls back alone: the other fifteen
// fields keep the stored values.
TEST(QuillSettings, EachBadKeyCostsOnlyItself) {
    struct Key {
        const char* name;
        json wrong;
        // Puts the one field back to its default, which is what decoding should give when this key
        // is bad.
        std::function<void(QuillSettings&)> reset;
    };
    const QuillSettings d;
    const Key keys[] = {
        {"scene", 5, [&](QuillSettings& s) { s.scene = d.scene; }},
        {"userPaused", "yes", [&](QuillSettings& s) { s.userPaused = d.userPaused; }},
        {"quality", "ultra", [&](QuillSettings& s) { s.quality = d.quality; }},
        {"fpsCap", "15", [&](QuillSettings& s) { s.fpsCap = d.fpsCap; }},
        {"runOnBattery", 1, [&](QuillSettings& s) { s.runOnBattery = d.runOnBattery; }},
        {"batterySaver", json::array(), [&](QuillSettings& s) { s.batterySaver = d.batterySaver; }},
        {"batterySaverOnBattery", "false",
         [&](QuillSettings& s) { s.batterySaverOnBattery = d.batterySaverOnBattery; }},
        {"parallax", nullptr, [&](QuillSettings& s) { s.parallax = d.parallax; }},
        {"pointerReacts", 0, [&](QuillSettings& s) { s.pointerReacts = d.pointerReacts; }},
        {"idleSceneEnabled", json::object(),
         [&](QuillSettings& s) { s.idleSceneEnabled = d.idleSceneEnabled; }},
        {"idleMinutes", 7.5, [&](QuillSettings& s) { s.idleMinutes = d.idleMinutes; }},
        {"secondaryFullRate", "true",
         [&](QuillSettings& s) { s.secondaryFullRate = d.secondaryFullRate; }},
        {"shuffleDaily", 2.0, [&](QuillSettings& s) { s.shuffleDaily = d.shuffleDaily; }},
        {"sceneOptions", json({{"rainyWindowCafe.view", 3}}),
         [&](QuillSettings& s) { s.sceneOptions = d.sceneOptions; }},
        {"place", json({{"latitude", 1}, {"longitude", 2}}),
         [&](QuillSettings& s) { s.place = d.place; }},
        {"useLocation", "on", [&](QuillSettings& s) { s.useLocation = d.useLocation; }},
    };
    const json full = customRecord().toJson();
    // The table must cover every stored key, so a field added to the record without an entry here
    // fails the count.
    ASSERT_EQ(full.size(), std::size(keys));
    for (const Key& key : keys) {
        SCOPED_TRACE(key.name);
        QuillSettings expected = customRecord();
        key.reset(expected);

        json missing = full;
        // erase returns how many members it removed; 1 proves the table's name matches the stored
        // key.
        ASSERT_EQ(missing.erase(key.name), 1u);
        EXPECT_EQ(decodeJson(missing), expected);

        json wrong = full;
        wrong[key.name] = key.wrong;
        // A wrong type still parses, so it is dropped silently; only unparsable text sets damage,
        // as the next test shows.
        const DecodedSettings decoded = QuillSettings::decodeReporting(wrong.dump());
        EXPECT_EQ(decoded.settings, expected);
        EXPECT_EQ(decoded.damage, std::nullopt);  // writing it back loses nothing
    }
}

// A value that cannot even be parsed costs only its key, like a wrong type, but the record
// reports that it was not read whole.
TEST(QuillSettings, DamageInOneValueCostsOnlyThatKey) {
    struct Case {
        const char* what;
        const char* key;
        std::string raw;  // the key's value as stored
        std::function<void(QuillSettings&)> reset;
    };
    const QuillSettings d;
    // In the option case the reset drops only rainyWindowCafe.view, so alpineLake.weather from the
    // same object must survive. 9u << 20 is 9,437,184 bytes.
    const Case cases[] = {
        {"not UTF-8", "scene", "\"deep\xffReef\"", [&](QuillSettings& s) { s.scene = d.scene; }},
        {"Latin-1 place name", "place",
         "{\"name\": \"Troms\xf8\", \"latitude\": 69.6, \"longitude\": 18.9}",
         [&](QuillSettings& s) { s.place = d.place; }},
        {"broken sequence in one option", "sceneOptions",
         "{\"rainyWindowCafe.view\": \"\xc3\x28\", \"alpineLake.weather\": \"snow\"}",
         [&](QuillSettings& s) { s.sceneOptions.erase("rainyWindowCafe.view"); }},
        {"larger than the reader takes", "quality", "\"" + std::string(9u << 20, 'h') + "\"",
         [&](QuillSettings& s) { s.quality = d.quality; }},
        {"nested too deeply", "sceneOptions", std::string(100000, '[') + std::string(100000, ']'),
         [&](QuillSettings& s) { s.sceneOptions = d.sceneOptions; }},
        {"malformed number", "fpsCap", "15x", [&](QuillSettings& s) { s.fpsCap = d.fpsCap; }},
    };
    const json full = customRecord().toJson();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        json rest = full;
        rest.erase(c.key);
        // Splices the damaged member in front: rest.dump() starts with its opening brace, which
        // substr(1) drops, so the text reads {"key": raw, followed by every other member as
        // dumped.
        const std::string text =
            std::string("{\"") + c.key + "\": " + c.raw + ", " + rest.dump().substr(1);
        QuillSettings expected = customRecord();
        c.reset(expected);
        const DecodedSettings decoded = QuillSettings::decodeReporting(text);
        EXPECT_EQ(decoded.settings, expected);
        ASSERT_TRUE(decoded.damage.has_value());
        // The damage message names the key whose value was lost.
        EXPECT_NE(decoded.damage->find(c.key), std::string::npos) << *decoded.damage;
    }

    // Members the record does not read are passed over, however large or damaged.
    const std::string unknown =
        "{\"volume\": \"" + std::string(9u << 20, '\xff') + "\", " + full.dump().substr(1);
    const DecodedSettings decoded = QuillSettings::decodeReporting(unknown);
    EXPECT_EQ(decoded.settings, customRecord());
    EXPECT_EQ(decoded.damage, std::nullopt);
}

// Inside "sceneOptions" and "place" each member stands alone too: a bad byte or a wrong type
// costs that one option or that one member, and the record says it was not read whole.
TEST(QuillSettings, DamageInsideTheOptionsOrThePlaceCostsOnlyThatMember) {
    // Four options: harborCity.weather holds a bad byte and alpineLake.weather a number, so only
    // harborCity.light and koiPond.rain should survive. The place's extra note member holds a bad
    // byte, but name, latitude and longitude are whole.
    const std::string options = R"("sceneOptions": {"harborCity.weather": "r)"
                                "\xff"
                                R"(in", "harborCity.light": "dusk", )"
                                R"("alpineLake.weather": 3, "koiPond.rain": "heavy"})";
    const std::string place =
        R"("place": {"name": "Oslo", "latitude": 59.9, "longitude": 10.7, "note": "x)"
        "\xfe"
        R"("})";
    const DecodedSettings decoded = QuillSettings::decodeReporting(
        "{\"fpsCap\": 15, " + options + ", " + place + ", \"scene\": \"harborCity\"}");
    QuillSettings expected;
    expected.fpsCap = 15;
    expected.scene = SceneID::harborCity();
    expected.sceneOptions = {{"harborCity.light", "dusk"}, {"koiPond.rain", "heavy"}};
    expected.place = Place("Oslo", 59.9, 10.7);
    EXPECT_EQ(decoded.settings, expected);
    ASSERT_TRUE(decoded.damage.has_value());
    // The damage path quotes the outer key and the member, joins them with a dot and follows them
    // with a colon and a space. Only the byte damage is checked here, not the wrong-typed
    // alpineLake.weather.
    EXPECT_NE(decoded.damage->find("\"sceneOptions\".\"harborCity.weather\": "), std::string::npos)
        << *decoded.damage;
    EXPECT_NE(decoded.damage->find("\"place\".\"note\": "), std::string::npos) << *decoded.damage;

    // A damaged field the place needs costs the place, and only the place.
    const DecodedSettings noName = QuillSettings::decodeReporting(
        "{\"place\": {\"name\": \"Troms\xf8\", \"latitude\": 69.6, \"longitude\": 18.9}, "
        "\"fpsCap\": 15}");
    // name is a member the place needs, so its bad byte drops the whole place while fpsCap after
    // it is still read.
    EXPECT_EQ(noName.settings.place, std::nullopt);
    EXPECT_EQ(noName.settings.fpsCap, 15);
}

// A record cut short anywhere keeps every member that stood whole before the cut: strings and
// objects show their own end, numbers and words may have lost their last characters.
TEST(QuillSettings, ARecordCutShortKeepsWhatStoodWholeBeforeTheCut) {
    const std::string record =
        R"({"scene": "harborCity", "fpsCap": 15, "quality": "half", )"
        R"("sceneOptions": {"harborCity.light": "dusk", "harborCity.weather": "rain"}, )"
        R"("place": {"name": "Bergen", "latitude": 60.3929, "longitude": 5.3241}, "idleMinutes": 7, "userPaused": true})";
    // Bit flags for the members each cut should leave, combined with | in the table below.
    enum Kept { scene = 1, fps = 2, quality = 4, light = 8, weather = 16, place = 32, idle = 64 };
    // Worked cuts: after "fpsCap": 1 the number might have been 15 or longer, so it is lost, while
    // the comma in "fpsCap": 15, proves it whole. A cut inside longitude drops the place, which
    // needs all three members. Options before a cut survive even though their object is unclosed.
    // Even "userPaused": true at the very end is lost, since nothing shows the word ended.
    const std::pair<const char*, int> cuts[] = {
        // the cut falls just after this text
        {R"({"sce)", 0},
        {R"("harborCi)", 0},
        {R"("harborCity")", scene},
        {R"("fpsCap": 1)", scene},
        {R"("fpsCap": 15,)", scene | fps},
        {R"("harborCity.light": "du)", scene | fps | quality},
        {R"("harborCity.light": "dusk", )", scene | fps | quality | light},
        {R"("rain"})", scene | fps | quality | light | weather},
        {R"("longitude": 5.32)", scene | fps | quality | light | weather},
        {R"("userPaused": tr)", scene | fps | quality | light | weather | place | idle},
        {R"("userPaused": true)", scene | fps | quality | light | weather | place | idle},
    };
    for (const auto& [after, kept] : cuts) {
        SCOPED_TRACE(after);
        // find takes the first occurrence: the quoted "harborCity" first matches the scene value,
        // not the option keys, and the cut lands just after the matched text.
        const std::size_t at = record.find(after);
        ASSERT_NE(at, std::string::npos);
        QuillSettings expected;
        if (kept & scene) expected.scene = SceneID::harborCity();
        if (kept & fps) expected.fpsCap = 15;
        if (kept & quality) expected.quality = Quality::half;
        if (kept & light) expected.sceneOptions["harborCity.light"] = "dusk";
        if (kept & weather) expected.sceneOptions["harborCity.weather"] = "rain";
        if (kept & place) {
            expected.place = Place();  // as stored, without a second truncation
            expected.place->name = "Bergen";
            expected.place->latitude = 60.3929;
            expected.place->longitude = 5.3241;
        }
        if (kept & idle) expected.idleMinutes = 7;
        const DecodedSettings decoded =
            QuillSettings::decodeReporting(record.substr(0, at + std::string_view(after).size()));
        EXPECT_EQ(decoded.settings, expected);
        // Every cut reports damage, even the one missing only the closing brace.
        EXPECT_TRUE(decoded.damage.has_value());
    }
}

TEST(QuillSettings, ValuesAndRanges) {
    struct Case {
        const char* name;
        json record;
        std::function<void(QuillSettings&)> expect;  // applied to the defaults
    };
    // fpsCap 24 and 60 fall back to the default 30, while 15 stays, even written as 15.0.
    // idleMinutes is clamped into 1 to 120: 0 and -40 give 1, and 500 and 10^10 give 120 rather
    // than wrapping; 7 is kept. Quality is case-sensitive, and a valid pointerReacts wins over the
    // older key. A place outside the coordinate range, or null, leaves none, and an unknown scene
    // name is kept as stored.
    const Case cases[] = {
        {"fpsCap 24 is corrected", {{"fpsCap", 24}}, [](QuillSettings&) {}},
        {"fpsCap 60 is corrected", {{"fpsCap", 60}}, [](QuillSettings&) {}},
        {"fpsCap 15 stays", {{"fpsCap", 15}}, [](QuillSettings& s) { s.fpsCap = 15; }},
        {"fpsCap 15.0 is a whole number",
         {{"fpsCap", 15.0}},
         [](QuillSettings& s) { s.fpsCap = 15; }},
        {"fpsCap beyond any integer", {{"fpsCap", 1e30}}, [](QuillSettings&) {}},
        {"idleMinutes 0", {{"idleMinutes", 0}}, [](QuillSettings& s) { s.idleMinutes = 1; }},
        {"idleMinutes negative",
         {{"idleMinutes", -40}},
         [](QuillSettings& s) { s.idleMinutes = 1; }},
        {"idleMinutes 500", {{"idleMinutes", 500}}, [](QuillSettings& s) { s.idleMinutes = 120; }},
        {"idleMinutes past 32 bits",
         {{"idleMinutes", 10000000000LL}},
         [](QuillSettings& s) { s.idleMinutes = 120; }},
        {"idleMinutes 7 (not offered, kept)",
         {{"idleMinutes", 7}},
         [](QuillSettings& s) { s.idleMinutes = 7; }},
        {"quality full",
         {{"quality", "full"}},
         [](QuillSettings& s) { s.quality = Quality::full; }},
        {"quality in capitals", {{"quality", "FULL"}}, [](QuillSettings&) {}},
        {"older pointer key alone",
         {{"fishReactToPointer", false}},
         [](QuillSettings& s) { s.pointerReacts = false; }},
        {"newer pointer key wins",
         {{"pointerReacts", true}, {"fishReactToPointer", false}},
         [](QuillSettings&) {}},
        {"bad newer key falls to older",
         {{"pointerReacts", "x"}, {"fishReactToPointer", false}},
         [](QuillSettings& s) { s.pointerReacts = false; }},
        {"place latitude 95 dropped",
         {{"place", {{"name", "x"}, {"latitude", 95}, {"longitude", 0}}}},
         [](QuillSettings&) {}},
        {"place longitude -180.5 dropped",
         {{"place", {{"name", "x"}, {"latitude", 0}, {"longitude", -180.5}}}},
         [](QuillSettings&) {}},
        {"place null", {{"place", nullptr}}, [](QuillSettings&) {}},
        {"place on the edge kept",
         {{"place", {{"name", "Pole"}, {"latitude", -90}, {"longitude", 180}}}},
         [](QuillSettings& s) {
             s.place = Place();
             s.place->name = "Pole";
             s.place->latitude = -90;
             s.place->longitude = 180;
         }},
        {"unknown keys ignored",
         {{"volume", 11}, {"scene", "harborCity"}},
         [](QuillSettings& s) { s.scene = SceneID::harborCity(); }},
        {"unknown scene kept for the apply step",
         {{"scene", "noSuchScene"}},
         [](QuillSettings& s) { s.scene = SceneID("noSuchScene"); }},
    };
    for (const Case& c : cases) {
        QuillSettings expected;
        c.expect(expected);
        EXPECT_EQ(decodeJson(c.record), expected) << c.name;
    }
    // Decoding alone checks no ranges.
    const auto raw = QuillSettings::fromJson({{"fpsCap", 24}, {"idleMinutes", 500}});
    ASSERT_TRUE(raw.has_value());
    EXPECT_EQ(raw->fpsCap, 24);
    EXPECT_EQ(raw->idleMinutes, 500);
    // sanitized turns the uncorrected 24 back into the default 30.
    EXPECT_EQ(raw->sanitized().fpsCap, 30);
}

TEST(QuillSettings, MalformedInputGivesDefaults) {
    const std::string deep(100000, '[');
    // Builds a record whose scene string alone is 9 MiB.
    const std::string huge = R"({"scene": ")" + std::string(9u << 20, 'a') + R"("})";
    const std::string cases[] = {
        "",
        "not json",
        "[1, 2]",
        "42",
        "null",
        "\"deepReef\"",
        "{",
        "{\"scene\": }",
        deep,
        huge,
        "{\"scene\": \"\xff\xfe\"}",  // not UTF-8
    };
    const QuillSettings defaults;
    // No stored text at all also decodes to the defaults.
    EXPECT_EQ(QuillSettings::decode(std::nullopt), defaults);
    for (const std::string& text : cases) {
        const DecodedSettings decoded = QuillSettings::decodeReporting(text);
        EXPECT_EQ(decoded.settings, defaults) << text.substr(0, 40);
        // Only an empty record holds nothing that writing over it could lose.
        EXPECT_EQ(decoded.damage.has_value(), !text.empty()) << text.substr(0, 40);
    }
    // fromJson rejects a non-object outright; the fallback to defaults happens in decode.
    EXPECT_FALSE(QuillSettings::fromJson(json::array()).has_value());
}

TEST(QuillSettings, EncodingFailsInsteadOfWritingNothing) {
    // Each record holds a string that encoding rejects: bytes that are not UTF-8 in the scene or
    // the place name, or a 9 MiB scene. encoded must return an error with a message rather than a
    // text.
    QuillSettings badScene;
    badScene.scene = SceneID(std::string("reef\xff"));
    QuillSettings badPlace;
    badPlace.place = Place(std::string("Troms\xf8"), 69.6, 18.9);  // Latin-1, not UTF-8
    QuillSettings tooLarge;
    tooLarge.scene = SceneID(std::string(9u << 20, 'a'));
    for (const QuillSettings& s : {badScene, badPlace, tooLarge}) {
        const auto text = s.encoded();
        ASSERT_FALSE(text.has_value());
        EXPECT_FALSE(text.error().empty());
    }
}

TEST(QuillSettings, OptionsSetAndGet) {
    const SceneInfo& cafe = SceneInfo::rainyWindowCafe();
    const SceneOption view = *cafe.option("view");  // "street" (default) or "cafe"
    const SceneOption rain = *cafe.option("rain");  // default "weather"

    QuillSettings s;
    EXPECT_EQ(s.option(view, cafe.id), "street");
    // Options are stored under the scene id and the option name joined by a dot.
    s.setOption(view, cafe.id, "cafe");
    EXPECT_EQ(s.sceneOptions,
              (std::map<std::string, std::string>{{"rainyWindowCafe.view", "cafe"}}));
    EXPECT_EQ(s.option(view, cafe.id), "cafe");
    EXPECT_EQ(s.option(view, SceneID::alpineLake()), "street");  // stored per scene

    s.setOption(view, cafe.id, "street");  // choosing the default removes the key
    EXPECT_TRUE(s.sceneOptions.empty());
    s.setOption(view, cafe.id, "cafe");
    s.setOption(view, cafe.id, "balcony");  // not a choice: counts as the default
    EXPECT_TRUE(s.sceneOptions.empty());

    // A stored value that is no longer a choice reads as the default.
    s.sceneOptions["rainyWindowCafe.rain"] = "drizzle";
    EXPECT_EQ(s.option(rain, cafe.id), "weather");

    s.setOption(view, cafe.id, "cafe");
    // options returns one value per option the scene declares, each read through the same default
    // rules, and nullopt for a name it does not declare.
    const SceneOptionValues values = s.options(cafe);
    EXPECT_EQ(values.values.size(), cafe.options.size());
    EXPECT_EQ(values["view"], "cafe");
    EXPECT_EQ(values["rain"], "weather");
    EXPECT_EQ(values["missing"], std::nullopt);

    // A scene with no options yields an empty value set.
    EXPECT_EQ(s.options(SceneInfo::deepReef()), SceneOptionValues());
}

}  // namespace
}  // namespace quill
