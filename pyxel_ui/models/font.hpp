#pragma once
// The one text renderer every section shares: Pyxel's built-in font for "small", a TrueType
// pixel font at 8 px ("medium") and 12 px (any other size name) drawn point by point, colour
// mark-up, wrapping to a pixel width, and a cache of rendered pieces that only grows.
//
// Texts are UTF-8 and are handled as code points. Invalid bytes are kept as they are (each
// counts as one character) so that nothing the server sends is lost or crashes the font.

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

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

// An ink pixel of a rendered piece, relative to the pen origin (x) and the ascender line (y).
struct InkOffset {
    int x = 0;
    int y = 0;
    bool operator==(const InkOffset&) const = default;
};

// A cache entry: the ink of one piece of text without mark-up, and its text box width.
struct TextRaster {
    std::vector<InkOffset> pixels;  // rows top to bottom, each left to right
    int width = 0;
};

// One coloured piece of a line, as line parsing splits it.
struct ColorPiece {
    std::string text;
    int color = 0;
    bool operator==(const ColorPiece&) const = default;
};

// One TrueType face at one pixel size, with its glyphs kept per code point (font.cpp).
class FontFace;

class PixelFont {
public:
    // Opens the font file twice, at 8 and at 12 pixels per em. Throws OSError when the file
    // cannot be opened or is not a font FreeType can read.
    explicit PixelFont(const std::string& font_path);
    ~PixelFont();
    PixelFont(const PixelFont&) = delete;
    PixelFont& operator=(const PixelFont&) = delete;

    // Distance from one text line to the next: 10 "small", 14 "medium", 18 otherwise.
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

    // The raster of one piece as passed (no mark-up is removed). A stored entry is returned
    // itself. "small" gives no pixels and 4 per code point and is never stored; that result
    // stays valid only until the next call.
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

    struct CacheKey {
        std::string text;
        std::string size;
        bool operator==(const CacheKey&) const = default;
    };
    struct CacheKeyView {
        std::string_view text;
        std::string_view size;
    };
    struct CacheKeyHash {
        using is_transparent = void;
        std::size_t operator()(const CacheKey& key) const noexcept;
        std::size_t operator()(const CacheKeyView& key) const noexcept;
    };
    struct CacheKeyEqual {
        using is_transparent = void;
        bool operator()(const CacheKeyView& a, const CacheKeyView& b) const noexcept {
            return a.text == b.text && a.size == b.size;
        }
        bool operator()(const CacheKey& a, const CacheKeyView& b) const noexcept {
            return a.text == b.text && a.size == b.size;
        }
        bool operator()(const CacheKeyView& a, const CacheKey& b) const noexcept {
            return a.text == b.text && a.size == b.size;
        }
        bool operator()(const CacheKey& a, const CacheKey& b) const noexcept { return a == b; }
    };
    // Node-based, so a returned entry stays where it is while others are added.
    using Cache = std::unordered_map<CacheKey, TextRaster, CacheKeyHash, CacheKeyEqual>;

private:
    struct Library;
    std::unique_ptr<Library> library_;  // declared first: the faces close before it

public:
    std::unique_ptr<FontFace> medium_font;  // 8 px per em
    std::unique_ptr<FontFace> large_font;   // 12 px per em
    Cache cache;                            // (text, size as passed) -> raster; only grows

private:
    [[nodiscard]] const FontFace& face_for(std::string_view size) const;
    TextRaster small_result_;  // the unstored "small" answer of cache_text
};

}  // namespace quenmoor
