#pragma once
// The neon street: fourteen signs along a narrow rainy street, laid out from seed 77, and the
// atlas their lettering is drawn into.
//
// Street frame: x runs across the street between the walls at -7 and +7, y up from the ground,
// z along the street (negative away from the viewer).
//
// Sign records for the shader (extra data, four vectors per sign in layout order):
//   (x, bottom, z, mount)       x: the wall's plane for a wall sign; a blade's left end, at its
//   wall (width, height, flicker, 1 when vertical else 0) (left, top, right, bottom)  the sign's
//   cell in the atlas, texture coordinates from the top left (red, green, blue, 1)
// Parameters: (0.5 x parallax x + sway, 0.12 x parallax y + 1.65, -30 x display, rain),
// (number of signs, 0, 0, 0).

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/Expected.h"
#include "core/Math.h"
#include "core/SkyClock.h"
#include "scenes/shader/ShaderSceneRules.h"

namespace quill {

struct NeonSign {
    enum class Mount { blade = 0, leftWall = 1, rightWall = 2 };

    std::string text;
    bool vertical = false;  // letters stacked top to bottom
    Mount mount = Mount::blade;
    float z = 0;       // along the street (negative)
    float bottom = 0;  // height of the lower edge above the ground
    float width = 0;
    float height = 0;
    float3 color;
    float flicker = 0;  // 0 for a steady sign, else 0.5...1
    float side = 0;     // -1 on the left wall, +1 on the right

    friend bool operator==(const NeonSign&, const NeonSign&) = default;
};

namespace NeonStreet {

inline constexpr float halfWidth = 7;
inline constexpr std::uint64_t seed = 77;
extern const std::array<std::string_view, 14> words;
extern const std::array<float3, 8> palette;

// The seeded layout: the same list on every call.
std::vector<NeonSign> signs();

// The four record vectors of each sign, given each sign's atlas rectangle (left, top, right,
// bottom in texture coordinates).
std::vector<float4> signData(const std::vector<NeonSign>& signs,
                             const std::vector<float4>& atlasRects);

}  // namespace NeonStreet

// The sign atlas: a 2048 x 2048 grey image holding each sign's lettering in a cell of its own,
// packed in rows from the top left with a 16-pixel margin. The renderer measures the lines with a
// real font and draws them where the placement says; the packing needs only the widths.
namespace NeonAtlas {

inline constexpr int size = 2048;
inline constexpr float margin = 16;        // around the atlas and between cells
inline constexpr float edge = 2032;        // size - margin: no cell may reach past it
inline constexpr float padding = 36;       // inside a cell, around its lines
inline constexpr float lineHeight = 120;   // from one line's baseline to the next
inline constexpr float baselineRise = 26;  // baseline above the bottom of a line's slot
inline constexpr float fontSize = 110;     // pixels
inline constexpr float fillGrey = 0.22f;   // the letters' fill, under a white stroke
inline constexpr float strokeWidth = 7;

// The lines of a sign: one per character when vertical, else the whole text.
std::vector<std::string> lines(const NeonSign& sign);

// Where one line is drawn, in pixels from the atlas's top left.
struct LinePlacement {
    float x;
    float baseline;
};

struct Cell {
    float x = 0, y = 0;  // top left, pixels
    float width = 0, height = 0;
    std::vector<LinePlacement> lines;

    // (left, top, right, bottom) / 2048.
    float4 rect() const;
};

// A sign whose cell would reach past the atlas's usable area (right or bottom edge 2032).
struct Overflow {
    std::size_t sign;
    float right;
    float bottom;
};

// Packs one cell per sign, given each sign's measured line widths in pixels. A cell is the
// widest line + 72 wide (172 without lines) and 120 per line + 72 high; a row ends when the next
// cell would pass x = 2032. Fails when any cell reaches past 2032 to the right or below.
Expected<std::vector<Cell>, Overflow> pack(const std::vector<std::vector<float>>& lineWidths);

}  // namespace NeonAtlas

class NeonCityModel {
public:
    static constexpr ShaderSceneClass sceneClass{"NeonCity"};

    // The sky hook: unless the "time" option is "clock", the night (sun at -30 degrees, 23:00).
    static SkyState adjustSky(const ShaderSceneState& state, const SkyState& sky);

    // The parameters of a view (see above); rain 0.45 for "light", 1.0 for "heavy", 0.7 otherwise.
    static std::vector<float4> parameters(const ShaderSceneState& state, const ShaderView& view,
                                          std::size_t signCount);
};

}  // namespace quill
