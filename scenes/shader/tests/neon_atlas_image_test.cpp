// The neon signs' atlas drawn with the shipped font: every sign's cell on the atlas, the letters
// white-outlined around a dark fill; a wider font that cannot fit, or no font, is an error.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "scenes/shader/NeonAtlasImage.h"
#include "scenes/shader/NeonCityScene.h"

namespace quill {
namespace {

TEST(NeonAtlasImage, TheShippedFontFitsEverySignOnTheAtlas) {
    const auto signs = NeonStreet::signs();
    auto atlas = drawNeonAtlas(signs, NeonCityScene::defaultFont());
    ASSERT_TRUE(atlas) << atlas.error().description();
    ASSERT_EQ(atlas->rects.size(), signs.size());
    float lowest = 0;
    for (std::size_t i = 0; i < signs.size(); ++i) {
        const float4 r = atlas->rects[i];
        EXPECT_TRUE(r.x >= 0 && r.y >= 0 && r.z <= 1 && r.w <= 1) << signs[i].text;
        lowest = std::max(lowest, r.w);
    }
    EXPECT_FLOAT_EQ(lowest * NeonAtlas::size, 1824)
        << "the cells of Roboto Condensed Bold at 110 px end here";
    EXPECT_NEAR((atlas->rects[0].z - atlas->rects[0].x) * NeonAtlas::size, 67.35f + 72, 0.05f)
        << "NOODLES stands on its widest letter, measured by its advance";

    // Inside the first sign's cell: white tube outlines and the dark grey fill inside the letters.
    const std::vector<std::uint8_t>& px = atlas->pixels;
    ASSERT_EQ(px.size(), static_cast<std::size_t>(NeonAtlas::size) * NeonAtlas::size);
    const int left = static_cast<int>(atlas->rects[0].x * NeonAtlas::size),
              right = static_cast<int>(atlas->rects[0].z * NeonAtlas::size);
    const int top = static_cast<int>(atlas->rects[0].y * NeonAtlas::size),
              bottom = static_cast<int>(atlas->rects[0].w * NeonAtlas::size);
    int white = 0, fill = 0;
    for (int y = top; y < bottom; ++y)
        for (int x = left; x < right; ++x) {
            const int v =
                px[static_cast<std::size_t>(y) * NeonAtlas::size + static_cast<std::size_t>(x)];
            white += v == 255;
            fill += v == 56;
        }
    EXPECT_GT(white, 500);
    EXPECT_GT(fill, 50) << "0.22 grey inside the outlines";
    EXPECT_EQ(px[static_cast<std::size_t>(NeonAtlas::size) * NeonAtlas::size - 1], 0)
        << "outside the cells stays black";
}

TEST(NeonAtlasImage, AFontThatDoesNotFitOrNoFontFails) {
    // DejaVu Sans Bold is much wider: its cells would reach 2512 px down a 2048 px atlas.
    for (const std::filesystem::path& font :
         {std::filesystem::path("/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"),
          std::filesystem::path("/nonexistent/font.ttf")}) {
        SCOPED_TRACE(font.string());
        if (font.string().find("dejavu") != std::string::npos && !std::filesystem::exists(font))
            GTEST_SKIP() << "fonts-dejavu-core is not installed";
        auto atlas = drawNeonAtlas(NeonStreet::signs(), font);
        ASSERT_FALSE(atlas);
        EXPECT_EQ(atlas.error().description(), "couldn't make neon atlas");
    }
}

}  // namespace
}  // namespace quill
