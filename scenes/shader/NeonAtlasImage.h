#pragma once
// The neon signs' lettering, drawn once into the 2048 x 2048 grey atlas the street shader samples:
// each sign's lines in its packed cell, at 110 pixels, filled dark grey (0.22) and outlined with a
// white stroke of 7 pixels with round joins, so the shader sees a bright tube around a dim core.
// FreeType measures and rasterises; the packing rules are NeonAtlas's.

#include <cstdint>
#include <filesystem>
#include <vector>

#include "core/Expected.h"
#include "core/Math.h"
#include "engine/SceneError.h"
#include "scenes/shader/NeonStreet.h"

namespace quill {

struct NeonAtlasImage {
    std::vector<std::uint8_t> pixels;  // NeonAtlas::size squared, one byte each, rows from the top
    std::vector<float4> rects;         // per sign, its cell (left, top, right, bottom) / 2048
};

// The atlas of `signs` in the font file `font`. SceneError::resource("neon atlas") when the font
// cannot be read or a cell would not fit on the atlas.
Expected<NeonAtlasImage, SceneError> drawNeonAtlas(const std::vector<NeonSign>& signs,
                                                   const std::filesystem::path& font);

}  // namespace quill
