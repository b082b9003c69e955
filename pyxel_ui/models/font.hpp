#pragma once
// The one text renderer every section shares: the sizes of FONT_SIZES (Pyxel's built-in font for
// "small", a TrueType pixel font drawn point by point for the others), colour mark-up, wrapping
// to a pixel width, and a cache of rendered pieces held to a byte budget. A size name the table
// lacks draws as its last row, the large size.
//
// Texts are UTF-8 and stay so: wrapping and line parsing work on the bytes, and code points are
// decoded one at a time only where a glyph or a tag's digits are needed. Invalid bytes are kept
// as they are (each counts as one character) so that nothing the server sends is lost or
// crashes the font.
//
// Only what can reach the screen is rendered: lines below its bottom edge are not laid out,
// and of a piece that runs past its left or right edge only the part on the screen is
// rasterised. Points that would fall off the screen are neither plotted nor returned, so the
// memory a text costs is bounded by what the screen can show, however long the text is.

#include <array>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pyxel_ui/models/font_cache.hpp"
#include "pyxel_ui/models/font_sizes.hpp"

namespace quenmoor {

// One drawn point of text: the screen position of an ink pixel and the colour it was drawn in.
// Positions are fractional when the caller passed a fractional position.
struct TextPixel {
    double x = 0;
    double y = 0;
    int color = 0;
    bool operator==(const TextPixel&) const = default;
};
using TextPixels = std::vector<TextPixel>;

// One coloured piece of a line, as line parsing splits it.
struct ColorPiece {
    std::string text;
    int color = 0;
    bool operator==(const ColorPiece&) const = default;
};

// The warm-up renders the glyphs of the printable characters of every TrueType size ahead of
// their first use, a frame's share per call of PixelFont::warm_up. The built-in size has no
// glyphs to render, so it costs no frame time and is not counted.
inline constexpr char32_t WARM_UP_FIRST = 32;
inline constexpr char32_t WARM_UP_LAST = 126;
inline constexpr int WARM_UP_GLYPHS = static_cast<int>(WARM_UP_LAST - WARM_UP_FIRST + 1) * [] {
    int truetype_sizes = 0;
    for (const FontSize& size : FONT_SIZES) truetype_sizes += size.built_in() ? 0 : 1;
    return truetype_sizes;
}();
// A frame's share: each frame's warm-up well under 5 ms.
inline constexpr int WARM_UP_GLYPHS_PER_FRAME = 12;
// The calls of warm_up, one a frame, until it is done.
inline constexpr int WARM_UP_FRAMES =
    (WARM_UP_GLYPHS + WARM_UP_GLYPHS_PER_FRAME - 1) / WARM_UP_GLYPHS_PER_FRAME;

// One TrueType face at one pixel size, with its glyphs kept per glyph (font.cpp).
class FontFace;

class PixelFont {
public:
    // Opens the font file once per TrueType size of FONT_SIZES. Throws OSError when the file
    // cannot be opened or is not a font FreeType can read.
    explicit PixelFont(const std::string& font_path);
    ~PixelFont();
    PixelFont(const PixelFont&) = delete;
    PixelFont& operator=(const PixelFont&) = delete;

    // Distance from one text line to the next, as FONT_SIZES has it.
    [[nodiscard]] static int get_line_height(std::string_view size = "medium");

    // "small": 4 per code point, mark-up included. Otherwise the text box width of the text
    // with every well-formed tag removed (paired or not). Not cached.
    [[nodiscard]] int get_text_width(std::string_view text, std::string_view size = "medium") const;

    // Lines of the text. Without a width: split at line feeds, mark-up untouched. With one:
    // each paragraph packed word by word (a word is never split), every line with its own
    // balanced tags.
    [[nodiscard]] std::vector<std::string> wrap_text(std::string_view text,
                                                     std::optional<int> max_width,
                                                     std::string_view size = "medium") const;

    // The coloured pieces of one line: a complete tagged run in its tag's colour, any other
    // text (malformed, unclosed or stray tags included) literally in default_color.
    [[nodiscard]] static std::vector<ColorPiece> parse_color_tags(std::string_view text,
                                                                  int default_color);

    // The raster of one piece as passed (no mark-up is removed), all of its ink. A stored
    // entry is returned itself; it stays valid until the next call may evict it. "small"
    // gives no ink and 4 per code point and is never stored.
    const TextRaster& cache_text(std::string_view text, std::string_view size);

    // Draws the text with the first line's pen origin at x and its ascender line at y, and
    // returns the points it plotted, in order. "small" lines go to pyxel::text and give no
    // points. An empty text draws nothing.
    TextPixels draw_text(double x, double y, std::string_view text, int col,
                         std::string_view size = "medium",
                         std::optional<int> max_width = std::nullopt);
    // draw_text appending its points to `out` instead of returning them (no copy for callers
    // that keep one list of several texts).
    void draw_text_to(TextPixels& out, double x, double y, std::string_view text, int col,
                      std::string_view size = "medium",
                      std::optional<int> max_width = std::nullopt);

    // Plots kept points again, in order. No font work, no clearing.
    static void redraw_text(const TextPixels& text_pixels);
    static void redraw_text(const std::optional<TextPixels>& text_pixels);

    // Number of wrapped lines times the line height.
    [[nodiscard]] int get_text_height(std::string_view text, std::string_view size = "medium",
                                      std::optional<int> max_width = std::nullopt) const;
    // The same height when it is at most max_height; nothing otherwise. Wrapping stops as soon
    // as the text is known to be taller, so a huge text costs only what fits.
    [[nodiscard]] std::optional<int> get_text_height_within(std::string_view text,
                                                            std::string_view size,
                                                            std::optional<int> max_width,
                                                            int max_height) const;

    // Renders the next WARM_UP_GLYPHS_PER_FRAME glyphs of the warm-up. False once all are
    // done, which is by the WARM_UP_FRAMES-th call.
    bool warm_up();

private:
    struct Library;
    std::unique_ptr<Library> library_;  // declared first: the faces close before it

public:
    // By row of FONT_SIZES; none for the built-in font.
    std::array<std::unique_ptr<FontFace>, FONT_SIZES.size()> faces;
    TextCache cache;  // (text, size as passed) -> raster, LRU within budget

private:
    // The face of that size; null for the built-in font.
    [[nodiscard]] const FontFace* face_of(std::string_view size) const;
    // The raster of a piece with all of its ink in the frame columns [from, to).
    const TextRaster& cached_piece(std::string_view text, std::string_view size, int from, int to);

    TextRaster small_result_;  // the unstored "small" answer of cache_text
    int warmed_up_ = 0;        // warm-up entries walked so far, of every size
};

}  // namespace quenmoor
