#pragma once
// One TrueType face at one pixel size, with the glyphs it has rendered kept per code point so
// that measuring and rasterising never ask FreeType twice for the same character.

#include <ft2build.h>
#include FT_FREETYPE_H

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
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
    [[nodiscard]] const Glyph& glyph(char32_t cp) const;
    // The smallest box covering every glyph's control box and the pen line; empty for "".
    [[nodiscard]] TextBox text_box(std::u32string_view text) const;
    // Every ink pixel of the text, rows top to bottom, each left to right; width of the box.
    [[nodiscard]] TextRaster rasterise(std::u32string_view text) const;

private:
    [[nodiscard]] Glyph load(char32_t cp) const;

    FT_Face face_ = nullptr;
    int ascender_ = 0;
    mutable std::array<std::optional<Glyph>, 128> ascii_;
    mutable std::unordered_map<char32_t, Glyph> others_;
};

}  // namespace quenmoor
