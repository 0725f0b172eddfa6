// The bar's rules: buttons, routing, window choice, badges, placement, and release notes as text.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "update_banner/UpdateBannerLogic.h"

namespace quill {
namespace {

namespace L = UpdateBannerLogic;
using A = UpdateBannerAction;
using S = UpdateBannerStage;

// The second argument adds What's New at the front. The buttons keep the order skip, later,
// install. The installing stage offers no Skip, so an offer being installed has only Later and
// Install, plus What's New when that flag is set.
TEST(UpdateBannerRules, ButtonsOfAnOffer) {
    EXPECT_EQ(L::actions(S::installing, false), (std::vector<A>{A::later, A::install}));
    EXPECT_EQ(L::actions(S::installing, true), (std::vector<A>{A::whatsNew, A::later, A::install}));
    EXPECT_EQ(L::actions(S::notDownloaded, true),
              (std::vector<A>{A::whatsNew, A::skip, A::later, A::install}));
    EXPECT_EQ(L::actions(S::downloaded, false), (std::vector<A>{A::skip, A::later, A::install}));
}

// Only one mix of the five flags sends the update to the bar: first three false, last two true.
// The single-flag cases below show that each of the first three, when true, and the fifth, when
// false, is enough on its own to send it to the standard window.
TEST(UpdateBannerRules, OnlyAnOrdinaryBackgroundUpdateWithAWindowGoesToTheBar) {
    EXPECT_EQ(L::route(false, false, false, true, true), UpdateBannerRoute::banner);
    // Any one of these sends it to the standard window.
    EXPECT_EQ(L::route(true, false, false, true, true), UpdateBannerRoute::standard);
    EXPECT_EQ(L::route(false, true, false, true, true), UpdateBannerRoute::standard);
    EXPECT_EQ(L::route(false, false, true, true, true), UpdateBannerRoute::standard);
    EXPECT_EQ(L::route(false, false, false, true, false), UpdateBannerRoute::standard);
    // The bits of the counter give all 16 mixes of the other four flags with the fourth held
    // false. For example, 5 sets the first and third, and 8 sets only the fifth. Every mix must
    // route to standard, so no other flag can make up for the fourth.
    for (int bits = 0; bits < 16; ++bits)
        EXPECT_EQ(L::route(bits & 1, bits & 2, bits & 4, false, bits & 8),
                  UpdateBannerRoute::standard)
            << bits;
}

// Builds a candidate that passes every rule. Its other flags keep their struct defaults, which the
// "ordinary" case shows are eligible ones. Tests then change one field at a time from here.
UpdateWindowCandidate window(std::int64_t id, double width = 800, double height = 600) {
    UpdateWindowCandidate c;
    c.id = id;
    c.isVisible = true;
    c.canBecomeMain = true;
    c.width = width;
    c.height = height;
    return c;
}

TEST(UpdateBannerRules, WhichWindowsMayCarryTheBar) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* what;
        UpdateWindowCandidate candidate;
        bool eligible;
    };
    // Starts from the eligible window(1) and applies one change, so each case differs from an
    // eligible window by exactly that field.
    auto with = [](auto change) {
        UpdateWindowCandidate c = window(1);
        change(c);
        return c;
    };
    // The size bounds are inclusive at 360 by 160; half a point less on either side fails. NaN
    // compares false against any bound, and the expected false shows a NaN size is refused, not
    // let through.
    const Case cases[] = {
        {"ordinary", window(1), true},
        {"exactly 360 x 160", window(1, 360, 160), true},
        {"359.5 wide", window(1, 359.5, 600), false},
        {"159.5 high", window(1, 800, 159.5), false},
        {"NaN wide", window(1, nan, 600), false},
        {"NaN high", window(1, 800, nan), false},
        {"hidden", with([](auto& c) { c.isVisible = false; }), false},
        {"minimised", with([](auto& c) { c.isMiniaturized = true; }), false},
        {"cannot be main", with([](auto& c) { c.canBecomeMain = false; }), false},
        {"main though it could not become so", with([](auto& c) {
             // A window that is already main stays eligible even when it reports it cannot become
             // main.
             c.canBecomeMain = false;
             c.isMain = true;
         }),
         true},
        {"floating", with([](auto& c) { c.isNormalLevel = false; }), false},
        {"sheet", with([](auto& c) { c.isSheet = true; }), false},
        {"panel", with([](auto& c) { c.isPanel = true; }), false},
        {"the updater's", with([](auto& c) { c.isUpdaterWindow = true; }), false},
    };
    for (const Case& c : cases) EXPECT_EQ(L::isEligible(c.candidate), c.eligible) << c.what;
}

// An empty list, or a list where no window is eligible, yields no window. The key window is not
// taken just for being key: here it is too small, and the other window is a panel.
TEST(UpdateBannerRules, PickPrefersKeyThenMainThenFrontMost) {
    EXPECT_EQ(L::pickWindow({}), std::nullopt);
    UpdateWindowCandidate tooSmallKey = window(1, 200, 100);
    tooSmallKey.isKey = true;
    UpdateWindowCandidate panel = window(2);
    panel.isPanel = true;
    EXPECT_EQ(L::pickWindow({tooSmallKey, panel}), std::nullopt);

    UpdateWindowCandidate front = window(3);
    UpdateWindowCandidate main = window(4);
    main.isMain = true;
    UpdateWindowCandidate key = window(5);
    key.isKey = true;
    // The key window is skipped as too small. The main window (4) wins over the front window (3),
    // even though the front one comes earlier in the list.
    EXPECT_EQ(L::pickWindow({tooSmallKey, front, main}), 4)
        << "the key window is too small: the main one";
    // Once the key window is eligible, it beats the main one.
    EXPECT_EQ(L::pickWindow({tooSmallKey, front, main, key}), 5);
    // With neither key nor main eligible, list order decides. The panel is skipped, so the first
    // eligible entry, 3, wins over 6.
    EXPECT_EQ(L::pickWindow({panel, front, window(6)}), 3)
        << "neither key nor main: the front-most";
}

// The bar height is at least 30 and rounds fractions up: 12 gives 30, 30.2 gives 31, and 44 stays
// 44.
TEST(UpdateBannerRules, PlacementAndHeight) {
    EXPECT_EQ(L::placement(true), UpdateBannerPlacement::titlebarAccessory);
    EXPECT_EQ(L::placement(false), UpdateBannerPlacement::overlay);
    EXPECT_EQ(L::barHeight(12), 30);
    EXPECT_EQ(L::barHeight(30.2), 31);
    EXPECT_EQ(L::barHeight(44), 44);
}

// We set our label when the badge is absent, empty or already ours, and keep off any other label
// such as "3". Clearing needs both our label still in place and the third flag true.
TEST(UpdateBannerRules, BadgeIsLeftToWhoeverSetIt) {
    const QString ours = "1";
    EXPECT_EQ(L::badgeToSet(std::nullopt, ours), ours);
    EXPECT_EQ(L::badgeToSet(QString(), ours), ours);
    EXPECT_EQ(L::badgeToSet(QString("1"), ours), ours);
    EXPECT_EQ(L::badgeToSet(QString("3"), ours), std::nullopt);

    EXPECT_TRUE(L::mayClearBadge(QString("1"), ours, true));
    EXPECT_FALSE(L::mayClearBadge(QString("1"), ours, false));
    EXPECT_FALSE(L::mayClearBadge(std::nullopt, ours, true));
    EXPECT_FALSE(L::mayClearBadge(QString("2"), ours, true));
}

// x is 100 + (801 − 400) / 2 = 300.5, which becomes 301; y is 100 + (600 − 300) / 2 = 250. In the
// second case, −100 − 0.5 = −100.5 becomes −101, and 0 − 0.5 becomes −1.
TEST(UpdateBannerRules, CentredOriginRoundsHalvesAwayFromZero) {
    EXPECT_EQ(L::centredOrigin(QRectF(100, 100, 801, 600), QSizeF(400, 300)), QPointF(301, 250));
    EXPECT_EQ(L::centredOrigin(QRectF(-100, 0, 1, 1), QSizeF(2, 2)),
              QPointF(-101, -1));  // -100.5, -0.5
}

// No format, "html" and "HTML" are all read as HTML; "plain-text" and "text" are taken verbatim
// apart from trimming. References decode in one pass, so &amp;lt; ends as &lt;. A reference that
// names no code point stays as written: past U+10FFFF, a surrogate, a number too large, the
// non-decimal &#6F; or the capital &#X.
TEST(UpdateBannerNotes, PlainTextAndHtml) {
    const std::optional<QString> html;  // no format: HTML
    struct Case {
        const char* what;
        std::optional<QString> notes;
        std::optional<QString> format;
        QString text;
    };
    const Case cases[] = {
        {"absent", std::nullopt, QString("html"), ""},
        {"empty", QString(), QString("plain-text"), ""},
        {"plain text is only trimmed", QString("  Faster sync. \n"), QString("plain-text"),
         "Faster sync."},
        {"plain text keeps its inside", QString("<b>a</b>\n\n&amp;"), QString("text"),
         "<b>a</b>\n\n&amp;"},
        {"list", QString("<ul><li>One</li><li>Two &amp; three</li></ul>"), html,
         QString::fromUtf8("\u2022 One\n\u2022 Two & three")},
        {"paragraphs and references", QString("<p>Line&nbsp;one</p><p>&#x41;&#66;&#6F;</p>"),
         QString("HTML"), "Line one\nAB&#6F;"},
        {"an escaped entity stays an entity", QString("&amp;lt;"), html, "&lt;"},
        {"style goes with its content", QString("<style>p { color: red }</style>Hi"), html, "Hi"},
        {"script in any case", QString("<SCRIPT type=x>alert(1)</script>Hi"), html, "Hi"},
        {"CDATA markers go", QString("<![CDATA[Fixed]]>"), html, "Fixed"},
        {"breaks, blocks and runs of blanks",
         QString("<h2>New</h2>\t<div>a \t\u00A0 b<br/>c<BR>d</div>"), html, "New\na b\nc\nd"},
        {"named references",
         QString(
             "&quot;x&quot; &lsquo;y&rsquo; &ldquo;z&rdquo; &ndash;&mdash;&hellip; &apos;&#39;"),
         html, QString::fromUtf8("\"x\" \u2018y\u2019 \u201Cz\u201D \u2013\u2014\u2026 ''")},
        {"references that name no character stay",
         QString("&#x110000; &#xD800; &#99999999999; &#X41;"), html,
         "&#x110000; &#xD800; &#99999999999; &#X41;"},
        // CR and CRLF break lines like LF; no CR and no blank line is left.
        {"CRLF", QString("<p>One</p>\r\n\r\n<p>Two</p>\r\n"), html, "One\nTwo"},
        {"a lone CR", QString("One\rTwo"), html, "One\nTwo"},
        {"a CR reference", QString("One&#13;&#13;Two&#xD;"), html, "One\nTwo"},
        // Controls other than tab and line breaks show as U+FFFD.
        {"NUL and other controls", QString("a&#0;b&#x1B;c&#127;d&#x85;e&#9;f&#10;g"), html,
         QString::fromUtf8("a\uFFFDb\uFFFDc\uFFFDd\uFFFDe f\ng")},
        {"a character outside the BMP", QString("&#x1F600;"), html,
         QString::fromUtf8("\U0001F600")},
    };
    for (const Case& c : cases) EXPECT_EQ(L::notesText(c.notes, c.format), c.text) << c.what;
}

// In "x z" the unclosed script keeps its text "x", while the closed style later in the string
// still goes with its content.
TEST(UpdateBannerNotes, UnclosedScriptsAndStylesStayAndTheRestIsStillRead) {
    // The first script has no end: it stays (its tag goes with the other tags); the style that
    // follows is closed and goes.
    EXPECT_EQ(L::notesText(QString("<script>x <style>y</style> z"), std::nullopt), "x z");
    // The closed style and script go with "a" and "b". The last style has no end, so only its tag
    // goes and "c" stays.
    EXPECT_EQ(L::notesText(QString("<style>a</style><script>b</script><style>c"), std::nullopt),
              "c");
    // A tag with no closing angle bracket is not a tag and stays as text.
    EXPECT_EQ(L::notesText(QString("<script"), std::nullopt), "<script");
}

// Each é takes two UTF-8 bytes, so the input is twice the limit. Cutting to exactly the limit
// keeps half as many characters; the test assumes the limit is even.
TEST(UpdateBannerNotes, LongNotesAreCutAtACharacterBoundary) {
    const qsizetype limit = L::maxNotesBytes;
    // Two-byte and four-byte characters: the cut never splits one.
    const QString twoByte = QString(limit, QChar(0x00E9));  // é
    const QString kept = L::notesText(twoByte, QString("plain-text"));
    EXPECT_EQ(kept.toUtf8().size(), limit);
    EXPECT_EQ(kept.size(), limit / 2);

    QString emoji;
    for (int i = 0; i < limit / 4 + 10; ++i) emoji += QString::fromUtf8("\U0001F600");
    // The leading "x" shifts the four-byte emoji off the limit. The cut keeps 1 + ⌊(limit − 1) /
    // 4⌋ × 4 bytes; with a limit of 10, that is "x" and two emoji, 9 bytes. No half surrogate pair
    // is left at the end.
    const QString cut = L::notesText(QString("x") + emoji, QString("plain-text"));
    EXPECT_LE(cut.toUtf8().size(), limit);
    EXPECT_FALSE(cut.back().isHighSurrogate());
    EXPECT_EQ(cut.toUtf8().size(), 1 + (limit - 1) / 4 * 4);
}

TEST(UpdateBannerNotes, HostileInputEndsWithBoundedText) {
    // 2 MiB of unclosed script tags (what a feed at its size limit may hold): cut to the limit,
    // and every tag goes.
    QString hostile;
    while (hostile.size() < (2 << 20)) hostile += QStringLiteral("<script>");
    EXPECT_EQ(L::notesText(hostile, std::nullopt), "");
    QString mixed;
    while (mixed.size() < (2 << 20)) mixed += QStringLiteral("<style><li<br x &#1;");
    // Each &#1; is a control and shows as U+FFFD. The result is only held below twice the limit in
    // UTF-8 bytes.
    EXPECT_LE(L::notesText(mixed, std::nullopt).toUtf8().size(), L::maxNotesBytes * 2);
}

}  // namespace
}  // namespace quill
