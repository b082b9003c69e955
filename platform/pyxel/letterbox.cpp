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

TargetRect target_rect(int screen_w, int screen_h, const Viewport& v) {
    return {static_cast<int>(std::lround(v.x)), static_cast<int>(std::lround(v.y)),
            static_cast<int>(std::lround(screen_w * v.scale)),
            static_cast<int>(std::lround(screen_h * v.scale))};
}

ScreenPoint to_screen(int window_x, int window_y, const Viewport& v) {
    return {static_cast<int>(std::floor((window_x - v.x) / v.scale)),
            static_cast<int>(std::floor((window_y - v.y) / v.scale))};
}

}  // namespace pyxel
