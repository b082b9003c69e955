#pragma once
// Reading the headless screen back in pixel tests.

#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/pyxel/headless.hpp"
#include "platform/pyxel/pyxel.hpp"
#include "pyxel_ui/constants.hpp"

namespace quenmoor::testing {

// A headless game window of the real size with the committed art loaded, run from the
// program's own folder as the game is. Call with ASSERT_NO_FATAL_FAILURE.
inline void open_game_window() {
    ASSERT_EQ(chdir(QUENMOOR_SOURCE_DIR "/pyxel_ui"), 0);
    pyxel::headless::enable();
    pyxel::init(DEFAULT_PYXEL_WIDTH, DEFAULT_PYXEL_HEIGHT);
    pyxel::load("assets/my_resource.pyxres");
}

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
