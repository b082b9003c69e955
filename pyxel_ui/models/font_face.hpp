#pragma once
// One TrueType face at one pixel size, with every glyph it has rendered kept (one per glyph of
// the font, so the store is bounded by the font, not by the texts): each glyph is loaded and
// rendered once per size and reused for measuring and rasterising.

#include <ft2build.h>
#include FT_FREETYPE_H

#include <climits>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pyxel_ui/models/font.hpp"

namespace quenmoor {

// A rectangle in the text frame: x from the pen origin, y down from the ascender line.
struct TextBox {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
};

// What one glyph contributes, relative to its origin on the baseline (y down).
struct Glyph {
    FT_Pos advance = 0;  // 26.6 fixed point
    bool has_box = false;
    int box_left = 0, box_top = 0, box_right = 0, box_bottom = 0;  // control box, whole pixels
    int bitmap_left = 0, bitmap_top = 0;                           // top-left of the ink image
    int bitmap_width = 0, bitmap_rows = 0;
    std::vector<std::uint8_t> ink;  // bitmap_rows x bitmap_width, 1 where set
};

class FontFace {
public:
    // Throws OSError when the file cannot be read as a font.
    FontFace(FT_Library library, const std::string& path, int pixels_per_em);
    ~FontFace();
    FontFace(const FontFace&) = delete;
    FontFace& operator=(const FontFace&) = delete;

    // The ascender at this size, whole pixels: where the baseline lies in the text frame.
    [[nodiscard]] int ascender() const noexcept { return ascender_; }
    // Frame offsets no glyph's ink passes, with a margin: ink lies right of ink_left and in
    // the rows [ink_top, ink_bottom) relative to its line. Text beyond them is not drawn.
    [[nodiscard]] const TextBox& ink_bounds() const noexcept { return ink_bounds_; }
    [[nodiscard]] const Glyph& glyph(char32_t cp) const;
    // The smallest box covering every glyph's control box and the pen line of a UTF-8 text;
    // empty for "". Measuring stops once the box is wider than stop_beyond: its width is then
    // only known to be greater, and the rest of the text is not read.
    [[nodiscard]] TextBox text_box(std::string_view text, int stop_beyond = INT_MAX) const;
    // The raster of a UTF-8 text with the ink of the frame columns [from, to): only the glyphs
    // that reach those columns are read and drawn into it.
    [[nodiscard]] TextRaster rasterise(std::string_view text, int from = INT_MIN,
                                       int to = INT_MAX) const;

private:
    [[nodiscard]] Glyph load(FT_UInt index) const;

    FT_Face face_ = nullptr;
    int ascender_ = 0;
    FT_Pos max_glyph_side_ = 0;  // 26.6 fixed point
    TextBox ink_bounds_;
    mutable std::vector<std::optional<Glyph>> glyphs_;        // by glyph index
};

}  // namespace quenmoor
