#pragma once
// Where the screen sits in a window: the largest proportional fit, centred, with a border
// around it; and the window pixel -> screen pixel mapping of the mouse. Both renderers use it.

#include "platform/pyxel/rect.hpp"

namespace pyxel {

struct Viewport {
    double scale = 1.0;
    double x = 0.0;
    double y = 0.0;
};

struct ScreenPoint {
    int x = 0;
    int y = 0;
};

// The screen (screen_w x screen_h) fitted into an area of area_w x area_h.
[[nodiscard]] Viewport fit(int screen_w, int screen_h, int area_w, int area_h);
// The whole window pixels the screen is drawn into.
[[nodiscard]] Rect target_rect(int screen_w, int screen_h, const Viewport& v);
// A window pixel as the screen pixel drawn there when the screen fills `t` with nearest
// sampling (each window pixel shows the screen pixel under its centre); not clamped, so the
// border maps outside the screen.
[[nodiscard]] ScreenPoint to_screen(int window_x, int window_y, const Rect& t, int screen_w,
                                    int screen_h);

}  // namespace pyxel
