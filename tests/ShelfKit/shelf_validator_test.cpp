/*
 * Checks ShelfValidator and ShelfEntry: every validation rule at and just past its limit, decoding
 * JSON into a feed, the byte limit enforced before parsing, per-field translation fallback, and
 * link building. Each rule case mutates a fresh valid two-entry feed and names the exact
 * ShelfError expected, so a change in which rule fires first, or in the error's wording, fails the
 * test. decode turns every shape or type problem into notJSON but passes the validator's own
 * errors through.
 */
#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>

#include "ShelfKit/ShelfValidator.h"

namespace quill {
namespace {

// Every field sits well inside its length and character rules, so each case can push a single
// field over.
ShelfEntry entry(std::string id, std::string url = "https://brambleworth.app/inkwell") {
    return {id,
            "Inkwell",
            "A quiet notebook for the menu bar.",
            "pencil.and.outline",
            "indigo",
            url,
            std::nullopt,
            std::nullopt};
}

// Entries are named app-0, app-1 and so on, so errors read like name of app-0.
ShelfFeed feedOf(int apps) {
    ShelfFeed feed{1, {}};
    for (int i = 0; i < apps; ++i) feed.apps.push_back(entry("app-" + std::to_string(i)));
    return feed;
}

std::string repeat(std::string_view s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

// Renders a failed result through its stream operator, so an accepted case that fails prints the
// error it got.
std::string describe(const Expected<void, ShelfError>& r) {
    if (r) return "ok";
    std::ostringstream out;
    out << r.error();
    return out.str();
}

struct RuleCase {
    const char* what;
    std::function<void(ShelfFeed&)> change;  // applied to a valid feed of two entries
    std::optional<ShelfError> expected;      // none: accepted
};

// Links pass only as https with a lowercase scheme, an allowed host in any case (the maker site or
// its www, the store host, the storefront host or a subdomain of it), no user, port, query or
// fragment, only ASCII with well-formed percent escapes, and at most 200 characters: the
// 25-character site prefix plus 175 fits, plus 176 does not.
void setUrl(ShelfFeed& f, std::string url) { f.apps[0].url = std::move(url); }
void spanish(ShelfFeed& f, std::optional<std::string> name, std::optional<std::string> detail) {
    // Replaces any translations with a single Spanish one.
    f.apps[0].localized = std::map<std::string, ShelfEntry::Localized>{{"es", {name, detail}}};
}

TEST(ShelfValidator, EveryRuleAcceptsAndRejects) {
    using E = ShelfError;
    // e followed by a combining acute is one character, so 40 of them, 80 scalars, sit exactly at
    // the 40-character name limit; lengths count characters, not scalars.
    const std::string combining40 = repeat("e\u0301", 40);  // 40 characters, 80 scalars
    // A regional-indicator pair forms one character, so 40 flags pass and 41 fail.
    const std::string flag = "\U0001F1EA\U0001F1F8";        // one character of two scalars
    // Ids are lowercase, cannot start with a hyphen and are at most 60 characters; an invalid id
    // is echoed cut to 60 characters. Bundle ids take letters, digits, dots and hyphens up to 100.
    // Names cap at 40 and details at 120, and neither may be blank (no-break and ideographic
    // spaces count as blank) or hold format, control, separator, private-use or unassigned
    // characters. Symbols are lowercase letters, digits and dots, with 61 too long; tints are
    // lowercase.
    const std::vector<RuleCase> cases = {
        {"a valid feed", [](ShelfFeed&) {}, std::nullopt},
        {"schema before count",
         [](ShelfFeed& f) {
             // Schema is checked first: with no apps the error is still schemaError, not
             // countError.
             f.schema = 2;
             f.apps.clear();
         },
         E::schemaError(2)},
        {"no apps", [](ShelfFeed& f) { f.apps.clear(); }, E::countError(0)},
        {"60 apps", [](ShelfFeed& f) { f = feedOf(60); }, std::nullopt},
        {"61 apps", [](ShelfFeed& f) { f = feedOf(61); }, E::countError(61)},
        // identifiers
        {"long id is cut to 60", [](ShelfFeed& f) { f.apps[0].id = std::string(70, 'k'); },
         E::invalidError("id " + std::string(60, 'k'))},
        {"id of 60", [](ShelfFeed& f) { f.apps[0].id = std::string(60, 'k'); }, std::nullopt},
        {"id with hyphen first", [](ShelfFeed& f) { f.apps[0].id = "-ink"; },
         E::invalidError("id -ink")},
        {"id upper case", [](ShelfFeed& f) { f.apps[0].id = "Ink"; }, E::invalidError("id Ink")},
        {"empty id", [](ShelfFeed& f) { f.apps[0].id = ""; }, E::invalidError("id ")},
        {"non-ASCII id cut by characters",
         [](ShelfFeed& f) { f.apps[0].id = repeat("e\u0301", 61); },
         E::invalidError("id " + repeat("e\u0301", 60))},
        {"duplicate id on the second",
         [](ShelfFeed& f) {
             // The duplicate is reported ahead of the second entry's tab-bearing name, so
             // uniqueness is checked before that entry's other fields.
             f.apps[1].id = f.apps[0].id;
             f.apps[1].name = "\t";
         },
         E::invalidError("duplicate id app-0")},
        // bundle identifiers
        {"bundleId letters dots hyphens",
         [](ShelfFeed& f) { f.apps[0].bundleId = "com.Maker.Ink-1"; }, std::nullopt},
        {"empty bundleId", [](ShelfFeed& f) { f.apps[0].bundleId = ""; },
         E::invalidError("bundleId of app-0")},
        {"bundleId underscore", [](ShelfFeed& f) { f.apps[0].bundleId = "com.ink_well"; },
         E::invalidError("bundleId of app-0")},
        {"bundleId of 100", [](ShelfFeed& f) { f.apps[0].bundleId = std::string(100, 'a'); },
         std::nullopt},
        {"bundleId of 101", [](ShelfFeed& f) { f.apps[0].bundleId = std::string(101, 'a'); },
         E::invalidError("bundleId of app-0")},
        // the text rule, through the name and detail
        {"name of 40", [](ShelfFeed& f) { f.apps[0].name = std::string(40, 'n'); }, std::nullopt},
        {"name of 41", [](ShelfFeed& f) { f.apps[0].name = std::string(41, 'n'); },
         E::invalidError("name of app-0")},
        {"40 composed characters", [&](ShelfFeed& f) { f.apps[0].name = combining40; },
         std::nullopt},
        {"40 flags", [&](ShelfFeed& f) { f.apps[0].name = repeat(flag, 40); }, std::nullopt},
        {"41 flags", [&](ShelfFeed& f) { f.apps[0].name = repeat(flag, 41); },
         E::invalidError("name of app-0")},
        {"accents and emoji", [](ShelfFeed& f) { f.apps[0].name = "Crème brûlée \U0001F370"; },
         std::nullopt},
        {"inner spaces", [](ShelfFeed& f) { f.apps[0].name = " Ink\u00A0well "; }, std::nullopt},
        {"only spaces", [](ShelfFeed& f) { f.apps[0].name = "   "; },
         E::invalidError("name of app-0")},
        {"only no-break spaces", [](ShelfFeed& f) { f.apps[0].name = "\u00A0\u3000"; },
         E::invalidError("name of app-0")},
        {"empty name", [](ShelfFeed& f) { f.apps[0].name = ""; }, E::invalidError("name of app-0")},
        {"format character", [](ShelfFeed& f) { f.apps[0].name = "Ink\u200Bwell"; },
         E::invalidError("name of app-0")},
        {"control character", [](ShelfFeed& f) { f.apps[0].name = "Ink\twell"; },
         E::invalidError("name of app-0")},
        {"line separator", [](ShelfFeed& f) { f.apps[0].name = "Ink\u2028well"; },
         E::invalidError("name of app-0")},
        {"private use", [](ShelfFeed& f) { f.apps[0].name = "Ink\uE000"; },
         E::invalidError("name of app-0")},
        {"unassigned", [](ShelfFeed& f) { f.apps[0].name = "Ink\u0378"; },
         E::invalidError("name of app-0")},
        {"detail of 120", [](ShelfFeed& f) { f.apps[0].detail = std::string(120, 'd'); },
         std::nullopt},
        {"detail of 121", [](ShelfFeed& f) { f.apps[0].detail = std::string(121, 'd'); },
         E::invalidError("detail of app-0")},
        // symbols and tints
        {"symbol letters digits dots", [](ShelfFeed& f) { f.apps[0].symbol = "square.grid.2x2"; },
         std::nullopt},
        {"symbol upper case", [](ShelfFeed& f) { f.apps[0].symbol = "Star"; },
         E::invalidError("symbol of app-0")},
        {"symbol with space", [](ShelfFeed& f) { f.apps[0].symbol = "star fill"; },
         E::invalidError("symbol of app-0")},
        {"empty symbol", [](ShelfFeed& f) { f.apps[0].symbol = ""; },
         E::invalidError("symbol of app-0")},
        {"symbol of 61", [](ShelfFeed& f) { f.apps[0].symbol = std::string(61, 's'); },
         E::invalidError("symbol of app-0")},
        {"tint blue", [](ShelfFeed& f) { f.apps[0].tint = "blue"; }, std::nullopt},
        {"tint Blue", [](ShelfFeed& f) { f.apps[0].tint = "Blue"; },
         E::invalidError("tint of app-0")},
        // links
        {"www maker site", [](ShelfFeed& f) { setUrl(f, "https://www.brambleworth.app/x"); },
         std::nullopt},
        {"App Store", [](ShelfFeed& f) { setUrl(f, "https://apps.apple.com/app/id1"); },
         std::nullopt},
        {"host in upper case", [](ShelfFeed& f) { setUrl(f, "https://Apps.Apple.COM/app"); },
         std::nullopt},
        {"storefront", [](ShelfFeed& f) { setUrl(f, "https://gumroad.com/l/ink"); }, std::nullopt},
        {"storefront subdomain", [](ShelfFeed& f) { setUrl(f, "https://maker.gumroad.com/l/ink"); },
         std::nullopt},
        {"bare storefront suffix", [](ShelfFeed& f) { setUrl(f, "https://.gumroad.com/"); },
         E::invalidError("url of app-0")},
        {"look-alike host", [](ShelfFeed& f) { setUrl(f, "https://evilgumroad.com/"); },
         E::invalidError("url of app-0")},
        {"maker site as subdomain",
         [](ShelfFeed& f) { setUrl(f, "https://brambleworth.app.example.com/"); },
         E::invalidError("url of app-0")},
        {"other host", [](ShelfFeed& f) { setUrl(f, "https://example.com/"); },
         E::invalidError("url of app-0")},
        {"http", [](ShelfFeed& f) { setUrl(f, "http://brambleworth.app/x"); },
         E::invalidError("url of app-0")},
        {"scheme in upper case", [](ShelfFeed& f) { setUrl(f, "HTTPS://brambleworth.app/x"); },
         E::invalidError("url of app-0")},
        {"javascript", [](ShelfFeed& f) { setUrl(f, "javascript:alert(1)"); },
         E::invalidError("url of app-0")},
        {"query", [](ShelfFeed& f) { setUrl(f, "https://brambleworth.app/x?a=1"); },
         E::invalidError("url of app-0")},
        {"fragment", [](ShelfFeed& f) { setUrl(f, "https://brambleworth.app/x#top"); },
         E::invalidError("url of app-0")},
        {"port", [](ShelfFeed& f) { setUrl(f, "https://brambleworth.app:443/x"); },
         E::invalidError("url of app-0")},
        {"user", [](ShelfFeed& f) { setUrl(f, "https://me@brambleworth.app/x"); },
         E::invalidError("url of app-0")},
        {"user hiding a host",
         [](ShelfFeed& f) { setUrl(f, "https://brambleworth.app@example.com/"); },
         E::invalidError("url of app-0")},
        {"no authority", [](ShelfFeed& f) { setUrl(f, "https:brambleworth.app/x"); },
         E::invalidError("url of app-0")},
        {"space", [](ShelfFeed& f) { setUrl(f, "https://brambleworth.app/a b"); },
         E::invalidError("url of app-0")},
        {"no-break space", [](ShelfFeed& f) { setUrl(f, "https://brambleworth.app/a\u00A0b"); },
         E::invalidError("url of app-0")},
        {"non-ASCII path", [](ShelfFeed& f) { setUrl(f, "https://brambleworth.app/caf\u00E9"); },
         E::invalidError("url of app-0")},
        {"percent escapes", [](ShelfFeed& f) { setUrl(f, "https://brambleworth.app/caf%C3%A9"); },
         std::nullopt},
        {"broken escape", [](ShelfFeed& f) { setUrl(f, "https://brambleworth.app/%G1"); },
         E::invalidError("url of app-0")},
        {"link of 200",
         [](ShelfFeed& f) { setUrl(f, "https://brambleworth.app/" + std::string(175, 'p')); },
         std::nullopt},
        {"link of 201",
         [](ShelfFeed& f) { setUrl(f, "https://brambleworth.app/" + std::string(176, 'p')); },
         E::invalidError("url of app-0")},
        // translations
        {"Spanish texts", [](ShelfFeed& f) { spanish(f, "Tintero", "Un cuaderno."); },
         std::nullopt},
        {"language in upper case",
         [](ShelfFeed& f) {
             // Language keys must be two lowercase letters; translated texts follow the name and
             // detail rules, with errors prefixed by the language.
             f.apps[0].localized = {{{"ES", {"Tintero", std::nullopt}}}};
         },
         E::invalidError("language of app-0")},
        {"language of three letters",
         [](ShelfFeed& f) {
             f.apps[0].localized = {{{"spa", {}}}};
         },
         E::invalidError("language of app-0")},
        {"Spanish name of spaces", [](ShelfFeed& f) { spanish(f, "   ", std::nullopt); },
         E::invalidError("es name of app-0")},
        {"Spanish detail of 121",
         [](ShelfFeed& f) { spanish(f, std::nullopt, std::string(121, 'd')); },
         E::invalidError("es detail of app-0")},
    };
    // Refusals must match the expected error exactly; accepted cases print the error that was
    // raised.
    for (const RuleCase& c : cases) {
        ShelfFeed feed = feedOf(2);
        c.change(feed);
        const auto result = ShelfValidator::validate(feed);
        if (c.expected) {
            EXPECT_FALSE(result) << c.what;
            if (!result) {
                EXPECT_EQ(result.error(), *c.expected) << c.what;
            }
        } else {
            EXPECT_TRUE(result) << c.what << ": " << describe(result);
        }
    }
}

// Wrong top-level type, truncated text, a string or fractional schema, non-array apps, a missing
// required field, null where a string is required, a mistyped optional field, a non-object
// translation and malformed UTF-8 all become notJSON.
TEST(ShelfValidator, DecodeRefusesWhatIsNotAFeed) {
    const std::string valid = feedOf(1).toJson();
    ASSERT_TRUE(ShelfValidator::decode(valid));

    const std::vector<std::pair<std::string, std::string>> notFeeds = {
        {"array", "[]"},
        {"garbage", "{\"schema\": 1, \"apps\": ["},
        {"schema as text", R"({"schema": "1", "apps": []})"},
        {"fractional schema", R"({"schema": 1.5, "apps": []})"},
        {"apps not an array", R"({"schema": 1, "apps": {}})"},
        {"no tint",
         R"({"schema":1,"apps":[{"id":"a","name":"A","detail":"D","symbol":"s","url":"https://brambleworth.app/"}]})"},
        {"null name",
         R"({"schema":1,"apps":[{"id":"a","name":null,"detail":"D","symbol":"s","tint":"red","url":"https://brambleworth.app/"}]})"},
        {"numeric bundleId",
         R"({"schema":1,"apps":[{"id":"a","name":"A","detail":"D","symbol":"s","tint":"red","url":"https://brambleworth.app/","bundleId":7}]})"},
        {"translation not an object",
         R"({"schema":1,"apps":[{"id":"a","name":"A","detail":"D","symbol":"s","tint":"red","url":"https://brambleworth.app/","localized":{"es":"A"}}]})"},
        {"invalid UTF-8",
         "{\"schema\":1,\"apps\":[{\"id\":\"a\",\"name\":\"\xC0\xAF\",\"detail\":\"D\",\"symbol\":"
         "\"s\",\"tint\":\"red\",\"url\":\"https://brambleworth.app/\"}]}"},
    };
    for (const auto& [what, text] : notFeeds) {
        const auto result = ShelfValidator::decode(text);
        ASSERT_FALSE(result) << what;
        EXPECT_EQ(result.error(), ShelfError::notJSON()) << what;
    }

    // The validator's verdict comes through decoding unchanged.
    ShelfFeed schema2{2, {}};
    // A well-formed feed that fails validation reports the validator's error, here schemaError(2),
    // not notJSON.
    EXPECT_EQ(ShelfValidator::decode(schema2.toJson()).error(), ShelfError::schemaError(2));
}

// Optional fields may be absent or null, a translation may null one of its texts, unknown keys at
// any level are skipped, and schema 1.0 counts as the integer 1.
TEST(ShelfValidator, DecodeReadsOptionalFieldsAndIgnoresUnknownKeys) {
    const auto result = ShelfValidator::decode(R"({"schema": 1.0, "extra": [1, 2], "apps": [
        {"id":"ink","name":"Inkwell","detail":"Notes.","symbol":"pencil","tint":"red",
         "url":"https://brambleworth.app/ink","bundleId":null,"localized":null,"more":true},
        {"id":"tea","name":"Teapot","detail":"Timer.","symbol":"cup","tint":"mint",
         "url":"https://apps.apple.com/app/id2","bundleId":"com.brambleworth.Teapot",
         "localized":{"es":{"detail":"Temporizador.","name":null}}}]})");
    ASSERT_TRUE(result) << result.error();
    EXPECT_EQ(result->apps[0],
              (ShelfEntry{"ink", "Inkwell", "Notes.", "pencil", "red",
                          "https://brambleworth.app/ink", std::nullopt, std::nullopt}));
    EXPECT_EQ(result->apps[1].bundleId, "com.brambleworth.Teapot");
    EXPECT_EQ(result->apps[1].localized->at("es"),
              (ShelfEntry::Localized{std::nullopt, "Temporizador."}));
    // What decodes encodes back to the same feed.
    EXPECT_EQ(ShelfValidator::decode(result->toJson()).value(), *result);
}

// Pads a one-entry feed with an ignored key so the document is exactly maxBytes; at the limit it
// decodes, and one more byte gives tooLarge even though it would otherwise parse.
TEST(ShelfValidator, SizeLimitIsCheckedBeforeParsing) {
    // Pad a valid feed with an ignored key up to exactly the limit.
    const std::string head = R"({"pad":")";
    // substr(1) drops the feed's leading brace, so its keys continue the padded object after the
    // comma.
    const std::string tail = "\"," + feedOf(1).toJson().substr(1);
    const std::string exact =
        head + std::string(ShelfValidator::maxBytes - head.size() - tail.size(), ' ') + tail;
    ASSERT_EQ(exact.size(), ShelfValidator::maxBytes);
    EXPECT_TRUE(ShelfValidator::decode(exact));

    const std::string over =
        head + std::string(ShelfValidator::maxBytes - head.size() - tail.size() + 1, ' ') + tail;
    EXPECT_EQ(ShelfValidator::decode(over).error(), ShelfError::tooLarge());
}

// Each translated text falls back on its own: a missing Spanish name gives the base name while the
// Spanish detail is used; language keys match exactly, so ES and fr get the base detail.
TEST(ShelfEntry, TranslationsFallBackFieldByField) {
    ShelfEntry e = entry("ink");
    e.localized =
        std::map<std::string, ShelfEntry::Localized>{{"es", {std::nullopt, "Un cuaderno."}}};
    EXPECT_EQ(e.localizedName("es"), "Inkwell");
    EXPECT_EQ(e.localizedDetail("es"), "Un cuaderno.");
    EXPECT_EQ(e.localizedDetail("fr"), e.detail);
    EXPECT_EQ(e.localizedDetail("ES"), e.detail);
}

// Only maker-site links get the campaign query built from the source, replacing any earlier query
// but keeping the fragment; a source that starts with a hyphen, has upper case or runs past 60
// characters leaves the bare link. Store and storefront links pass unchanged, and links that do
// not parse give nullopt.
TEST(ShelfEntry, LinksAndTheirKinds) {
    const std::string campaign = "?utm_source=quillmere&utm_medium=mac-app&utm_campaign=more-apps";
    struct Case {
        std::string url, source;
        bool appStore, makerSite;
        std::optional<std::string> link;
    };
    const std::vector<Case> cases = {
        {"https://brambleworth.app/ink", "quillmere", false, true,
         "https://brambleworth.app/ink" + campaign},
        {"https://WWW.Brambleworth.app/ink", "quillmere", false, true,
         "https://WWW.Brambleworth.app/ink" + campaign},
        {"https://brambleworth.app", "quillmere", false, true,
         "https://brambleworth.app" + campaign},
        {"https://brambleworth.app/ink?old=1#x", "quillmere", false, true,
         "https://brambleworth.app/ink" + campaign + "#x"},
        {"https://brambleworth.app/ink", "-quill", false, true, "https://brambleworth.app/ink"},
        {"https://brambleworth.app/ink", "Quill", false, true, "https://brambleworth.app/ink"},
        {"https://brambleworth.app/ink", std::string(61, 'q'), false, true,
         "https://brambleworth.app/ink"},
        {"https://apps.apple.com/app/id1", "quillmere", true, false,
         "https://apps.apple.com/app/id1"},
        {"https://maker.gumroad.com/l/ink", "quillmere", false, false,
         "https://maker.gumroad.com/l/ink"},
        {"https://brambleworth.app/a b", "quillmere", false, false, std::nullopt},
        {"not a link", "quillmere", false, false, std::nullopt},
    };
    for (const Case& c : cases) {
        const ShelfEntry e = entry("ink", c.url);
        EXPECT_EQ(e.isAppStore(), c.appStore) << c.url;
        EXPECT_EQ(e.isMakerSite(), c.makerSite) << c.url;
        EXPECT_EQ(e.link(c.source), c.link) << c.url << " / " << c.source;
    }
}

}  // namespace
}  // namespace quill
