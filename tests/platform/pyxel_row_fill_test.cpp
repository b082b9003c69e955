// The writers that go along rows (unturned blt, rect, straight lines) against the same pixels
// drawn one at a time through set_pixel, on random images, in every drawing state: identity
// map or a remap, full or partial dither, any colour key, mirrored axes. The unturned blt also
// against the sampler of turned ones, which must show the same.

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <random>
#include <vector>

#include "platform/pyxel/canvas.hpp"

namespace pyxel {
namespace {

struct DrawState {
    const char* name;
    bool remap;
    double dither;
};

constexpr DrawState STATES[] = {
    {"identity, full", false, 1.0},
    {"remap, full", true, 1.0},
    {"identity, dithered", false, 0.5},
    {"remap, dithered", true, 0.7},
};

// Values across the whole byte range, so that out-of-palette ones occur on both sides.
Canvas random_canvas(int w, int h, std::mt19937& rng, int max_value) {
    std::uniform_int_distribution<int> value(0, max_value);
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
    for (auto& p : pixels) p = static_cast<std::uint8_t>(value(rng));
    Canvas c(w, h);
    c.replace_pixels(pixels, w, h);
    return c;
}

void apply(const DrawState& state, Canvas& c) {
    c.set_dither(state.dither);
    if (state.remap) {
        c.map_color(1, 7);
        c.map_color(5, 20);  // drawn as a colour outside the palette: dropped
        c.map_color(30, 3);  // an out-of-palette source value brought into it
    }
}

std::vector<int> pixels_of(const Canvas& c) {
    std::vector<int> out;
    for (int y = 0; y < c.height(); ++y) {
        for (int x = 0; x < c.width(); ++x) out.push_back(c.get_pixel(x, y));
    }
    return out;
}

// Offset (i, j) of a |w| x |h| copy shows source (u + i, v + j), counted from the far side on a
// mirrored axis; a source pixel off the bank draws nothing.
TEST(RowWriters, UnturnedBltMatchesPixelByPixelDrawing) {
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> pos(-30, 60);
    std::uniform_int_distribution<int> size(-45, 45);
    const std::optional<int> keys[] = {std::nullopt, 0, 6, -1, 40};
    for (const DrawState& state : STATES) {
        SCOPED_TRACE(state.name);
        for (int trial = 0; trial < 150; ++trial) {
            const Canvas src = random_canvas(50, 40, rng, trial % 2 == 0 ? 15 : 40);
            Canvas fast = random_canvas(48, 36, rng, 15);
            apply(state, fast);
            Canvas slow = fast;
            const int x = pos(rng), y = pos(rng), u = pos(rng), v = pos(rng);
            const int w = size(rng), h = size(rng);
            const std::optional<int> key = keys[trial % 5];
            SCOPED_TRACE(testing::Message() << "blt " << x << "," << y << " from " << u << "," << v << " size "
                                            << w << "x" << h << " key " << key.value_or(-99));

            Canvas sampled = fast;
            fast.blit(x, y, src, u, v, w, h, key, 0.0, 1.0);
            sampled.blit(x, y, src, u, v, w, h, key, 360.0, 1.0);  // a whole turn: sampled
            for (int j = 0; j < std::abs(h); ++j) {
                for (int i = 0; i < std::abs(w); ++i) {
                    const int sx = u + (w < 0 ? -w - 1 - i : i);
                    const int sy = v + (h < 0 ? -h - 1 - j : j);
                    if (sx < 0 || sy < 0 || sx >= src.width() || sy >= src.height()) continue;
                    const int raw = src.get_pixel(sx, sy);
                    if (!(key && raw == *key)) slow.set_pixel(x + i, y + j, raw);
                }
            }
            ASSERT_EQ(pixels_of(fast), pixels_of(slow));
            ASSERT_EQ(pixels_of(sampled), pixels_of(slow));
        }
    }
}

TEST(RowWriters, RectsAndStraightLinesMatchPixelByPixelDrawing) {
    std::mt19937 rng(11);
    std::uniform_int_distribution<int> pos(-20, 50);
    std::uniform_int_distribution<int> colour(0, 31);
    for (const DrawState& state : STATES) {
        SCOPED_TRACE(state.name);
        for (int trial = 0; trial < 200; ++trial) {
            Canvas fast = random_canvas(40, 30, rng, 15);
            apply(state, fast);
            Canvas slow = fast;
            const int x1 = pos(rng), y1 = pos(rng), x2 = pos(rng), y2 = pos(rng);
            const int col = colour(rng);
            SCOPED_TRACE(testing::Message() << x1 << "," << y1 << " " << x2 << "," << y2 << " colour " << col);
            switch (trial % 3) {
                case 0:  // a rect, often one pixel wide
                    fast.fill_rect(x1, y1, x2 % 3 == 0 ? 1 : x2, y2, col);
                    for (int y = y1; y < y1 + y2; ++y) {
                        for (int x = x1; x < x1 + (x2 % 3 == 0 ? 1 : x2); ++x) slow.set_pixel(x, y, col);
                    }
                    break;
                case 1:  // a horizontal line, either way round
                    fast.draw_line(x1, y1, x2, y1, col);
                    for (int x = std::min(x1, x2); x <= std::max(x1, x2); ++x) slow.set_pixel(x, y1, col);
                    break;
                default:  // a vertical line
                    fast.draw_line(x1, y1, x1, y2, col);
                    for (int y = std::min(y1, y2); y <= std::max(y1, y2); ++y) slow.set_pixel(x1, y, col);
                    break;
            }
            ASSERT_EQ(pixels_of(fast), pixels_of(slow));
        }
    }
}

}  // namespace
}  // namespace pyxel
