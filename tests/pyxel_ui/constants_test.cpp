#include "pyxel_ui/constants.hpp"

#include <gtest/gtest.h>

#include <string>

#include "pyxel_ui/utils.hpp"

namespace quenmoor {
namespace {

TEST(Constants, ScalarValues) {
    EXPECT_EQ(DEFAULT_PYXEL_WIDTH, 720);
    EXPECT_EQ(DEFAULT_PYXEL_HEIGHT, 820);
    EXPECT_EQ(MAP_TILE_WIDTH_PX, 32);
    EXPECT_EQ(MAP_TILE_HEIGHT_PX, 32);
    EXPECT_EQ(BITS, 32);
    EXPECT_EQ(FRAME_DURATION_MS, 34);
    EXPECT_EQ(GRID_COLOR, 0);
    EXPECT_EQ(MAX_LOG_LINES, 10);
    EXPECT_EQ(WALL_THICKNESS, 8);
    EXPECT_EQ(WINDOW_LENGTH, 60);
    // No leading or trailing separator: the view manager prefixes "../".
    EXPECT_EQ(FONT_PATH, "pyxel_ui/assets/Press_Start_2P/PressStart2P-Regular.ttf");
}

TEST(Constants, BackgroundTilesInOrder) {
    struct Row {
        const char* name;
        int img_bank, u, v, w, h;
    };
    const Row expected[] = {
        {"dungeon_floor", 1, 113, 108, 32, 32},       {"dungeon_wall_north", 1, 98, 75, 32, 32},
        {"dungeon_wall_south", 1, 96, 156, 32, 32},   {"dungeon_wall_west", 1, 81, 108, 32, 32},
        {"dungeon_wall_east", 1, 144, 108, 32, 32},   {"dungeon_floor_blue", 1, 0, 128, 32, 32},
        {"dungeon_floor_gray", 1, 32, 128, 32, 32},   {"dungeon_floor_tan", 1, 0, 160, 32, 32},
        {"dungeon_floor_cracked_1", 2, 0, 128, 32, 32}, {"dungeon_floor_cracked_2", 2, 32, 128, 32, 32},
        {"dungeon_floor_cracked_3", 2, 0, 160, 32, 32}, {"dungeon_floor_cracked_4", 2, 32, 160, 32, 32},
        {"dungeon_floor_cracked_5", 2, 0, 192, 32, 32}, {"dungeon_floor_cracked_6", 2, 32, 192, 32, 32},
        {"dungeon_floor_cracked_7", 2, 64, 192, 32, 32}, {"dungeon_floor_cracked_8", 2, 64, 160, 32, 32},
        {"dungeon_floor_cracked_9", 2, 64, 128, 32, 32}, {"dungeon_floor_cracked_10", 2, 64, 224, 32, 32},
        {"dungeon_floor_cracked_11", 2, 32, 224, 32, 32}, {"dungeon_floor_cracked_12", 2, 0, 224, 32, 32},
        {"new_wall_ew", 2, 64, 92, 32, 4},            {"new_wall_ns", 2, 64, 96, 4, 32},
    };
    ASSERT_EQ(BACKGROUND_TILES.size(), std::size(expected));
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        SCOPED_TRACE(expected[i].name);
        const BackgroundTile& t = BACKGROUND_TILES[i];
        EXPECT_EQ(t.name, expected[i].name);
        EXPECT_EQ(t.img_bank, expected[i].img_bank);
        EXPECT_EQ(t.u, expected[i].u);
        EXPECT_EQ(t.v, expected[i].v);
        EXPECT_EQ(t.w, expected[i].w);
        EXPECT_EQ(t.h, expected[i].h);
        EXPECT_EQ(&background_tile(t.name), &t);
    }
}

TEST(Constants, CrackedFloorNamesAndMissingTile) {
    for (int n = 1; n <= 12; ++n) {
        EXPECT_NO_THROW((void)background_tile("dungeon_floor_cracked_" + std::to_string(n))) << n;
    }
    for (const char* missing : {"dungeon_floor_cracked_0", "dungeon_floor_cracked_13", "Dungeon_floor", ""}) {
        EXPECT_EQ(find_background_tile(missing), nullptr) << missing;
        try {
            (void)background_tile(missing);
            ADD_FAILURE() << "no KeyError for " << missing;
        } catch (const KeyError& e) {
            EXPECT_EQ(std::string(e.what()), "'" + std::string(missing) + "'");
        }
    }
}

TEST(Constants, WallDirectionsInDrawingOrder) {
    struct Row {
        int dx, dy;
        const char* tile;
        int height, width;
    };
    const Row expected[] = {
        {1, 0, "new_wall_ns", 32, 4},
        {-1, 0, "new_wall_ns", 32, 4},
        {0, 1, "new_wall_ew", 4, 32},
        {0, -1, "new_wall_ew", 4, 32},
    };
    ASSERT_EQ(WALL_DIRECTIONS.size(), std::size(expected));
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        const WallDirection& w = WALL_DIRECTIONS[i];
        EXPECT_EQ(w.coord, std::make_pair(expected[i].dx, expected[i].dy));
        EXPECT_EQ(w.wall_tile_name, expected[i].tile);
        EXPECT_EQ(w.height, expected[i].height);
        EXPECT_EQ(w.width, expected[i].width);
        EXPECT_EQ(w.height, background_tile(w.wall_tile_name).h);
        EXPECT_EQ(w.width, background_tile(w.wall_tile_name).w);
    }
}

TEST(Utils, RoundDownToNearestMultiple) {
    struct Case {
        int value, multiple, offset, expected;
    };
    const Case cases[] = {
        {0, 32, 18, 18},  {10, 32, 18, 18}, {18, 32, 18, 18},  {49, 32, 18, 18}, {50, 32, 18, 50},
        {81, 32, 18, 50}, {82, 32, 18, 82}, {719, 32, 18, 690}, {-40, 32, 18, 18}, {37, 10, 0, 30},
        {25, 7, 0, 21},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(round_down_to_nearest_multiple(c.value, c.multiple, c.offset), c.expected)
            << c.value << ", " << c.multiple << ", " << c.offset;
    }
}

}  // namespace
}  // namespace quenmoor
