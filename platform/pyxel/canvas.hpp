#pragma once
// A drawing target: an 8-bit buffer of palette indices that owns its drawing state (a remap
// table with one entry per index value and the dither alpha). The screen and each image bank
// are canvases. Every pixel write follows one rule: clip to the bounds, dither test, remap, and
// a colour outside the palette is dropped.

#include <array>
#include <cstdint>
#include <cstring>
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
    // Copies the |w| x |h| block at (u, v) of `src` (which must not be this canvas) to (x, y),
    // turned by `rotate` degrees and scaled about the block's centre (see blt_geometry.hpp); a
    // raw source value equal to colkey is skipped before the remap.
    void blit(int x, int y, const Canvas& src, int u, int v, int w, int h,
              std::optional<int> colkey, double rotate, double scale);

    // Stores raw data (a loaded image); values are kept as they are.
    void replace_pixels(const std::vector<std::uint8_t>& pixels, int width, int height);

private:
    [[nodiscard]] bool in_bounds(int x, int y) const {
        return x >= 0 && y >= 0 && x < width_ && y < height_;
    }
    // One row of the canvas with its dither pattern, taken once for a run along the row. put()
    // is the pixel rule for a column the caller has clipped: dither test, then remap, and a
    // colour outside the palette is dropped.
    class Row {
    public:
        Row(Canvas& canvas, int y)
            : pixels_(canvas.pixels_.data() +
                      static_cast<std::size_t>(y) * static_cast<std::size_t>(canvas.width_)),
              map_(canvas.color_map_.data()) {
            for (std::size_t i = 0; i < dither_.size(); ++i) {
                dither_[i] = canvas.dither_mask_[static_cast<std::size_t>((y & 3) << 2) + i];
            }
        }
        void put(int x, int col) { put_mapped(x, map_[static_cast<std::size_t>(col)]); }
        // put() for a colour remapped already.
        void put_mapped(int x, std::uint8_t mapped) {
            if (mapped < NUM_COLORS && dither_[static_cast<std::size_t>(x & 3)]) {
                pixels_[x] = mapped;
            }
        }
        // put_mapped() for the columns [x0, x1): where the dither passes in every column, one
        // run of the byte (clearing sections takes most of a screen change otherwise).
        void fill(int x0, int x1, std::uint8_t mapped) {
            if (mapped >= NUM_COLORS) {
                return;
            }
            if (dither_[0] && dither_[1] && dither_[2] && dither_[3]) {
                std::memset(pixels_ + x0, mapped, static_cast<std::size_t>(x1 - x0));
                return;
            }
            for (int x = x0; x < x1; ++x) {
                put_mapped(x, mapped);
            }
        }

    private:
        std::uint8_t* pixels_;
        const std::uint8_t* map_;
        std::array<bool, 4> dither_{};
    };
    // The single pixel path: clip, then the pixel rule.
    void plot(int x, int y, int col) {
        if (in_bounds(x, y)) {
            Row(*this, y).put(x, col);
        }
    }
    // Fills [left, right) x [top, bottom) cut to the canvas; col is a colour value.
    void fill_box(long long left, long long top, long long right, long long bottom, int col);
    // blit() unturned at scale 1: the rows copied along, as the sampler would show them.
    void copy_rows(int x, int y, const Canvas& src, int u, int v, int w, int h,
                   std::optional<int> colkey);

    int width_;
    int height_;
    std::vector<std::uint8_t> pixels_;
    std::array<std::uint8_t, 256> color_map_{};
    double dither_alpha_ = 1.0;
    std::array<bool, 16> dither_mask_{};
};

}  // namespace pyxel
