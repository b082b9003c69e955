#pragma once
// Fixed numbers of the screen and the map, and the two tables that place the background tiles
// and wall strips on the image banks. Everything here is read-only data.

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>

#include "platform/pyxel/pyxel.hpp"
#include "platform/values/errors.hpp"

namespace quenmoor {

// ---- screen and map ----
inline constexpr int DEFAULT_PYXEL_WIDTH = 720;
inline constexpr int DEFAULT_PYXEL_HEIGHT = 820;
inline constexpr int MAP_TILE_HEIGHT_PX = 32;
inline constexpr int MAP_TILE_WIDTH_PX = 32;
inline constexpr int BITS = 32;
inline constexpr int FRAME_DURATION_MS = 34;
inline constexpr std::string_view FONT_PATH = "pyxel_ui/assets/Press_Start_2P/PressStart2P-Regular.ttf";
inline constexpr int GRID_COLOR = 0;
inline constexpr int MAX_LOG_LINES = 10;
inline constexpr int WALL_THICKNESS = 8;
inline constexpr int WINDOW_LENGTH = 60;

// ---- background tiles ----
// Field names match the parameters of draw_tile, which receives them one by one.
struct BackgroundTile {
    std::string_view name;
    int img_bank;
    int u;
    int v;
    int w;
    int h;
};

// In insertion order; the map section builds the names "dungeon_floor_cracked_1".."_12" itself.
inline constexpr std::array<BackgroundTile, 22> BACKGROUND_TILES = {{
    {"dungeon_floor", 1, 113, 108, 32, 32},
    {"dungeon_wall_north", 1, 98, 75, 32, 32},
    {"dungeon_wall_south", 1, 96, 156, 32, 32},
    {"dungeon_wall_west", 1, 81, 108, 32, 32},
    {"dungeon_wall_east", 1, 144, 108, 32, 32},
    {"dungeon_floor_blue", 1, 0, 128, 32, 32},
    {"dungeon_floor_gray", 1, 32, 128, 32, 32},
    {"dungeon_floor_tan", 1, 0, 160, 32, 32},
    {"dungeon_floor_cracked_1", 2, 0, 128, 32, 32},
    {"dungeon_floor_cracked_2", 2, 32, 128, 32, 32},
    {"dungeon_floor_cracked_3", 2, 0, 160, 32, 32},
    {"dungeon_floor_cracked_4", 2, 32, 160, 32, 32},
    {"dungeon_floor_cracked_5", 2, 0, 192, 32, 32},
    {"dungeon_floor_cracked_6", 2, 32, 192, 32, 32},
    {"dungeon_floor_cracked_7", 2, 64, 192, 32, 32},
    {"dungeon_floor_cracked_8", 2, 64, 160, 32, 32},
    {"dungeon_floor_cracked_9", 2, 64, 128, 32, 32},
    {"dungeon_floor_cracked_10", 2, 64, 224, 32, 32},
    {"dungeon_floor_cracked_11", 2, 32, 224, 32, 32},
    {"dungeon_floor_cracked_12", 2, 0, 224, 32, 32},
    {"new_wall_ew", 2, 64, 92, 32, 4},
    {"new_wall_ns", 2, 64, 96, 4, 32},
}};

// The tile of that name, or null.
constexpr const BackgroundTile* find_background_tile(std::string_view name) noexcept {
    for (const BackgroundTile& tile : BACKGROUND_TILES) {
        if (tile.name == name) return &tile;
    }
    return nullptr;
}

// The tile of that name; KeyError carrying the quoted name when the table lacks it.
inline const BackgroundTile& background_tile(std::string_view name) {
    if (const BackgroundTile* tile = find_background_tile(name)) return *tile;
    throw KeyError("'" + std::string(name) + "'");
}

// ---- wall strips ----
// coord: offset in cells (x right, y down) of the neighbour on the far side of the wall.
struct WallDirection {
    std::pair<int, int> coord;
    std::string_view wall_tile_name;
    int height;
    int width;
};

// In the order the map section draws a cell's walls.
inline constexpr std::array<WallDirection, 4> WALL_DIRECTIONS = {{
    {{1, 0}, "new_wall_ns", 32, 4},
    {{-1, 0}, "new_wall_ns", 32, 4},
    {{0, 1}, "new_wall_ew", 4, 32},
    {{0, -1}, "new_wall_ew", 4, 32},
}};

namespace detail {
constexpr bool tile_names_unique() {
    for (std::size_t i = 0; i < BACKGROUND_TILES.size(); ++i) {
        for (std::size_t j = i + 1; j < BACKGROUND_TILES.size(); ++j) {
            if (BACKGROUND_TILES[i].name == BACKGROUND_TILES[j].name) return false;
        }
    }
    return true;
}
constexpr bool inside_a_bank(int bank, int u, int v, int w, int h) {
    return bank >= 0 && bank < pyxel::NUM_IMAGES && u >= 0 && v >= 0 && w > 0 && h > 0 &&
           u + w <= pyxel::IMAGE_SIZE && v + h <= pyxel::IMAGE_SIZE;
}
// A tile fills one map cell; a wall strip runs along one whole side of a cell.
constexpr bool tiles_fit_the_cells() {
    for (const BackgroundTile& tile : BACKGROUND_TILES) {
        if (!inside_a_bank(tile.img_bank, tile.u, tile.v, tile.w, tile.h)) return false;
        const bool cell = tile.w == MAP_TILE_WIDTH_PX && tile.h == MAP_TILE_HEIGHT_PX;
        const bool strip = tile.w == MAP_TILE_WIDTH_PX || tile.h == MAP_TILE_HEIGHT_PX;
        if (!cell && !strip) return false;
    }
    return true;
}
// One strip per neighbour across a side (x and y each +1 and -1), drawn along the side it shares
// with that neighbour: upright for one across x, lying for one across y.
constexpr bool walls_cover_each_side_once() {
    for (std::size_t i = 0; i < WALL_DIRECTIONS.size(); ++i) {
        const WallDirection& wall = WALL_DIRECTIONS[i];
        const auto [dx, dy] = wall.coord;
        if ((dx == 0) == (dy == 0) || dx < -1 || dx > 1 || dy < -1 || dy > 1) return false;
        if (dx != 0 ? wall.height != MAP_TILE_HEIGHT_PX : wall.width != MAP_TILE_WIDTH_PX) return false;
        for (std::size_t j = i + 1; j < WALL_DIRECTIONS.size(); ++j) {
            if (WALL_DIRECTIONS[j].coord == WALL_DIRECTIONS[i].coord) return false;
        }
    }
    return WALL_DIRECTIONS.size() == 4;
}
// Compares by value rather than through find_background_tile's pointer, which GCC's
// sanitizer instrumentation does not accept in a constant expression.
constexpr bool wall_strips_match_tiles() {
    for (const WallDirection& wall : WALL_DIRECTIONS) {
        bool found = false;
        for (const BackgroundTile& tile : BACKGROUND_TILES) {
            if (tile.name == wall.wall_tile_name) found = tile.h == wall.height && tile.w == wall.width;
        }
        if (!found) return false;
    }
    return true;
}
}  // namespace detail

// The input manager outlines the cells the map section draws.
static_assert(MAP_TILE_WIDTH_PX == BITS && MAP_TILE_HEIGHT_PX == BITS, "the map's cells are BITS square");
static_assert(detail::tile_names_unique(), "tile names are keys");
static_assert(detail::tiles_fit_the_cells(), "a tile lies on its bank, filling a cell or one side of it");
static_assert(detail::walls_cover_each_side_once(), "one wall strip along each side of a cell");
static_assert(detail::wall_strips_match_tiles(), "a wall strip has the size of the tile it names");

}  // namespace quenmoor
