#pragma once
// Flat colours for the loaded art, so that a pixel tells what was drawn there: floor 1, walls 13,
// and one sprite in a colour of its own.

#include <string>
#include <string_view>

#include "tests/pyxel_ui/section_fixture.hpp"

namespace quenmoor::testing {

inline void paint_flat_map_art(std::string_view sprite, int sprite_colour) {
    for (std::size_t k = 0; k < 12; ++k) {
        const BackgroundTile& t = *find_background_tile("dungeon_floor_cracked_" + std::to_string(k + 1));
        fill_bank(t.img_bank, t.u, t.v, t.w, t.h, 1);
    }
    for (const char* wall : {"new_wall_ew", "new_wall_ns"}) {
        const BackgroundTile& t = *find_background_tile(wall);
        fill_bank(t.img_bank, t.u, t.v, t.w, t.h, 13);
    }
    fill_sprite(sprite, sprite_colour);
}

}  // namespace quenmoor::testing
