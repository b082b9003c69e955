#pragma once
// The view manager and the input manager on a headless screen; the answers are kept, not sent.
// The image banks are flat: every floor tile is colour 1 and the walls 13 and 14, so the
// cursor (3), highlight (5, 8) and path (7) marks are told apart by colour alone.

#include <unistd.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/pyxel/headless.hpp"
#include "platform/pyxel/pyxel.hpp"
#include "platform/values/json.hpp"
#include "pyxel_ui/controllers/user_input_manager.hpp"
#include "pyxel_ui/controllers/view_manager.hpp"
#include "pyxel_ui/utils.hpp"
#include "tests/pyxel_ui/recording_poster.hpp"
#include "tests/pyxel_ui/section_fixture.hpp"
#include "tests/support/screen_probe.hpp"

namespace quenmoor::testing {

constexpr int FLOOR_COLOUR = 1;

// A list of (column, row) tuples, as the server sends floor and tile lists.
inline FieldValue tile_list(std::initializer_list<std::pair<int, int>> cells) {
    FieldList list;
    for (auto [x, y] : cells) list.push_back(FieldValue::tuple({x, y}));
    return FieldValue::list(std::move(list));
}

// The top-left pixel of a tile on the game screen.
constexpr PixelPos corner(int col, int row) { return {18 + 32 * col, 82 + 32 * row}; }

class InputTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(chdir(QUENMOOR_SOURCE_DIR "/pyxel_ui"), 0);  // the font is found from there
        pyxel::headless::enable();
        pyxel::init(DEFAULT_PYXEL_WIDTH, DEFAULT_PYXEL_HEIGHT);
        for (std::size_t k = 0; k < 12; ++k) {
            const BackgroundTile& t = *find_background_tile("dungeon_floor_cracked_" + std::to_string(k + 1));
            fill_bank(t.img_bank, t.u, t.v, t.w, t.h, FLOOR_COLOUR);
        }
        const BackgroundTile& ew = *find_background_tile("new_wall_ew");
        fill_bank(ew.img_bank, ew.u, ew.v, ew.w, ew.h, WALL_EW_COLOUR);
        const BackgroundTile& ns = *find_background_tile("new_wall_ns");
        fill_bank(ns.img_bank, ns.u, ns.v, ns.w, ns.h, WALL_NS_COLOUR);
        // How many pixels of a cell one mark covers (the 0.4 pattern), measured on the blank screen.
        quenmoor::draw_grid(0, 0, 32, 32, 3);
        mark_pixels = count_color(0, 0, 32, 32, 3);
        ASSERT_GT(mark_pixels, 0);
        ASSERT_LT(mark_pixels, 32 * 32);

        vm = std::make_unique<ViewManager>(DEFAULT_PYXEL_WIDTH, DEFAULT_PYXEL_HEIGHT);
        input = std::make_unique<UserInputManager>(*vm, answers);
    }
    void TearDown() override { pyxel::headless::set_quit_handler(nullptr); }

    void game_screen(FieldValue floor) {
        vm->load_game_screen();
        vm->update_map(std::move(floor));
    }

    // One frame in which the keys of `keys` go down: letters, digits, ' ' (Space), '\b'
    // (Backspace), '\n' (Return).
    void frame(const std::string& keys = "") {
        for (char c : keys) pyxel::headless::tap(key_of(c));
        pyxel::headless::begin_frame();
        input->update();
    }
    void frame_with(std::initializer_list<int> codes) {
        for (int code : codes) pyxel::headless::tap(code);
        pyxel::headless::begin_frame();
        input->update();
    }
    // Moves the mouse a few pixels into the tile's cell; the cursor snaps to its corner.
    static void point_at(int col, int row) {
        const PixelPos c = corner(col, row);
        pyxel::headless::move_mouse(c.x + 5, c.y + 7);
    }
    // Pixels of `colour` in the tile's cell.
    static int cell_pixels(int col, int row, int colour) {
        const PixelPos c = corner(col, row);
        return count_color(c.x, c.y, 32, 32, colour);
    }
    bool marked(int col, int row, int colour) const { return cell_pixels(col, row, colour) == mark_pixels; }

    // The answers posted so far, as compact JSON ("\"ab1\""), which also shows their kind.
    std::vector<std::string> posts() const {
        std::vector<std::string> out;
        for (const FieldValue& answer : answers.posted) out.push_back(json_dumps(answer, JsonStyle::compact));
        return out;
    }

    static int key_of(char c) {
        if (c >= 'a' && c <= 'z') return pyxel::KEY_A + (c - 'a');
        if (c >= '0' && c <= '9') return pyxel::KEY_0 + (c - '0');
        if (c == ' ') return pyxel::KEY_SPACE;
        if (c == '\b') return pyxel::KEY_BACKSPACE;
        if (c == '\n') return pyxel::KEY_RETURN;
        ADD_FAILURE() << "no key for " << int(c);
        return 0;
    }

    RecordingPoster answers;
    std::unique_ptr<ViewManager> vm;
    std::unique_ptr<UserInputManager> input;
    int mark_pixels = 0;
};

}  // namespace quenmoor::testing
