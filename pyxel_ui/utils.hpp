#pragma once
// Small helpers beside the sections: the drawing functions and grid snapping.

#include <algorithm>

namespace quenmoor {

struct Sprite;

// One blt of the sprite's rectangle with its top-left corner at (x, y); scale and rotation
// (degrees, positive counter-clockwise) act about the centre of the unscaled rectangle.
// Colour-colkey pixels of the sheet are transparent.
void draw_sprite(double x, double y, const Sprite& sprite, int colkey = 0, double scale = 1.0,
                 double rotation = 0.0);

// A filled rectangle at the given dither coverage; drawing is back at full coverage after it.
void draw_grid(int px_x, int px_y, int px_width, int px_height, int color = 3,
               double dither = 0.4);

// One blt of a tile-sheet rectangle, unscaled and unrotated.
void draw_tile(int x, int y, int img_bank, int u, int v, int w, int h, int colkey = 0);

// Sets the dither coverage for its lifetime and puts it back to full coverage (1) when it
// ends, also when drawing in between throws: nothing else in the program dithers.
class ScopedDither {
public:
    explicit ScopedDither(double alpha);
    ~ScopedDither();
    ScopedDither(const ScopedDither&) = delete;
    ScopedDither& operator=(const ScopedDither&) = delete;
};

// A screen coordinate for the int drawing functions: rounded half away from zero, as the engine
// rounds, and held far off the screen for absurd values instead of overflowing, so that what the
// server placed there paints nothing.
[[nodiscard]] int screen_coord(double v) noexcept;

// The grid line offset + k * multiple (k >= 0) at or below value; offset itself for any value at
// or below offset. multiple must be positive.
constexpr int round_down_to_nearest_multiple(int value, int multiple, int offset) noexcept {
    const int d = std::max(0, value - offset);  // non-negative, so / floors
    return d / multiple * multiple + offset;
}

}  // namespace quenmoor
