#pragma once
// The geometry of a blt, with no pixels involved: which destination pixels a copy touches and
// which source pixel each one shows. Kept pure so that it can be tested on its own.

#include <cmath>
#include <optional>

#include "platform/pyxel/rect.hpp"

namespace pyxel {

// An unturned copy at scale 1: `width` x `height` destination pixels from (dst_x, dst_y); the
// pixel at offset (i, j) shows source (src_x + i * step_x, src_y + j * step_y). A mirrored axis
// has step -1. Both the destination and the source pixel of every offset lie in their bounds.
// It shows what BltPlan shows at rotation 0 and scale 1.
struct PlainBlt {
    int dst_x = 0;
    int dst_y = 0;
    int src_x = 0;
    int src_y = 0;
    int step_x = 1;
    int step_y = 1;
    int width = 0;
    int height = 0;
    [[nodiscard]] bool empty() const { return width <= 0 || height <= 0; }
    friend bool operator==(const PlainBlt&, const PlainBlt&) = default;
};

// Copies the |w| x |h| block at (u, v) of a source with bounds `src` to (x, y) of a
// destination with bounds `dst`; a negative w or h mirrors that axis.
[[nodiscard]] PlainBlt plan_plain_blt(Rect dst, Rect src, int x, int y, int u, int v, int w, int h);

// A copy of the |w| x |h| block at (u, v), turned and scaled about the centre of the block
// placed at (x, y); a negative w or h mirrors that axis. Every destination pixel in `box`
// (already cut to the destination bounds) is a candidate; source_of() says which source pixel
// it shows, if any.
struct BltPlan {
    Rect box;
    Rect block;                    // the source block, cut to the source bounds
    double dst_cx = 0.0;           // destination centre
    double dst_cy = 0.0;
    double src_cx = 0.0;           // source centre
    double src_cy = 0.0;
    double flip_x = 1.0;           // -1 for a mirrored axis
    double flip_y = 1.0;
    double cos_a = 1.0;            // of the angle
    double sin_a = 0.0;
    double scale = 1.0;
    [[nodiscard]] bool empty() const { return box.w <= 0 || box.h <= 0; }

    struct Point {
        int x;
        int y;
        friend bool operator==(const Point&, const Point&) = default;
    };
    // Nearest sampling (halves rounded away from zero); none when the point falls off the block.
    // Inline: it runs once per destination pixel.
    [[nodiscard]] std::optional<Point> source_of(int px, int py) const {
        const double ox = (px - dst_cx) * flip_x;
        const double oy = (py - dst_cy) * flip_y;
        const double sx = std::round(src_cx + (ox * cos_a - oy * sin_a) / scale);
        const double sy = std::round(src_cy + (ox * sin_a + oy * cos_a) / scale);
        // Written so that a not-a-number falls off the block too.
        if (!(sx >= block.x && sx < static_cast<double>(block.x) + block.w && sy >= block.y &&
              sy < static_cast<double>(block.y) + block.h)) {
            return std::nullopt;
        }
        return Point{static_cast<int>(sx), static_cast<int>(sy)};
    }
};

// Scales below MIN_SCALE (and any scale that is not a finite number) draw nothing.
inline constexpr double MIN_SCALE = 1e-6;

// `rotate` in degrees, positive turns the picture counter-clockwise on screen (y pointing down).
[[nodiscard]] BltPlan plan_blt(Rect dst, Rect src, int x, int y, int u, int v, int w, int h,
                               double rotate, double scale);

// Coordinates beyond this are clamped to it.
inline constexpr double COORD_LIMIT = 1 << 28;

// Rounds half away from zero and clamps to a range that keeps sums of coordinates and sizes
// inside int; not-a-number gives 0.
[[nodiscard]] int round_coord(double value);

}  // namespace pyxel
