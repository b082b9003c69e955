/*
 * Implements Canvas's drawing on a row-major byte buffer of palette indices. Each public drawing
 * call first rejects colours outside 0-255, then clips, then hands each pixel to Row, which
 * applies the dither mask, the remap table and the palette-size check. fill_rect and
 * draw_rect_border go through fill_box so that whole rows can be filled at once. blit takes a
 * straight row copy at rotation 0 and scale 1, and per-pixel sampling through plan_blt otherwise.
 * replace_pixels writes raw values with no remap or dither.
 */
#include "platform/pyxel/canvas.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>

#include "platform/pyxel/builtin_font.hpp"
#include "platform/pyxel/pyxel.hpp"

namespace pyxel {

namespace {

// Ordered dither thresholds in sixteenths, indexed [y mod 4][x mod 4]: a pixel is written when
// alpha exceeds its threshold.
constexpr std::array<std::array<int, 4>, 4> DITHER_MATRIX = {{
    {1, 9, 3, 11},
    {13, 5, 15, 7},
    {3, 11, 1, 9},
    {15, 7, 13, 5},
}};

// The range that can index the 256-entry remap table; callers check it before any lookup into
// color_map_.
constexpr bool is_color_value(int col) { return col >= 0 && col <= 255; }

// Built at compile time so that reset_color_map is a plain array copy in which every index maps to
// itself.
constexpr std::array<std::uint8_t, 256> IDENTITY_MAP = [] {
    std::array<std::uint8_t, 256> map{};
    for (std::size_t i = 0; i < map.size(); ++i) {
        map[i] = static_cast<std::uint8_t>(i);
    }
    return map;
}();

}  // namespace

// Negative sizes become 0, giving an empty buffer that every clip rejects. Without reset_color_map
// the zero-initialised map would send every colour to 0, and set_dither(1.0) makes all 16 mask
// cells pass, since 16 exceeds every threshold.
Canvas::Canvas(int width, int height)
    : width_(std::max(width, 0)),
      height_(std::max(height, 0)),
      pixels_(static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_), 0) {
    reset_color_map();
    set_dither(1.0);
}

// A pair with either value outside 0-255 leaves the map unchanged. A target at or above NUM_COLORS
// is stored, and that colour then draws nothing, because put_mapped drops it.
void Canvas::map_color(int from, int to) {
    if (is_color_value(from) && is_color_value(to)) {
        color_map_[static_cast<std::size_t>(from)] = static_cast<std::uint8_t>(to);
    }
}

void Canvas::reset_color_map() {
    color_map_ = IDENTITY_MAP;
}

// A cell passes when alpha * 16 exceeds its threshold. For example, alpha 0.5 gives 8, so the
// thresholds 1, 3, 5 and 7 pass, which is 8 of the 16 cells. Alpha 0 passes none. NaN is treated
// as 1.0.
void Canvas::set_dither(double alpha) {
    dither_alpha_ = std::isnan(alpha) ? 1.0 : std::clamp(alpha, 0.0, 1.0);
    for (std::size_t y = 0; y < 4; ++y) {
        for (std::size_t x = 0; x < 4; ++x) {
            dither_mask_[y * 4 + x] = dither_alpha_ * 16.0 > DITHER_MATRIX[y][x];
        }
    }
}

// Fills the buffer directly rather than through Row, so dither is skipped. A colour remapped
// outside the palette leaves the canvas unchanged.
void Canvas::clear(int col) {
    if (!is_color_value(col)) {
        return;
    }
    const std::uint8_t mapped = color_map_[static_cast<std::size_t>(col)];
    if (mapped < NUM_COLORS) {
        std::fill(pixels_.begin(), pixels_.end(), mapped);
    }
}

// Returns the stored value as it is, with no reverse remap.
int Canvas::get_pixel(int x, int y) const {
    if (!in_bounds(x, y)) {
        return 0;
    }
    return pixels_[static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) +
                   static_cast<std::size_t>(x)];
}

// The far edges are summed in long long so that x + w cannot overflow int; fill_box then cuts them
// to the canvas.
void Canvas::fill_rect(int x, int y, int w, int h, int col) {
    if (!is_color_value(col) || w <= 0 || h <= 0) {
        return;
    }
    fill_box(x, y, static_cast<long long>(x) + w, static_cast<long long>(y) + h, col);
}

// Clipping is done in long long, and the clipped values always fit in int for the casts below.
void Canvas::fill_box(long long left, long long top, long long right, long long bottom, int col) {
    const long long x0 = std::max<long long>(left, 0);
    const long long y0 = std::max<long long>(top, 0);
    const long long x1 = std::min<long long>(right, width_);
    const long long y1 = std::min<long long>(bottom, height_);
    if (x0 >= x1 || y0 >= y1) {
        return;
    }
    // One colour: remapped once.
    const std::uint8_t mapped = color_map_[static_cast<std::size_t>(col)];
    for (long long y = y0; y < y1; ++y) {
        Row(*this, static_cast<int>(y)).fill(static_cast<int>(x0), static_cast<int>(x1), mapped);
    }
}

// The top and bottom rows span the full width. The side columns cover only the h - 2 rows between
// them, so h of 2 draws no sides. The right column is skipped when w is 1, since it would be the
// left column again.
void Canvas::draw_rect_border(int x, int y, int w, int h, int col) {
    if (!is_color_value(col) || w <= 0 || h <= 0) {
        return;
    }
    const int right = x + w - 1;
    const int bottom = y + h - 1;
    fill_rect(x, y, w, 1, col);
    if (h > 1) {
        fill_rect(x, bottom, w, 1, col);
    }
    if (h > 2) {
        fill_rect(x, y + 1, 1, h - 2, col);
        if (w > 1) {
            fill_rect(right, y + 1, 1, h - 2, col);
        }
    }
}

void Canvas::draw_line(int x1, int y1, int x2, int y2, int col) {
    if (!is_color_value(col)) {
        return;
    }
    const long long dx = static_cast<long long>(x2) - x1;
    const long long dy = static_cast<long long>(y2) - y1;
    if (dx == 0 && dy == 0) {
        plot(x1, y1, col);
        return;
    }
    // Walk the longer axis from its smaller end; the other coordinate follows the slope,
    // rounded half away from zero.
    if (std::llabs(dx) >= std::llabs(dy)) {
        const bool forward = x1 <= x2;
        const int sx = forward ? x1 : x2;
        const int sy = forward ? y1 : y2;
        const double slope = static_cast<double>(dy) / static_cast<double>(dx);
        const long long steps = std::llabs(dx);
        // Only the part inside the canvas can write anything.
        const long long first = std::clamp<long long>(-static_cast<long long>(sx), 0, steps + 1);
        // Limits i to the steps whose x lies in [0, width_ - 1]. For example, sx -3, steps 10 and
        // width 8 give i from 3 to 10, which is x 0 to 7. The clamps make the loop empty when the
        // line lies wholly left or right of the canvas. y is not clipped here; plot clips it.
        const long long last = std::clamp<long long>(width_ - 1LL - sx, -1, steps);
        for (long long i = first; i <= last; ++i) {
            plot(static_cast<int>(sx + i),
                 static_cast<int>(sy + static_cast<long long>(std::round(slope * static_cast<double>(i)))),
                 col);
        }
    } else {
        const bool forward = y1 <= y2;
        const int sx = forward ? x1 : x2;
        const int sy = forward ? y1 : y2;
        const double slope = static_cast<double>(dx) / static_cast<double>(dy);
        const long long steps = std::llabs(dy);
        const long long first = std::clamp<long long>(-static_cast<long long>(sy), 0, steps + 1);
        const long long last = std::clamp<long long>(height_ - 1LL - sy, -1, steps);
        for (long long i = first; i <= last; ++i) {
            plot(static_cast<int>(sx + static_cast<long long>(std::round(slope * static_cast<double>(i)))),
                 static_cast<int>(sy + i), col);
        }
    }
}

// The pen is kept in long long so that advancing across a long string cannot overflow. A glyph
// lying wholly off the canvas is not drawn, but the pen still advances past it.
void Canvas::draw_text(int x, int y, std::string_view s, int col) {
    if (!is_color_value(col)) {
        return;
    }
    long long pen_x = x;
    long long pen_y = y;
    for (const char ch : s) {
        const int code = static_cast<unsigned char>(ch);
        if (ch == '\n') {
            pen_x = x;
            pen_y += FONT_HEIGHT;
            continue;
        }
        if (code < FONT_FIRST_CODE || code > FONT_LAST_CODE) {
            continue;
        }
        const bool visible = pen_x > -FONT_WIDTH && pen_x < width_ && pen_y > -FONT_HEIGHT &&
                             pen_y < height_;
        if (visible) {
            for (int gy = 0; gy < FONT_HEIGHT; ++gy) {
                for (int gx = 0; gx < FONT_WIDTH; ++gx) {
                    if (glyph_pixel(code, gx, gy)) {
                        plot(static_cast<int>(pen_x + gx), static_cast<int>(pen_y + gy), col);
                    }
                }
            }
        }
        pen_x += FONT_WIDTH;
    }
}

// The exact comparison picks the row copy; any other rotate or scale, including NaN, goes through
// the sampler. The colour key is compared against raw source values, before the remap.
void Canvas::blit(int x, int y, const Canvas& src, int u, int v, int w, int h,
                  std::optional<int> colkey, double rotate, double scale) {
    // The tiles of the map: sampled, they would take two thirds of a moving frame's time.
    if (rotate == 0.0 && scale == 1.0) {
        copy_rows(x, y, src, u, v, w, h, colkey);
        return;
    }
    const BltPlan plan = plan_blt(bounds(), src.bounds(), x, y, u, v, w, h, rotate, scale);
    for (int py = plan.box.y; py < plan.box.y + plan.box.h; ++py) {
        Row row(*this, py);
        for (int px = plan.box.x; px < plan.box.x + plan.box.w; ++px) {
            const auto from = plan.source_of(px, py);
            if (!from) {
                continue;
            }
            // This read is in bounds, because source_of only returns points inside plan.block,
            // which is already cut to the source bounds.
            const int raw = src.get_pixel(from->x, from->y);
            if (colkey && raw == *colkey) {
                continue;
            }
            row.put(px, raw);
        }
    }
}

// The plan guarantees that every source and destination pixel lies in bounds, so rows are indexed
// directly. A step of -1 walks a mirrored axis backwards.
void Canvas::copy_rows(int x, int y, const Canvas& src, int u, int v, int w, int h,
                       std::optional<int> colkey) {
    const PlainBlt plan = plan_plain_blt(bounds(), src.bounds(), x, y, u, v, w, h);
    const int key = colkey.value_or(-1);  // stored values are 0-255: -1 keys out nothing
    for (int j = 0; j < plan.height; ++j) {
        Row row(*this, plan.dst_y + j);
        const std::uint8_t* from = src.pixels_.data() +
                                   static_cast<std::size_t>(plan.src_y + j * plan.step_y) *
                                       static_cast<std::size_t>(src.width_);
        for (int i = 0; i < plan.width; ++i) {
            const int raw = from[plan.src_x + i * plan.step_x];
            if (raw != key) {
                row.put(plan.dst_x + i, raw);
            }
        }
    }
}

// The canvas keeps its own size. Larger data is cropped, and smaller data leaves the remainder at
// 0. For example, a 300 x 100 image on a 256 x 256 canvas copies 256 columns of the first 100
// rows. A size mismatch throws before anything is written.
void Canvas::replace_pixels(const std::vector<std::uint8_t>& pixels, int width, int height) {
    if (width < 0 || height < 0 ||
        pixels.size() != static_cast<std::size_t>(width) * static_cast<std::size_t>(height)) {
        throw std::invalid_argument("image data does not match its size");
    }
    std::fill(pixels_.begin(), pixels_.end(), 0);
    const int copy_w = std::min(width, width_);
    const int copy_h = std::min(height, height_);
    for (int row = 0; row < copy_h; ++row) {
        std::memcpy(pixels_.data() + static_cast<std::size_t>(row) * static_cast<std::size_t>(width_),
                    pixels.data() + static_cast<std::size_t>(row) * static_cast<std::size_t>(width),
                    static_cast<std::size_t>(copy_w));
    }
}

}  // namespace pyxel
