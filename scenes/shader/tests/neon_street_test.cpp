// The neon street: the seeded sign layout (seed 77) as a regression figure, the sign records,
// the night override, the parameters, and the atlas packing with two real fonts' widths.

#include <gtest/gtest.h>

#include <algorithm>

#include "scenes/shader/NeonStreet.h"
#include "scenes/shader/tests/ShaderTesting.h"

namespace quill {
namespace {

using Mount = NeonSign::Mount;

struct ExpectedSign {
    const char* text;
    Mount mount;
    bool vertical;
    int colour;
    float z, bottom, width, height, flicker;
};

// Regression figure: the layout of seed 77, computed independently of this code. NOODLES, BAR,
// RAMEN and DINER are vertical blades, OPEN 24H is on the left wall, KARAOKE and COFFEE on the
// right wall, the rest horizontal blades.
const ExpectedSign expectedSigns[] = {
    {"NOODLES", Mount::blade, true, 4, -15.0f, 3.4560f, 1.2f, 5.65f, 0},
    {"HOTEL", Mount::blade, false, 1, -12.0f, 4.0513f, 3.4f, 1.3f, 0},
    {"OPEN 24H", Mount::leftWall, false, 7, -24.0847f, 3.9515f, 7.0f, 1.4f, 0.6918f},
    {"KARAOKE", Mount::rightWall, false, 5, -21.0041f, 4.4071f, 6.9f, 1.4f, 0.7128f},
    {"BAR", Mount::blade, true, 4, -32.0346f, 3.8630f, 1.2f, 2.65f, 0},
    {"LAUNDRY", Mount::blade, false, 4, -29.8691f, 4.2059f, 4.6f, 1.3f, 0.6201f},
    {"RAMEN", Mount::blade, true, 2, -39.6151f, 3.2657f, 1.2f, 4.15f, 0.6273f},
    {"COFFEE", Mount::rightWall, false, 7, -36.9156f, 3.5791f, 6.0f, 1.4f, 0},
    {"ARCADE", Mount::blade, false, 2, -48.5721f, 3.2587f, 4.0f, 1.3f, 0},
    {"DINER", Mount::blade, true, 0, -48.6755f, 3.9351f, 1.2f, 4.15f, 0},
    {"BOOKS", Mount::blade, false, 0, -59.5419f, 3.3682f, 3.4f, 1.3f, 0},
    {"DUMPLINGS", Mount::blade, false, 6, -59.9368f, 3.2579f, 5.0f, 1.3f, 0.6091f},
    {"TEA", Mount::blade, false, 6, -68.6077f, 3.9401f, 2.2f, 1.3f, 0.6564f},
    {"PHARMACY", Mount::blade, false, 4, -71.5179f, 4.3195f, 5.0f, 1.3f, 0},
};

TEST(NeonStreet, LayoutOfSeed77) {
    const std::vector<NeonSign> signs = NeonStreet::signs();
    ASSERT_EQ(signs.size(), std::size(expectedSigns));
    for (std::size_t i = 0; i < signs.size(); ++i) {
        const NeonSign& s = signs[i];
        const ExpectedSign& e = expectedSigns[i];
        SCOPED_TRACE(e.text);
        EXPECT_EQ(s.text, e.text);
        EXPECT_EQ(s.mount, e.mount);
        EXPECT_EQ(s.vertical, e.vertical);
        EXPECT_EQ(s.color, NeonStreet::palette[e.colour]);
        EXPECT_EQ(s.side, i % 2 == 0 ? -1.0f : 1.0f);
        EXPECT_NEAR(s.z, e.z, 1e-4f);
        EXPECT_NEAR(s.bottom, e.bottom, 1e-4f);
        EXPECT_NEAR(s.width, e.width, 1e-5f);
        EXPECT_NEAR(s.height, e.height, 1e-5f);
        EXPECT_NEAR(s.flicker, e.flicker, 1e-4f);
    }
    EXPECT_EQ(NeonStreet::signs(), signs);
}

TEST(NeonStreet, SignRecords) {
    const std::vector<NeonSign> signs = NeonStreet::signs();
    std::vector<float4> rects;
    for (std::size_t i = 0; i < signs.size(); ++i)
        rects.push_back({0.01f * static_cast<float>(i), 0.1f, 0.2f, 0.3f});
    const std::vector<float4> data = NeonStreet::signData(signs, rects);
    ASSERT_EQ(data.size(), 4 * signs.size());
    struct Case {
        std::size_t sign;
        float x;
    };
    // A wall sign lies in its wall's plane; a blade starts at its wall.
    for (const Case& c :
         {Case{0, -7}, Case{1, 7 - 3.4f}, Case{2, -7}, Case{3, 7}, Case{7, 7}, Case{12, -7}}) {
        const NeonSign& s = signs[c.sign];
        SCOPED_TRACE(s.text);
        EXPECT_NEAR(data[4 * c.sign].x, c.x, 1e-6f);
        EXPECT_EQ(data[4 * c.sign],
                  float4(data[4 * c.sign].x, s.bottom, s.z, static_cast<float>(s.mount)));
        EXPECT_EQ(data[4 * c.sign + 1],
                  float4(s.width, s.height, s.flicker, s.vertical ? 1.0f : 0.0f));
        EXPECT_EQ(data[4 * c.sign + 2], rects[c.sign]);
        EXPECT_EQ(data[4 * c.sign + 3], float4(s.color, 1));
    }
}

TEST(NeonCityModel, NightUnlessTheClockIsAsked) {
    SkyState day;
    day.sunElevation = 42;
    day.hour = 12.5f;
    for (const auto& [time, night] : {std::pair{"", true}, std::pair{"night", true},
                                      std::pair{"dusk", true}, std::pair{"clock", false}}) {
        const ShaderSceneState state =
            time[0] ? test::stateWith(test::options({{"time", time}})) : ShaderSceneState();
        const SkyState sky = NeonCityModel::adjustSky(state, day);
        EXPECT_EQ(sky.sunElevation, night ? -30.0f : 42.0f) << time;
        EXPECT_EQ(sky.hour, night ? 23.0f : 12.5f);
    }
}

TEST(NeonCityModel, Parameters) {
    for (const auto& [rain, level] : {std::pair{"light", 0.45f}, std::pair{"heavy", 1.0f},
                                      std::pair{"steady", 0.7f}, std::pair{"drizzle", 0.7f}}) {
        const ShaderSceneState state = test::stateWith(test::options({{"rain", rain}}), 0);
        const std::vector<float4> p =
            NeonCityModel::parameters(state, test::view(2, 800, 600, {0.5f, -1}), 14);
        ASSERT_EQ(p.size(), 2u);
        EXPECT_EQ(p[0], float4(0.25f, 0.12f * -1.0f + 1.65f, -60, level)) << rain;
        EXPECT_EQ(p[1], float4(14, 0, 0, 0));
    }
    const ShaderSceneState later = test::stateWith({}, 20);
    const float4 main = NeonCityModel::parameters(later, test::view(0), 14)[0];
    EXPECT_NEAR(main.x, 0.15f * std::sin(1.4f), 1e-6f);
    EXPECT_EQ(main.z, 0);
}

TEST(NeonAtlas, LinesOfASign) {
    NeonSign sign;
    sign.text = "BAR";
    EXPECT_EQ(NeonAtlas::lines(sign), std::vector<std::string>{"BAR"});
    sign.vertical = true;
    EXPECT_EQ(NeonAtlas::lines(sign), (std::vector<std::string>{"B", "A", "R"}));
}

// Line widths of the fourteen signs at 110 px (one per letter for the vertical ones), measured
// with FreeType from the fonts' advances and kerning.
const std::vector<std::vector<float>> robotoCondensedBold = {
    {67.35f, 66.39f, 66.39f, 62.14f, 52.64f, 53.98f, 59.40f},
    {300.30f},
    {454.45f},
    {434.47f},
    {61.77f, 65.74f, 60.91f},
    {431.35f},
    {60.91f, 65.74f, 83.41f, 53.98f, 67.35f},
    {341.82f},
    {371.25f},
    {62.14f, 29.76f, 67.35f, 53.98f, 60.91f},
    {314.80f},
    {544.52f},
    {179.50f},
    {528.35f}};
const std::vector<std::vector<float>> dejaVuSansBold = {
    {92.06f, 93.51f, 93.51f, 91.31f, 70.09f, 75.14f, 79.22f},
    {405.84f},
    {624.77f},
    {594.10f},
    {83.84f, 85.13f, 84.70f},
    {582.87f},
    {84.70f, 85.13f, 109.46f, 75.14f, 92.06f},
    {474.80f},
    {502.14f},
    {91.31f, 40.93f, 92.06f, 75.14f, 84.70f},
    {435.33f},
    {743.31f},
    {235.31f},
    {697.49f}};

TEST(NeonAtlas, TheShippedFontFitsWithRoomToSpare) {
    const auto cells = NeonAtlas::pack(robotoCondensedBold);
    ASSERT_TRUE(cells.has_value());
    ASSERT_EQ(cells->size(), 14u);
    float lowest = 0;
    for (const NeonAtlas::Cell& cell : *cells) {
        const float4 r = cell.rect();
        EXPECT_TRUE(r.x >= 0 && r.y >= 0 && r.z <= 1 && r.w <= 1 && r.x < r.z && r.y < r.w);
        lowest = std::max(lowest, cell.y + cell.height);
    }
    EXPECT_EQ(lowest, 1824);

    // NOODLES, the first cell: seven stacked letters centred on the widest.
    const NeonAtlas::Cell& first = (*cells)[0];
    EXPECT_EQ(first.rect(), float4(16, 16, 16 + (67.35f + 72), 16 + (7 * 120 + 72)) / 2048.0f);
    ASSERT_EQ(first.lines.size(), 7u);
    EXPECT_EQ(first.lines[0].x, 16 + 36);
    EXPECT_EQ(first.lines[0].baseline, 16 + 36 + 120 - 26);
    EXPECT_EQ(first.lines[4].x, 16 + 36 + (67.35f - 52.64f) / 2);
    EXPECT_EQ(first.lines[6].baseline, 16 + 36 + 7 * 120 - 26);
    // HOTEL follows on the same row, 16 px to the right.
    EXPECT_EQ((*cells)[1].x, 16 + (67.35f + 72) + 16);
    EXPECT_EQ((*cells)[1].y, 16);
}

// A wider font's cells run off the bottom of the atlas: with DejaVu Sans Bold, DINER's column
// in the fourth row ends at 2304 (and the fifth row would end at 2512).
TEST(NeonAtlas, OverflowIsReported) {
    const auto dejaVu = NeonAtlas::pack(dejaVuSansBold);
    ASSERT_FALSE(dejaVu.has_value());
    EXPECT_EQ(dejaVu.error().sign, 9u);
    EXPECT_EQ(dejaVu.error().bottom, 2304);

    const auto wide = NeonAtlas::pack({{100}, {1945}});  // 2017 wide: past the right edge
    ASSERT_FALSE(wide.has_value());
    EXPECT_EQ(wide.error().sign, 1u);
    EXPECT_EQ(wide.error().right, 16 + 1945 + 72);

    const auto exact = NeonAtlas::pack({{1944}, {}});  // 2016 wide, and an empty sign
    ASSERT_TRUE(exact.has_value());
    EXPECT_EQ((*exact)[0].x + (*exact)[0].width, 2032);
    EXPECT_EQ((*exact)[1].width, 172);
    EXPECT_EQ((*exact)[1].height, 72);
    EXPECT_EQ((*exact)[1].y, 16 + 192 + 16);
}

}  // namespace
}  // namespace quill
