// The TrueType half of the pixel font: faces, glyphs kept per glyph, text boxes, rasters,
// warming up and repainting. Mark-up, wrapping and drawing are in font_markup.cpp.

#include "pyxel_ui/models/font.hpp"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <system_error>

#include "platform/pyxel/pyxel.hpp"
#include "platform/values/errors.hpp"
#include "pyxel_ui/models/font_face.hpp"
#include "pyxel_ui/models/font_text.hpp"

namespace quenmoor {

namespace {

constexpr int SMALL_CHAR_WIDTH = 4;
constexpr int UNBOUNDED_INK = 1 << 20;    // ink bounds of a face that has no box over its glyphs

int floor_px(FT_Pos v) { return static_cast<int>(v >= 0 ? v / 64 : -((-v + 63) / 64)); }
int ceil_px(FT_Pos v) { return -floor_px(-v); }
int round_px(FT_Pos v) { return floor_px(v + 32); }

// No glyph of a text font is this many ems across; the pixel font's are one.
constexpr int kMaxGlyphEms = 8;

[[noreturn]] void fail(const std::string& what, const std::string& path, FT_Error error) {
    throw OSError(what + ": " + path + " (FreeType error " + std::to_string(error) + ")");
}

}  // namespace

// ---- FontFace ----

FontFace::FontFace(FT_Library library, const std::string& path, int pixels_per_em) {
    // FreeType opens whatever the path names, and a FIFO would block the program for good. A
    // path that cannot be looked at is left to FreeType's own error.
    std::error_code unseen;
    if (std::filesystem::status(path, unseen).type() != std::filesystem::file_type::regular && !unseen) {
        throw OSError("Cannot open font file: " + path + " (not a regular file)");
    }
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
    max_glyph_side_ = FT_Pos{kMaxGlyphEms} * pixels_per_em * 64;
    // The face's box over all glyphs, widened by an em for what hinting may move.
    if (FT_IS_SCALABLE(face_) && face_->units_per_EM > 0) {
        const double scale = static_cast<double>(pixels_per_em) / face_->units_per_EM;
        const FT_BBox& bb = face_->bbox;
        ink_bounds_.left = std::min(0, static_cast<int>(std::floor(static_cast<double>(bb.xMin) * scale))) - pixels_per_em;
        ink_bounds_.top = ascender_ - static_cast<int>(std::ceil(static_cast<double>(bb.yMax) * scale)) - pixels_per_em;
        ink_bounds_.bottom = ascender_ - static_cast<int>(std::floor(static_cast<double>(bb.yMin) * scale)) + pixels_per_em;
    } else {
        ink_bounds_ = {-UNBOUNDED_INK, -UNBOUNDED_INK, UNBOUNDED_INK, UNBOUNDED_INK};
    }
    glyphs_.resize(static_cast<std::size_t>(std::max<FT_Long>(face_->num_glyphs, 1)));
}

FontFace::~FontFace() {
    if (face_ != nullptr) FT_Done_Face(face_);
}

const Glyph& FontFace::glyph(char32_t cp) const {
    FT_UInt index = FT_Get_Char_Index(face_, cp);
    if (index >= glyphs_.size()) index = 0;
    auto& slot = glyphs_[index];
    if (!slot) slot = load(index);
    return *slot;
}

Glyph FontFace::load(FT_UInt index) const {
    Glyph g;
    // One load hinted for a monochrome target gives both the control box and the ink; for the
    // shipped font its boxes equal those of the default hinting for every glyph at both sizes.
    // A glyph that fails to load has no ink and no advance rather than ending the program
    // over one odd character.
    if (FT_Load_Glyph(face_, index, FT_LOAD_TARGET_MONO) != 0) return g;
    const FT_GlyphSlot slot = face_->glyph;
    g.advance = slot->advance.x;
    if (slot->format == FT_GLYPH_FORMAT_OUTLINE && slot->outline.n_points > 0) {
        FT_BBox box;
        FT_Outline_Get_CBox(&slot->outline, &box);
        // A damaged font file can give a glyph thousands of pixels a side, whose image FreeType
        // and the glyph cache would hold whole: it is an odd character like one that fails.
        if (box.xMax - box.xMin > max_glyph_side_ || box.yMax - box.yMin > max_glyph_side_) return Glyph{};
        g.has_box = true;
        g.box_left = floor_px(box.xMin);
        g.box_right = ceil_px(box.xMax);
        g.box_top = -ceil_px(box.yMax);
        g.box_bottom = -floor_px(box.yMin);
    }
    if (FT_Render_Glyph(slot, FT_RENDER_MODE_MONO) == 0) {
        const FT_Bitmap& bm = slot->bitmap;
        g.bitmap_left = slot->bitmap_left;
        g.bitmap_top = -slot->bitmap_top;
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

TextBox FontFace::text_box(std::string_view text, int stop_beyond) const {
    if (text.empty()) return {};
    const int a = ascender_;
    TextBox box{0, a, 0, a};
    FT_Pos pen = 0;
    // Advances are never negative, so the box of a longer prefix is never narrower.
    for (std::size_t pos = 0; pos < text.size();) {
        const Glyph& g = glyph(font_text::next_code_point(text, pos));
        const int origin = round_px(pen);
        if (g.has_box) {
            box.left = std::min(box.left, origin + g.box_left);
            box.right = std::max(box.right, origin + g.box_right);
            box.top = std::min(box.top, a + g.box_top);
            box.bottom = std::max(box.bottom, a + g.box_bottom);
        }
        pen += g.advance;
        if (std::max(box.right, round_px(pen)) - box.left > stop_beyond) break;
    }
    box.right = std::max(box.right, round_px(pen));
    return box;
}

TextRaster FontFace::rasterise(std::string_view text, int from, int to) const {
    TextRaster raster;
    if (text.empty()) return raster;

    // The bitmap covers the text box and every glyph's ink, so nothing is dropped; offsets
    // stay in text-frame coordinates. A glyph whose origin lies this far right of the
    // columns has no ink in them, nor has any glyph after it (advances are never negative):
    // the walk stops there.
    const long long stop_at = static_cast<long long>(to) - ink_bounds_.left;
    const int a = ascender_;
    TextBox box{0, a, 0, a};
    TextBox area = box;
    bool has_ink = false;
    FT_Pos pen = 0;
    std::size_t walked = 0;  // bytes
    while (walked < text.size()) {
        const int origin = round_px(pen);
        if (origin >= stop_at) {
            raster.whole = false;
            break;
        }
        const Glyph& g = glyph(font_text::next_code_point(text, walked));
        if (g.has_box) {
            box.left = std::min(box.left, origin + g.box_left);
            box.right = std::max(box.right, origin + g.box_right);
            box.top = std::min(box.top, a + g.box_top);
            box.bottom = std::max(box.bottom, a + g.box_bottom);
        }
        if (g.bitmap_width > 0 && g.bitmap_rows > 0) {
            const int x0 = origin + g.bitmap_left;
            const int y0 = a + g.bitmap_top;
            area = has_ink ? area : TextBox{x0, y0, x0 + g.bitmap_width, y0 + g.bitmap_rows};
            has_ink = true;
            area.left = std::min(area.left, x0);
            area.right = std::max(area.right, x0 + g.bitmap_width);
            area.top = std::min(area.top, y0);
            area.bottom = std::max(area.bottom, y0 + g.bitmap_rows);
        }
        pen += g.advance;
    }
    box.right = std::max(box.right, round_px(pen));
    raster.width = box.right - box.left;
    if (has_ink) {
        area = {std::min(area.left, box.left), std::min(area.top, box.top), std::max(area.right, box.right),
                std::max(area.bottom, box.bottom)};
    } else {
        area = box;
    }
    text = text.substr(0, walked);
    // Of that, only the asked-for columns.
    raster.covers_from = from <= area.left ? INT_MIN : from;
    raster.covers_to = raster.whole && to >= area.right ? INT_MAX : to;
    const int left = std::max(area.left, from);
    const int right = std::min(area.right, to);
    const int w = right - left;
    const int h = area.bottom - area.top;
    if (w <= 0 || h <= 0) return raster;

    raster.left = left;
    raster.top = area.top;
    raster.columns = w;
    raster.rows = h;
    const auto stride = static_cast<std::size_t>(raster.stride());
    raster.bits.assign(stride * static_cast<std::size_t>(h), 0);
    pen = 0;
    for (std::size_t pos = 0; pos < text.size();) {
        if (round_px(pen) + ink_bounds_.left >= right) break;  // this glyph and all after
        const Glyph& g = glyph(font_text::next_code_point(text, pos));
        const int x0 = round_px(pen) + g.bitmap_left;
        pen += g.advance;
        if (x0 >= right || x0 + g.bitmap_width <= left) continue;
        const int y0 = ascender_ + g.bitmap_top - area.top;
        for (int r = 0; r < g.bitmap_rows; ++r) {
            const std::uint8_t* src = &g.ink[static_cast<std::size_t>(r * g.bitmap_width)];
            std::uint64_t* dst = &raster.bits[static_cast<std::size_t>(y0 + r) * stride];
            for (int c = 0; c < g.bitmap_width; ++c) {
                const int col = x0 + c - left;
                if (src[c] != 0 && col >= 0 && col < w) {
                    dst[col / 64] |= std::uint64_t{1} << (col % 64);
                }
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

PixelFont::PixelFont(const std::string& font_path) : library_(std::make_unique<Library>()) {
    for (std::size_t row = 0; row < FONT_SIZES.size(); ++row) {
        if (!FONT_SIZES[row].built_in()) {
            faces[row] = std::make_unique<FontFace>(library_->handle, font_path, FONT_SIZES[row].pixels_per_em);
        }
    }
}

PixelFont::~PixelFont() = default;

int PixelFont::get_line_height(std::string_view size) {
    return FONT_SIZES[font_size_row(size)].line_height;
}

const FontFace* PixelFont::face_of(std::string_view size) const {
    return faces[font_size_row(size)].get();
}

int PixelFont::get_text_width(std::string_view text, std::string_view size) const {
    const FontFace* face = face_of(size);
    if (face == nullptr) {
        return static_cast<int>(font_text::count_code_points(text)) * SMALL_CHAR_WIDTH;
    }
    const TextBox box = face->text_box(font_text::strip_tags(text));
    return box.right - box.left;
}

const TextRaster& PixelFont::cache_text(std::string_view text, std::string_view size) {
    if (face_of(size) == nullptr) {
        small_result_ = TextRaster{};
        small_result_.width =
            static_cast<int>(font_text::count_code_points(text)) * SMALL_CHAR_WIDTH;
        return small_result_;
    }
    return cached_piece(text, size, INT_MIN, INT_MAX);
}

const TextRaster& PixelFont::cached_piece(std::string_view text, std::string_view size, int from,
                                          int to) {
    if (const TextRaster* hit = cache.find(text, size); hit != nullptr && hit->covers(from, to)) {
        return *hit;
    }
    return cache.insert(text, size, face_of(size)->rasterise(text, from, to));
}

bool PixelFont::warm_up() {
    constexpr int per_face = static_cast<int>(WARM_UP_LAST - WARM_UP_FIRST + 1);
    constexpr int all = per_face * static_cast<int>(FONT_SIZES.size());
    // The built-in size's entries are passed over without using up the share, so that the call
    // that renders the last glyph is the last call, whatever the order of the sizes.
    int glyphs = WARM_UP_GLYPHS_PER_FRAME;
    for (; warmed_up_ < all; ++warmed_up_) {
        const FontFace* face = faces[static_cast<std::size_t>(warmed_up_ / per_face)].get();
        if (face == nullptr) continue;
        if (glyphs == 0) break;
        (void)face->glyph(WARM_UP_FIRST + static_cast<char32_t>(warmed_up_ % per_face));
        --glyphs;
    }
    return warmed_up_ < all;
}

void PixelFont::redraw_text(const TextPixels& text_pixels) {
    for (const TextPixel& p : text_pixels) pyxel::pset(p.x, p.y, p.color);
}

void PixelFont::redraw_text(const std::optional<TextPixels>& text_pixels) {
    if (text_pixels) redraw_text(*text_pixels);
}

}  // namespace quenmoor
