/*
 * Lays out the fourteen signs from a fixed seed, turns them into the shader's four-vector records,
 * and packs their lettering into atlas cells. NeonCityModel supplies the sky override and each
 * view's parameters. signs() draws its random numbers in a fixed order per sign, so adding,
 * removing or reordering any draw changes every later sign.
 */
#include "scenes/shader/NeonStreet.h"

#include <algorithm>
#include <cmath>

#include "core/SeededRandom.h"

namespace quill {

const std::array<std::string_view, 14> NeonStreet::words = {
    "NOODLES", "HOTEL",  "OPEN 24H", "KARAOKE", "BAR",       "LAUNDRY", "RAMEN",
    "COFFEE",  "ARCADE", "DINER",    "BOOKS",   "DUMPLINGS", "TEA",     "PHARMACY"};

const std::array<float3, 8> NeonStreet::palette = {
    float3(1.0f, 0.12f, 0.45f), float3(0.1f, 0.85f, 1.0f),  float3(1.0f, 0.45f, 0.08f),
    float3(0.55f, 0.25f, 1.0f), float3(0.25f, 1.0f, 0.45f), float3(1.0f, 0.2f, 0.15f),
    float3(1.0f, 0.85f, 0.3f),  float3(0.2f, 0.5f, 1.0f)};

std::vector<NeonSign> NeonStreet::signs() {
    SeededRandom rng(seed);
    // Each wall keeps its own next z, and signs alternate walls by index, with even indices on the
    // left.
    float nextZ[2] = {-15.0f, -12.0f};  // left wall, right wall
    std::vector<NeonSign> signs;
    signs.reserve(words.size());
    for (std::size_t i = 0; i < words.size(); ++i) {
        const bool left = i % 2 == 0;
        const float n = static_cast<float>(words[i].size());
        // The && short-circuits, so words of 8 or more characters skip this draw, and the random
        // sequence depends on word length.
        const bool mayStand = words[i].size() < 8 && rng.nextFloat(0.0f, 1.0f) < 0.6f;
        const bool wall = rng.nextFloat(0.0f, 1.0f) >= 0.65f;
        // A palette index from 0 to 7.
        const std::uint64_t colour = rng.next() % 8;
        const float b = rng.nextFloat(0.0f, 1.0f);
        const bool flickers = rng.nextFloat(0.0f, 1.0f) < (wall ? 0.2f : 0.25f);
        // The extra draw happens only for a flickering sign.
        const float flicker = flickers ? 0.5f + 0.5f * rng.nextFloat(0.0f, 1.0f) : 0.0f;

        NeonSign sign;
        sign.text = std::string(words[i]);
        sign.side = left ? -1.0f : 1.0f;
        sign.color = palette[colour];
        sign.flicker = flicker;
        float& z = nextZ[left ? 0 : 1];
        sign.z = z;
        // Each wall's next sign is 7 to 12 units further along. For example, the first left sign
        // is at -15 and the next left one lies between -22 and -27.
        z -= 7.0f + 5.0f * rng.nextFloat(0.0f, 1.0f);

        if (wall) {
            sign.mount = left ? NeonSign::Mount::leftWall : NeonSign::Mount::rightWall;
            // For example, "LAUNDRY" (7 letters) is 6.9 wide, and "DUMPLINGS" (9) gives 8.7,
            // capped at 7.
            sign.width = std::fmin(0.9f * n + 0.6f, 7.0f);
            sign.height = 1.4f;
            sign.bottom = 3.0f + 2.5f * b;
        } else if (mayStand) {
            sign.vertical = true;
            sign.width = 1.2f;
            // For example, "BAR" stacks to 0.75 * 3 + 0.4 = 2.65 high.
            sign.height = 0.75f * n + 0.4f;
            sign.bottom = 3.2f + 1.3f * b;
        } else {
            // For example, "PHARMACY" (8) gives 5.2, capped at 5.
            sign.width = std::fmin(0.6f * n + 0.4f, 5.0f);
            sign.height = 1.3f;
            sign.bottom = 3.2f + 1.3f * b;
        }
        signs.push_back(std::move(sign));
    }
    return signs;
}

std::vector<float4> NeonStreet::signData(const std::vector<NeonSign>& signs,
                                         const std::vector<float4>& atlasRects) {
    std::vector<float4> data;
    data.reserve(signs.size() * 4);
    for (std::size_t i = 0; i < signs.size(); ++i) {
        const NeonSign& s = signs[i];
        // A blade's left end sits at the left wall (-7), or at 7 - width so its right end meets
        // the right wall.
        float x = s.side < 0 ? -halfWidth : halfWidth - s.width;
        if (s.mount != NeonSign::Mount::blade) x = s.side * halfWidth;
        // The mount's enum value, 0 to 2, is passed as a float.
        data.push_back({x, s.bottom, s.z, static_cast<float>(s.mount)});
        data.push_back({s.width, s.height, s.flicker, s.vertical ? 1.0f : 0.0f});
        // at() throws when there are fewer rectangles than signs.
        data.push_back(atlasRects.at(i));
        data.push_back(float4(s.color, 1));
    }
    return data;
}

std::vector<std::string> NeonAtlas::lines(const NeonSign& sign) {
    if (!sign.vertical) return {sign.text};
    std::vector<std::string> lines;
    // Each byte becomes its own line, so a vertical sign's cell is 120 taller per letter.
    for (char c : sign.text) lines.emplace_back(1, c);
    return lines;
}

float4 NeonAtlas::Cell::rect() const {
    constexpr float s = static_cast<float>(size);
    // For example, x = 16 and width 172 give left 16/2048 ≈ 0.0078 and right 188/2048 ≈ 0.0918.
    return {x / s, y / s, (x + width) / s, (y + height) / s};
}

Expected<std::vector<NeonAtlas::Cell>, NeonAtlas::Overflow> NeonAtlas::pack(
    const std::vector<std::vector<float>>& lineWidths) {
    std::vector<Cell> cells;
    cells.reserve(lineWidths.size());
    float cursorX = margin, cursorY = margin, rowHeight = 0;
    for (std::size_t i = 0; i < lineWidths.size(); ++i) {
        const std::vector<float>& widths = lineWidths[i];
        // A sign with no lines gets a 100-pixel placeholder width and a cell with no line slots.
        const float widest =
            widths.empty() ? 100.0f : *std::max_element(widths.begin(), widths.end());
        Cell cell;
        cell.width = widest + 2 * padding;
        cell.height = lineHeight * static_cast<float>(widths.size()) + 2 * padding;
        // Wrapping starts a new row below the tallest cell of the current row.
        if (cursorX + cell.width > edge) {
            cursorX = margin;
            cursorY += rowHeight + margin;
            rowHeight = 0;
        }
        cell.x = cursorX;
        cell.y = cursorY;
        // Checked after wrapping, so a cell wider than 2016 fails even at the left margin.
        if (cell.x + cell.width > edge || cell.y + cell.height > edge)
            return Unexpected(Overflow{i, cell.x + cell.width, cell.y + cell.height});
        for (std::size_t k = 0; k < widths.size(); ++k) {
            const float line = static_cast<float>(k + 1);
            // Each line is centred in the cell, and its baseline sits 26 above the bottom of its
            // 120-pixel slot. For example, at cursorY = 16 the first baseline is 16 + 36 + 120 -
            // 26 = 146.
            cell.lines.push_back({cursorX + padding + (widest - widths[k]) / 2,
                                  cursorY + padding + lineHeight * line - baselineRise});
        }
        cursorX += cell.width + margin;
        rowHeight = std::fmax(rowHeight, cell.height);
        cells.push_back(std::move(cell));
    }
    return cells;
}

SkyState NeonCityModel::adjustSky(const ShaderSceneState& state, const SkyState& sky) {
    // Only "clock" keeps the real sky; the default "night" and any other value force the night.
    if (state.option("time", "night") == "clock") return sky;
    SkyState night = sky;
    night.sunElevation = -30;
    night.hour = 23;
    return night;
}

std::vector<float4> NeonCityModel::parameters(const ShaderSceneState& state, const ShaderView& view,
                                              std::size_t signCount) {
    const std::string rainOption = state.option("rain", "steady");
    const float rain = rainOption == "light" ? 0.45f : (rainOption == "heavy" ? 1.0f : 0.7f);
    // Amplitude 0.15 with period 2*pi/0.07 ≈ 89.8 clock units.
    const float sway = static_cast<float>(0.15 * std::sin(0.07 * state.clock));
    return {{0.5f * view.parallax.x + sway, 0.12f * view.parallax.y + 1.65f,
             -30.0f * static_cast<float>(view.displayIndex), rain},
            {static_cast<float>(signCount), 0, 0, 0}};
}

}  // namespace quill
