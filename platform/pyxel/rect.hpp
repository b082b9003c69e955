#pragma once
// A rectangle of whole pixels, shared by the blt geometry and the letterbox.

namespace pyxel {

// A half-open rectangle [x, x + w) x [y, y + h).
struct Rect {
    int x = 0;
    int y = 0;
    int w = 0;
    int h = 0;
    friend bool operator==(const Rect&, const Rect&) = default;
};

}  // namespace pyxel
