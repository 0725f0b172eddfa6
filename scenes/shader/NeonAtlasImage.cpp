/*
 * Renders every sign's lettering into a one-byte-per-pixel atlas with FreeType. drawNeonAtlas
 * opens the font, sets the pixel size and the stroker, and measures each sign's lines.
 * NeonAtlas::pack then places one cell per sign, and each cell's lines are drawn at the placements
 * it gives. A line's glyphs are all filled in grey first and then all stroked in white, so the
 * outlines paint over the fills. All FreeType objects live in one holder whose destructor releases
 * them on any return. Spans go straight into the pixel vector through a callback that clips to the
 * atlas.
 */
#include "scenes/shader/NeonAtlasImage.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_GLYPH_H
#include FT_OUTLINE_H
#include FT_STROKER_H

#include <cmath>
#include <memory>
#include <string>

namespace quill {
namespace {

constexpr int atlasSize = NeonAtlas::size;

// FreeType's objects, released in the right order on every path.
struct FreeType {
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    FT_Stroker stroker = nullptr;
    // The stroker and the face are released before the library that created them.
    ~FreeType() {
        if (stroker) FT_Stroker_Done(stroker);
        if (face) FT_Done_Face(face);
        if (library) FT_Done_FreeType(library);
    }
};

struct GlyphDeleter {
    void operator()(FT_Glyph glyph) const { FT_Done_Glyph(glyph); }
};
using Glyph = std::unique_ptr<FT_GlyphRec, GlyphDeleter>;

// Source-over painting of one grey over the atlas, with the rasteriser's coverage.
struct Paint {
    std::uint8_t* pixels;
    int grey;
};

// Rasteriser span callback; `user` is the Paint set up in fill.
void paintSpans(int y, int count, const FT_Span* spans, void* user) {
    const auto* paint = static_cast<const Paint*>(user);
    // For example, rasteriser row y = 0 is the atlas's bottom row 2047.
    const int row = atlasSize - 1 - y;  // the rasteriser counts rows from the bottom
    if (row < 0 || row >= atlasSize) return;
    for (int i = 0; i < count; ++i) {
        const FT_Span& span = spans[i];
        for (int x = std::max(0, static_cast<int>(span.x));
             x < std::min(atlasSize, span.x + span.len); ++x) {
            std::uint8_t& p = paint->pixels[static_cast<std::size_t>(row) * atlasSize +
                                            static_cast<std::size_t>(x)];
            // Rounded blend toward grey by coverage/255. For example, p = 0, grey = 255 and
            // coverage 128 give (255*128 + 127)/255 = 128.
            p = static_cast<std::uint8_t>(p + ((paint->grey - p) * span.coverage + 127) / 255);
        }
    }
}

bool fill(FT_Library library, FT_Outline& outline, std::uint8_t* pixels, int grey) {
    Paint paint{pixels, grey};
    FT_Raster_Params params{};
    params.source = &outline;
    // DIRECT hands spans to paintSpans instead of writing a bitmap, and the clip box limits them
    // to the atlas square.
    params.flags = FT_RASTER_FLAG_AA | FT_RASTER_FLAG_DIRECT | FT_RASTER_FLAG_CLIP;
    params.gray_spans = paintSpans;
    params.user = &paint;
    params.clip_box = {0, 0, atlasSize, atlasSize};
    // Any rasteriser error makes the whole atlas fail.
    return FT_Outline_Render(library, &outline, &params) == 0;
}

// The glyph with its outline moved to the pen (26.6 fixed point, y up), or none.
Glyph glyphAt(FT_Face face, FT_UInt index, FT_Vector pen) {
    // measure loads glyphs with the same flags, so the measured advances match the ones used when
    // drawing.
    if (FT_Load_Glyph(face, index, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) != 0) return nullptr;
    // Only outline glyphs can be translated, filled and stroked. Any other format returns none,
    // and drawLine then fails.
    if (face->glyph->format != FT_GLYPH_FORMAT_OUTLINE) return nullptr;
    FT_Glyph glyph = nullptr;
    if (FT_Get_Glyph(face->glyph, &glyph) != 0) return nullptr;
    Glyph owned(glyph);
    // The translation changes the copy taken by FT_Get_Glyph, not the face's glyph slot.
    FT_Outline_Translate(&reinterpret_cast<FT_OutlineGlyph>(glyph)->outline, pen.x, pen.y);
    return owned;
}

// The pen's move from one glyph to the next: its advance and the pair's kerning (26.6 pixels).
FT_Pos advanceAfter(FT_Face face, FT_UInt glyph, FT_UInt next) {
    // Reads the advance from the face's slot, so the caller must have just loaded `glyph`. Both
    // measure and drawLine (through glyphAt) do so.
    FT_Pos advance = face->glyph->advance.x;
    FT_Vector kern{0, 0};
    // A `next` of 0 marks the line's end, and no kerning is added there.
    if (next && FT_HAS_KERNING(face) &&
        FT_Get_Kerning(face, glyph, next, FT_KERNING_UNFITTED, &kern) == 0)
        advance += kern.x;
    return advance;
}

FT_UInt glyphIndex(FT_Face face, char c) {
    // The cast to unsigned char makes bytes above 127 give codes 128 to 255 instead of negative
    // values.
    return FT_Get_Char_Index(face, static_cast<unsigned char>(c));
}

// The line's typographic width: its advances and kerning, in pixels.
float measure(FT_Face face, const std::string& line) {
    FT_Pos width = 0;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const FT_UInt glyph = glyphIndex(face, line[i]);
        // A glyph that fails to load adds no width here, while drawLine fails on it.
        if (FT_Load_Glyph(face, glyph, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) != 0) continue;
        width += advanceAfter(face, glyph, i + 1 < line.size() ? glyphIndex(face, line[i + 1]) : 0);
    }
    // 26.6 to pixels: for example, 7040 / 64 = 110.
    return static_cast<float>(width) / 64.0f;
}

// Draws one line at (x, baseline) from the top left: all of it filled, then all of it stroked.
bool drawLine(FreeType& ft, const std::string& line, NeonAtlas::LinePlacement at,
              std::uint8_t* pixels) {
    std::vector<Glyph> glyphs;
    // The top-down baseline becomes the rasteriser's bottom-up y. For example, x = 36 and baseline
    // 100 give a pen of (2304, 124672).
    FT_Vector pen{std::lround(at.x * 64.0f),
                  std::lround((static_cast<float>(atlasSize) - at.baseline) * 64.0f)};
    for (std::size_t i = 0; i < line.size(); ++i) {
        const FT_UInt index = glyphIndex(ft.face, line[i]);
        Glyph glyph = glyphAt(ft.face, index, pen);
        if (!glyph) return false;
        pen.x += advanceAfter(ft.face, index,
                              i + 1 < line.size() ? glyphIndex(ft.face, line[i + 1]) : 0);
        glyphs.push_back(std::move(glyph));
    }
    // 0.22 * 255 = 56.1, rounded to 56.
    const int fillGrey = static_cast<int>(std::lround(NeonAtlas::fillGrey * 255.0f));
    // Every fill goes down before any stroke, so a neighbouring letter's fill never covers an
    // outline already drawn.
    for (Glyph& glyph : glyphs)
        if (!fill(ft.library, reinterpret_cast<FT_OutlineGlyph>(glyph.get())->outline, pixels,
                  fillGrey))
            return false;
    for (Glyph& glyph : glyphs) {
        // FT_Glyph_Stroke may replace the glyph and free the old one, so ownership is released
        // around the call and retaken with whatever pointer it leaves.
        FT_Glyph stroked = glyph.release();
        const bool ok = FT_Glyph_Stroke(&stroked, ft.stroker, 1) == 0;
        glyph.reset(stroked);
        if (!ok ||
            !fill(ft.library, reinterpret_cast<FT_OutlineGlyph>(stroked)->outline, pixels, 255))
            return false;
    }
    return true;
}

}  // namespace

Expected<NeonAtlasImage, SceneError> drawNeonAtlas(const std::vector<NeonSign>& signs,
                                                   const std::filesystem::path& font) {
    // Every failure maps to the same resource error.
    const auto failed = [] { return Unexpected(SceneError::resource("neon atlas")); };
    FreeType ft;
    if (FT_Init_FreeType(&ft.library) != 0) return failed();
    if (FT_New_Face(ft.library, font.c_str(), 0, &ft.face) != 0) return failed();
    if (FT_Set_Pixel_Sizes(ft.face, 0, static_cast<FT_UInt>(NeonAtlas::fontSize)) != 0)
        return failed();
    if (FT_Stroker_New(ft.library, &ft.stroker) != 0) return failed();
    // The stroker takes a radius in 26.6: 7 / 2 * 64 = 224.
    FT_Stroker_Set(ft.stroker, std::lround(NeonAtlas::strokeWidth / 2 * 64.0f),
                   FT_STROKER_LINECAP_ROUND, FT_STROKER_LINEJOIN_ROUND, 0);

    std::vector<std::vector<std::string>> lines;
    std::vector<std::vector<float>> widths;
    for (const NeonSign& sign : signs) {
        lines.push_back(NeonAtlas::lines(sign));
        std::vector<float>& w = widths.emplace_back();
        // Measuring depends on the pixel size set above.
        for (const std::string& line : lines.back()) w.push_back(measure(ft.face, line));
    }
    auto cells = NeonAtlas::pack(widths);
    if (!cells) return failed();

    NeonAtlasImage atlas;
    // The background starts at zero, and the fills and strokes blend over it.
    atlas.pixels.assign(static_cast<std::size_t>(atlasSize) * atlasSize, 0);
    for (std::size_t i = 0; i < cells->size(); ++i) {
        const NeonAtlas::Cell& cell = (*cells)[i];
        for (std::size_t k = 0; k < cell.lines.size(); ++k)
            if (!drawLine(ft, lines[i][k], cell.lines[k], atlas.pixels.data())) return failed();
        // pack yields cells in sign order, so rects[i] belongs to signs[i].
        atlas.rects.push_back(cell.rect());
    }
    return atlas;
}

}  // namespace quill
