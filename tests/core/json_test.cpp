/*
 * Tests the JSON reader in two modes. parseJson reads a whole document and returns either a value
 * or an error text; it refuses damaged input, nesting past its depth limit and text past a byte
 * limit. parseJsonMembers picks the wanted members out of a top-level object one at a time. A
 * damaged member goes into a damage list while the other members are still read. The member reader
 * applies its limits to each value separately, not to the whole object.
 */
#include <string>

#include <gtest/gtest.h>

#include "core/Json.h"

namespace {

TEST(ParseJson, AcceptsDocumentsAndRefusesDamageWithAReason) {
    auto ok = quill::parseJson(R"({"scene":"deepReef","n":[1,2]})");
    ASSERT_TRUE(ok.has_value());
    EXPECT_EQ((*ok)["scene"], "deepReef");

    // Each text is empty, cut short, missing a value or followed by extra bytes. Every refusal
    // must mention "malformed", and streaming the text names the case that failed.
    for (std::string bad : {"", "{", "{\"a\":}", "[1,2", "nul", "{\"a\":1}x"}) {
        auto r = quill::parseJson(bad);
        ASSERT_FALSE(r.has_value()) << bad;
        EXPECT_NE(r.error().find("malformed"), std::string::npos) << bad;
    }
}

TEST(ParseJson, RefusesDeepNestingAndOversizeDocuments) {
    // A hundred thousand levels must be refused with their own message rather than "malformed".
    // Sixty-three levels still parse under the default options.
    std::string deep = std::string(100000, '[') + std::string(100000, ']');
    auto r = quill::parseJson(deep);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error(), "document is nested too deeply");

    std::string within = std::string(63, '[') + std::string(63, ']');
    EXPECT_TRUE(quill::parseJson(within).has_value());

    // The text is 101 bytes against a limit of 50, so it is refused although its content, a single
    // number, is valid.
    auto big = quill::parseJson(std::string(100, ' ') + "1", {.maxBytes = 50});
    ASSERT_FALSE(big.has_value());
    EXPECT_EQ(big.error(), "document is too large");
}

}  // namespace

namespace quill {
namespace {

using nlohmann::json;

// Only members named "a" and "b" are wanted; any other member, such as "skip", is passed over and
// never appears in the values.
constexpr std::string_view wantedAB[] = {"a", "b"};

// Members are told apart by the text's structure alone: strings and brackets inside a value (or
// in a member passed over) never end it early, and a damaged value costs only its own member.
TEST(ParseJsonMembers, ReadsEachWantedMemberOnItsOwn) {
    struct Case {
        std::string text;
        json values;
        std::size_t damage;  // lines of damage
    };
    // Worked cases: with duplicate names the later "a" (2) wins, but a damaged later duplicate
    // leaves no "a" at all. Five nested arrays exceed maxDepth 4 while three do not. Bad bytes
    // inside a skipped member cost nothing.
    const Case cases[] = {
        {R"({"a": "x,}]\"", "skip": {"a": [1, "}"]}, "b": [1, {"c": "]"}]})",
         {{"a", "x,}]\""}, {"b", json::array({1, {{"c", "]"}}})}},
         0},
        {"\xEF\xBB\xBF {\n} ", json::object(), 0},
        {R"({"a\"": 1, "a": 2})", {{"a", 2}}, 0},
        {R"({"a": 1, "a": 2})", {{"a", 2}}, 0},
        {R"({"a": 1, "a": 2x})", json::object(), 1},
        {"{\"a\": \"bad \xff byte\", \"b\": true}", {{"b", true}}, 1},
        {"{\"a\xff\": 1, \"b\": true}", {{"b", true}}, 1},
        {R"({"a": [[[1]]], "b": })", {{"a", json::parse("[[[1]]]")}}, 1},
        {R"({"a": [[[[[1]]]]], "b": 1})", {{"b", 1}}, 1},
        {R"({"b": 1} trailing)", {{"b", 1}}, 1},
        {"{\"skip\": \"" + std::string(100, '\xff') + "\", \"a\": 0}", {{"a", 0}}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Every case runs under maxBytes 1000 and maxDepth 4.
        const auto members = parseJsonMembers(c.text, wantedAB, {.maxBytes = 1000, .maxDepth = 4});
        ASSERT_TRUE(members.has_value()) << members.error();
        EXPECT_EQ(members->values, c.values);
        EXPECT_EQ(members->damage.size(), c.damage);
    }

    // The limits hold per value, not for the whole object.
    const std::string big = R"({"a": ")" + std::string(2000, 'x') + R"(", "skip": ")" +
                            std::string(2000, 'y') + R"(", "b": 1})";
    // "a" holds a 2000-byte string over maxBytes 1000, so only "a" is damaged, and its message is
    // prefixed with its quoted name. "skip" is just as long but is passed over without damage, and
    // "b" still reads.
    const auto members = parseJsonMembers(big, wantedAB, {.maxBytes = 1000});
    ASSERT_TRUE(members.has_value());
    EXPECT_EQ(members->values, json({{"b", 1}}));
    ASSERT_EQ(members->damage.size(), 1u);
    EXPECT_EQ(members->damage[0], "\"a\": document is too large");
}

// Objects inside the object are read member by member too, and damage in the structure (a cut,
// a missing name or value) keeps the members read before it.
TEST(ParseJsonMembers, KeepsWhatStandsBeforeDamageAtEveryLevel) {
    struct Case {
        std::string text;
        json values;
    };
    // A cut right after a number keeps nothing, since the number may have gone on; a finished
    // string before the cut is kept. In the first case "z" stays as an empty object because its
    // only member was damaged.
    const Case cases[] = {
        {"{\"a\": {\"x\": 1, \"y\": \"\xff\", \"z\": {\"q\": tru}}, \"b\": 2}",
         {{"a", {{"x", 1}, {"z", json::object()}}}, {"b", 2}}},
        {"{", json::object()},
        {R"({"a": 1)", json::object()},
        {R"({"a": "x")", {{"a", "x"}}},
        {R"({"a": [1, 2])", {{"a", {1, 2}}}},
        {R"({"a": [1, 2)", json::object()},
        {R"({"a": {"x": 1, "y": 2)", {{"a", {{"x", 1}}}}},
        {R"({"a": "open})", json::object()},
        {R"({"a": 1, "b" 1})", {{"a", 1}}},
        {R"({"a": 1, 2: 3, "b": 4})", {{"a", 1}}},
        {R"({"a": 1,})", {{"a", 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const auto members = parseJsonMembers(c.text, wantedAB);
        ASSERT_TRUE(members.has_value()) << members.error();
        EXPECT_EQ(members->values, c.values);
        // Every case has damage, yet the call still succeeds and returns what it read.
        EXPECT_FALSE(members->damage.empty());
    }
    const auto nested = parseJsonMembers("{\"a\": {\"x\": 1, \"y\": \"\xff\"}}", wantedAB);
    ASSERT_TRUE(nested.has_value());
    ASSERT_EQ(nested->damage.size(), 1u);
    // Damage inside a nested object is named by its path of quoted names joined by dots.
    EXPECT_TRUE(nested->damage[0].starts_with("\"a\".\"y\": malformed JSON")) << nested->damage[0];

    // Empty text, a top-level value that is not an object, and an object after a number fail as a
    // whole instead of being reported as damage.
    for (std::string bad : {"", "[1]", "\"a\"", "1 {"})
        EXPECT_FALSE(parseJsonMembers(bad, wantedAB).has_value()) << bad;
}

}  // namespace
}  // namespace quill
