#include "platform/pyxel/letterbox.hpp"

#include <algorithm>
#include <cmath>

namespace pyxel {

Viewport fit(int screen_w, int screen_h, int area_w, int area_h) {
    Viewport v;
    v.scale = std::min(static_cast<double>(area_w) / screen_w, static_cast<double>(area_h) / screen_h);
    if (!(v.scale > 0.0)) {
        v.scale = 1.0;
    }
    v.x = (area_w - screen_w * v.scale) / 2.0;
    v.y = (area_h - screen_h * v.scale) / 2.0;
    return v;
}

Rect target_rect(int screen_w, int screen_h, const Viewport& v) {
    return {static_cast<int>(std::lround(v.x)), static_cast<int>(std::lround(v.y)),
            static_cast<int>(std::lround(screen_w * v.scale)),
            static_cast<int>(std::lround(screen_h * v.scale))};
}

ScreenPoint to_screen(int window_x, int window_y, const Rect& t, int screen_w, int screen_h) {
    // The drawn rectangle, not the unrounded fit: at a fractional scale they differ by a part
    // of a pixel, which would move a click at the screen's edge onto the border.
    const auto axis = [](int window, int start, int drawn, int screen) {
        if (drawn <= 0) return window - start;
        return static_cast<int>(std::floor((window - start + 0.5) * screen / drawn));
    };
    return {axis(window_x, t.x, t.w, screen_w), axis(window_y, t.y, t.h, screen_h)};
}

}  // namespace pyxel
