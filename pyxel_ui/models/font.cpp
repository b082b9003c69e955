// The TrueType half of the pixel font: faces, glyphs kept per code point, text boxes, the
// raster cache and repainting. Mark-up, wrapping and drawing are in font_markup.cpp.

#include "pyxel_ui/models/font.hpp"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>

#include "platform/pyxel/pyxel.hpp"
#include "platform/values/errors.hpp"
#include "pyxel_ui/models/font_face.hpp"
#include "pyxel_ui/models/font_text.hpp"

namespace quenmoor {

namespace {

constexpr int MEDIUM_PX = 8;
constexpr int LARGE_PX = 12;
constexpr int SMALL_CHAR_WIDTH = 4;

int floor_px(FT_Pos v) { return static_cast<int>(v >= 0 ? v / 64 : -((-v + 63) / 64)); }
int ceil_px(FT_Pos v) { return -floor_px(-v); }
int round_px(FT_Pos v) { return floor_px(v + 32); }

[[noreturn]] void fail(const std::string& what, const std::string& path, FT_Error error) {
    throw OSError(what + ": " + path + " (FreeType error " + std::to_string(error) + ")");
}

}  // namespace

// ---- FontFace ----

FontFace::FontFace(FT_Library library, const std::string& path, int pixels_per_em) {
    if (const FT_Error e = FT_New_Face(library, path.c_str(), 0, &face_)) {
        face_ = nullptr;
        fail("Cannot open font file", path, e);
    }
    if (const FT_Error e = FT_Set_Pixel_Sizes(face_, 0, static_cast<FT_UInt>(pixels_per_em))) {
        FT_Done_Face(face_);
        face_ = nullptr;
        fail("Cannot set the font size", path, e);
    }
    ascender_ = round_px(face_->size->metrics.ascender);
}

FontFace::~FontFace() {
    if (face_ != nullptr) FT_Done_Face(face_);
}

const Glyph& FontFace::glyph(char32_t cp) const {
    if (cp < ascii_.size()) {
        auto& slot = ascii_[cp];
        if (!slot) slot = load(cp);
        return *slot;
    }
    auto it = others_.find(cp);
    if (it == others_.end()) it = others_.emplace(cp, load(cp)).first;
    return it->second;
}

Glyph FontFace::load(char32_t cp) const {
    Glyph g;
    const FT_UInt index = FT_Get_Char_Index(face_, cp);
    // Metrics with the face's default hinting; a glyph that fails to load has none (no ink,
    // no advance) rather than ending the program over one odd character.
    if (FT_Load_Glyph(face_, index, FT_LOAD_DEFAULT) == 0) {
        const FT_GlyphSlot slot = face_->glyph;
        g.advance = slot->advance.x;
        if (slot->format == FT_GLYPH_FORMAT_OUTLINE && slot->outline.n_points > 0) {
            FT_BBox box;
            FT_Outline_Get_CBox(&slot->outline, &box);
            g.has_box = true;
            g.box_left = floor_px(box.xMin);
            g.box_right = ceil_px(box.xMax);
            g.box_top = -ceil_px(box.yMax);
            g.box_bottom = -floor_px(box.yMin);
        }
    }
    if (FT_Load_Glyph(face_, index, FT_LOAD_RENDER | FT_LOAD_TARGET_MONO) == 0) {
        const FT_Bitmap& bm = face_->glyph->bitmap;
        g.bitmap_left = face_->glyph->bitmap_left;
        g.bitmap_top = -face_->glyph->bitmap_top;
        g.bitmap_width = static_cast<int>(bm.width);
        g.bitmap_rows = static_cast<int>(bm.rows);
        g.ink.assign(static_cast<std::size_t>(g.bitmap_width) * static_cast<std::size_t>(g.bitmap_rows),
                     0);
        for (int r = 0; r < g.bitmap_rows; ++r) {
            const unsigned char* row = bm.buffer + static_cast<std::ptrdiff_t>(r) * bm.pitch;
            for (int c = 0; c < g.bitmap_width; ++c) {
                const bool set = bm.pixel_mode == FT_PIXEL_MODE_MONO
                                     ? ((row[c >> 3] >> (7 - (c & 7))) & 1) != 0
                                     : row[c] >= 128;
                g.ink[static_cast<std::size_t>(r * g.bitmap_width + c)] = set ? 1 : 0;
            }
        }
    }
    return g;
}

TextBox FontFace::text_box(std::u32string_view text) const {
    if (text.empty()) return {};
    const int a = ascender_;
    TextBox box{0, a, 0, a};
    FT_Pos pen = 0;
    for (const char32_t cp : text) {
        const Glyph& g = glyph(cp);
        const int origin = round_px(pen);
        if (g.has_box) {
            box.left = std::min(box.left, origin + g.box_left);
            box.right = std::max(box.right, origin + g.box_right);
            box.top = std::min(box.top, a + g.box_top);
            box.bottom = std::max(box.bottom, a + g.box_bottom);
        }
        pen += g.advance;
    }
    box.right = std::max(box.right, round_px(pen));
    return box;
}

TextRaster FontFace::rasterise(std::u32string_view text) const {
    TextRaster raster;
    const TextBox box = text_box(text);
    raster.width = box.right - box.left;
    if (text.empty()) return raster;

    // The image covers the text box and every glyph's ink, so nothing is dropped; offsets stay
    // in text-frame coordinates.
    TextBox area = box;
    FT_Pos pen = 0;
    for (const char32_t cp : text) {
        const Glyph& g = glyph(cp);
        const int x0 = round_px(pen) + g.bitmap_left;
        const int y0 = ascender_ + g.bitmap_top;
        if (g.bitmap_width > 0 && g.bitmap_rows > 0) {
            area.left = std::min(area.left, x0);
            area.right = std::max(area.right, x0 + g.bitmap_width);
            area.top = std::min(area.top, y0);
            area.bottom = std::max(area.bottom, y0 + g.bitmap_rows);
        }
        pen += g.advance;
    }
    const int w = area.right - area.left;
    const int h = area.bottom - area.top;
    if (w <= 0 || h <= 0) return raster;

    std::vector<std::uint8_t> image(static_cast<std::size_t>(w) * static_cast<std::size_t>(h), 0);
    pen = 0;
    for (const char32_t cp : text) {
        const Glyph& g = glyph(cp);
        const int x0 = round_px(pen) + g.bitmap_left - area.left;
        const int y0 = ascender_ + g.bitmap_top - area.top;
        for (int r = 0; r < g.bitmap_rows; ++r) {
            const std::uint8_t* src = &g.ink[static_cast<std::size_t>(r * g.bitmap_width)];
            std::uint8_t* dst = &image[static_cast<std::size_t>((y0 + r) * w + x0)];
            for (int c = 0; c < g.bitmap_width; ++c) dst[c] |= src[c];
        }
        pen += g.advance;
    }
    for (int r = 0; r < h; ++r) {
        for (int c = 0; c < w; ++c) {
            if (image[static_cast<std::size_t>(r * w + c)] != 0) {
                raster.pixels.push_back({c + area.left, r + area.top});
            }
        }
    }
    return raster;
}

// ---- PixelFont ----

struct PixelFont::Library {
    FT_Library handle = nullptr;
    Library() {
        if (const FT_Error e = FT_Init_FreeType(&handle)) {
            throw OSError("Cannot start FreeType (error " + std::to_string(e) + ")");
        }
    }
    ~Library() { FT_Done_FreeType(handle); }
    Library(const Library&) = delete;
    Library& operator=(const Library&) = delete;
};

PixelFont::PixelFont(const std::string& font_path)
    : library_(std::make_unique<Library>()),
      medium_font(std::make_unique<FontFace>(library_->handle, font_path, MEDIUM_PX)),
      large_font(std::make_unique<FontFace>(library_->handle, font_path, LARGE_PX)) {}

PixelFont::~PixelFont() = default;

std::size_t PixelFont::CacheKeyHash::operator()(const CacheKeyView& key) const noexcept {
    const std::size_t a = std::hash<std::string_view>{}(key.text);
    const std::size_t b = std::hash<std::string_view>{}(key.size);
    return a ^ (b + 0x9e3779b97f4a7c15ULL + (a << 6) + (a >> 2));
}

std::size_t PixelFont::CacheKeyHash::operator()(const CacheKey& key) const noexcept {
    return (*this)(CacheKeyView{key.text, key.size});
}

int PixelFont::get_line_height(std::string_view size) {
    if (size == "small") return 10;
    if (size == "medium") return 14;
    return 18;
}

const FontFace& PixelFont::face_for(std::string_view size) const {
    return size == "medium" ? *medium_font : *large_font;
}

int PixelFont::get_text_width(std::string_view text, std::string_view size) const {
    if (size == "small") {
        return static_cast<int>(font_text::count_code_points(text)) * SMALL_CHAR_WIDTH;
    }
    const std::u32string plain = font_text::strip_tags(font_text::decode_utf8(text));
    const TextBox box = face_for(size).text_box(plain);
    return box.right - box.left;
}

const TextRaster& PixelFont::cache_text(std::string_view text, std::string_view size) {
    if (const auto it = cache.find(CacheKeyView{text, size}); it != cache.end()) return it->second;
    if (size == "small") {
        small_result_.pixels.clear();
        small_result_.width =
            static_cast<int>(font_text::count_code_points(text)) * SMALL_CHAR_WIDTH;
        return small_result_;
    }
    TextRaster raster = face_for(size).rasterise(font_text::decode_utf8(text));
    return cache.emplace(CacheKey{std::string(text), std::string(size)}, std::move(raster))
        .first->second;
}

void PixelFont::redraw_text(const TextPixels& text_pixels) {
    for (const TextPixel& p : text_pixels) pyxel::pset(p.x, p.y, p.color);
}

void PixelFont::redraw_text(const std::optional<TextPixels>& text_pixels) {
    if (text_pixels) redraw_text(*text_pixels);
}

}  // namespace quenmoor
