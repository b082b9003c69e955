#pragma once
// A drawing target: an 8-bit buffer of palette indices that owns its drawing state (a remap
// table with one entry per index value and the dither alpha). The screen and each image bank
// are canvases. Every pixel write follows one rule: clip to the bounds, dither test, remap, and
// a colour outside the palette is dropped. The runs that fill rectangles, lines and plain blts
// clip once and skip the dither test when it passes everywhere; the pixels are the same.

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/pyxel/blt_geometry.hpp"
#include "platform/pyxel/pyxel.hpp"

namespace pyxel {

class Canvas {
public:
    Canvas(int width, int height);

    [[nodiscard]] int width() const { return width_; }
    [[nodiscard]] int height() const { return height_; }
    [[nodiscard]] Rect bounds() const { return {0, 0, width_, height_}; }
    [[nodiscard]] const std::uint8_t* data() const { return pixels_.data(); }

    // Drawing state. A pair outside 0-255 is ignored; alpha is clamped to [0, 1].
    void map_color(int from, int to);
    void reset_color_map();
    void set_dither(double alpha);
    [[nodiscard]] double dither() const { return dither_alpha_; }

    // Fills everything with `col` (remapped; dither does not apply).
    void clear(int col);
    // Inline: text is drawn one point at a time.
    void set_pixel(int x, int y, int col) {
        if (col >= 0 && col <= 255) {
            plot(x, y, col);
        }
    }
    // The stored index at (x, y); 0 outside the canvas.
    [[nodiscard]] int get_pixel(int x, int y) const;
    void fill_rect(int x, int y, int w, int h, int col);
    void draw_rect_border(int x, int y, int w, int h, int col);
    // Both end points included.
    void draw_line(int x1, int y1, int x2, int y2, int col);
    // The built-in font; '\n' returns to x one line down; characters without a glyph are
    // skipped without advancing.
    void draw_text(int x, int y, std::string_view s, int col);
    // Copies from `src` (which must not be this canvas); a raw source value equal to colkey is
    // skipped before the remap.
    void blit(int x, int y, const Canvas& src, int u, int v, int w, int h,
              std::optional<int> colkey);
    void blit_transformed(int x, int y, const Canvas& src, int u, int v, int w, int h,
                          std::optional<int> colkey, double rotate, double scale);

    // Stores raw data (a loaded image); values are kept as they are.
    void replace_pixels(const std::vector<std::uint8_t>& pixels, int width, int height);

private:
    [[nodiscard]] bool in_bounds(int x, int y) const {
        return x >= 0 && y >= 0 && x < width_ && y < height_;
    }
    [[nodiscard]] bool dither_passes(int x, int y) const {
        return dither_mask_[static_cast<std::size_t>(((y & 3) << 2) | (x & 3))];
    }
    // The single pixel path: clip, then dither, then remap.
    void plot(int x, int y, int col) {
        if (in_bounds(x, y)) {
            plot_clipped(x, y, col);
        }
    }
    // plot() for a pixel the caller has clipped already.
    void plot_clipped(int x, int y, int col) {
        if (!dither_passes(x, y)) {
            return;
        }
        const std::uint8_t mapped = color_map_[static_cast<std::size_t>(col)];
        if (mapped < NUM_COLORS) {
            pixels_[static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) +
                    static_cast<std::size_t>(x)] = mapped;
        }
    }
    // Fills [left, right) x [top, bottom) cut to the canvas; col is a colour value.
    void fill_box(long long left, long long top, long long right, long long bottom, int col);
    // Horizontal run [x0, x1) on row y, already clipped.
    void span_clipped(int x0, int x1, int y, int col);
    [[nodiscard]] bool full_dither() const { return dither_alpha_ >= 1.0; }

    int width_;
    int height_;
    std::vector<std::uint8_t> pixels_;
    std::array<std::uint8_t, 256> color_map_{};
    // True only while color_map_ maps every value to itself; lets a blit copy rows unchanged.
    bool identity_map_ = true;
    double dither_alpha_ = 1.0;
    std::array<bool, 16> dither_mask_{};
};

}  // namespace pyxel
