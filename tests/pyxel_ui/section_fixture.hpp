#pragma once
// A headless 720 x 820 screen, the real pixel font, and image banks painted with flat colours
// so that a pixel's colour tells which tile or sprite was drawn there.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/pyxel/headless.hpp"
#include "platform/pyxel/pyxel.hpp"
#include "pyxel_ui/constants.hpp"
#include "pyxel_ui/models/font.hpp"
#include "pyxel_ui/views/sprite.hpp"
#include "tests/support/screen_probe.hpp"

namespace quenmoor::testing {

// Colour of floor variant k (0-based, "dungeon_floor_cracked_<k+1>") in the test banks.
constexpr int floor_colour(std::size_t k) { return static_cast<int>(k) + 1; }
constexpr int WALL_EW_COLOUR = 13;
constexpr int WALL_NS_COLOUR = 14;

inline void fill_bank(int img, int u, int v, int w, int h, int col) {
    for (int y = v; y < v + h; ++y) {
        for (int x = u; x < u + w; ++x) pyxel::image_pset(img, x, y, col);
    }
}

inline void fill_sprite(std::string_view name, int col) {
    const SpriteManager table;
    const Sprite s = table.get_sprite(name, AnimationFrame::SOUTH);
    fill_bank(s.img_bank, s.u, s.v, s.w, s.h, col);
}

class SectionTest : public ::testing::Test {
protected:
    void SetUp() override {
        pyxel::headless::enable();
        pyxel::init(DEFAULT_PYXEL_WIDTH, DEFAULT_PYXEL_HEIGHT);
        for (std::size_t k = 0; k < 12; ++k) {
            const BackgroundTile& t = *find_background_tile("dungeon_floor_cracked_" + std::to_string(k + 1));
            fill_bank(t.img_bank, t.u, t.v, t.w, t.h, floor_colour(k));
        }
        const BackgroundTile& ew = *find_background_tile("new_wall_ew");
        fill_bank(ew.img_bank, ew.u, ew.v, ew.w, ew.h, WALL_EW_COLOUR);
        const BackgroundTile& ns = *find_background_tile("new_wall_ns");
        fill_bank(ns.img_bank, ns.u, ns.v, ns.w, ns.h, WALL_NS_COLOUR);
    }

    static PixelFont& font() {
        static PixelFont shared(std::string(QUENMOOR_SOURCE_DIR) + "/" + std::string(FONT_PATH));
        return shared;
    }

    // Whether two screens agree on the w x h block at (x, y).
    static bool same_block(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b, int x, int y,
                           int w, int h) {
        const int width = pyxel::width();
        for (int j = y; j < y + h; ++j) {
            for (int i = x; i < x + w; ++i) {
                const auto at = static_cast<std::size_t>(j * width + i);
                if (a[at] != b[at]) return false;
            }
        }
        return true;
    }
};

}  // namespace quenmoor::testing
