/*
 * Thin drawing helpers over pyxel: sprite and tile blits, a dithered rectangle, and rounding a
 * pixel coordinate to a screen int.
 */
#include "pyxel_ui/utils.hpp"

#include <cmath>

#include "platform/pyxel/pyxel.hpp"
#include "pyxel_ui/views/sprite.hpp"

namespace quenmoor {

void draw_sprite(double x, double y, const Sprite& sprite, int colkey, double scale,
                 double rotation) {
    pyxel::blt(x, y, sprite.img_bank, sprite.u, sprite.v, sprite.w, sprite.h, colkey, rotation,
               scale);
}

ScopedDither::ScopedDither(double alpha) { pyxel::dither(alpha); }

ScopedDither::~ScopedDither() { pyxel::dither(1.0); }

void draw_grid(int px_x, int px_y, int px_width, int px_height, int color, double dither) {
    // Dithering holds only for this rect; the guard's destructor sets it back to 1.0, even when
    // the call throws.
    const ScopedDither coverage(dither);
    pyxel::rect(px_x, px_y, px_width, px_height, color);
}

void draw_tile(int x, int y, int img_bank, int u, int v, int w, int h, int colkey) {
    pyxel::blt(x, y, img_bank, u, v, w, h, colkey);
}

int screen_coord(double v) noexcept {
    constexpr double limit = 1e9;
    // NaN fails this test, so it maps to -1e9 like any value at or below that; 2.5 rounds to 3.
    if (!(v > -limit)) return -static_cast<int>(limit);
    if (v > limit) return static_cast<int>(limit);
    return static_cast<int>(std::round(v));
}

}  // namespace quenmoor
