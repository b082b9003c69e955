#pragma once
// Reading the headless screen back in pixel tests.

#include <cstdint>
#include <vector>

#include "platform/pyxel/headless.hpp"
#include "platform/pyxel/pyxel.hpp"

namespace quenmoor::testing {

// Colour index at (x, y); 0 outside the screen.
inline int pixel(int x, int y) { return pyxel::pget(x, y); }

// Pixels of colour `col` in the w x h block at (x, y).
inline int count_color(int x, int y, int w, int h, int col) {
    int n = 0;
    for (int j = y; j < y + h; ++j) {
        for (int i = x; i < x + w; ++i) n += pixel(i, j) == col ? 1 : 0;
    }
    return n;
}

inline bool block_is(int x, int y, int w, int h, int col) { return count_color(x, y, w, h, col) == w * h; }

// A copy of the whole screen, to compare two paints or to see what a paint left alone.
inline std::vector<std::uint8_t> snapshot() {
    const std::uint8_t* s = pyxel::headless::screen();
    return {s, s + static_cast<std::size_t>(pyxel::width()) * static_cast<std::size_t>(pyxel::height())};
}

}  // namespace quenmoor::testing
