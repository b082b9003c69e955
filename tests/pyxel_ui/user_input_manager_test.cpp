// The input manager: prompts, typed and clicked answers as they are posted, the cursor
// mark and shape, reachable tiles and paths, on the headless screen.

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/values/errors.hpp"
#include "pyxel_ui/models/tasks.hpp"
#include "tests/pyxel_ui/input_fixture.hpp"
#include "tests/support/layout_printers.hpp"

namespace quenmoor {
namespace {

using testing::corner;
using testing::tile_list;

using UserInputManagerTest = testing::InputTest;

struct KeyCase {
    const char* name;
    bool single_keystroke;
    std::vector<std::string> frames;  // the keys that go down in each frame
    std::vector<std::string> posted;  // payloads, as JSON
    std::string input_after;
    std::vector<std::string> log_after;  // the personal log after the last frame
};

TEST_F(UserInputManagerTest, KeyboardPromptEditsAndAnswers) {
    const KeyCase cases[] = {
        {"empty Return", false, {"\n"}, {R"("")"}, "", {}},
        {"over frames", false, {"h", "i", "\n"}, {R"("hi")"}, "hi", {}},
        {"one frame: letters in order, then digits", false, {"1ba", "\n"}, {R"("ab1")"}, "ab1", {}},
        {"Backspace on nothing; Backspace beats Space", false, {"\b", "a", "b", "\b "}, {}, "a", {"Name?\na"}},
        {"Backspace before the letter", false, {"ab", "\bc", "\n"}, {R"("ac")"}, "ac", {}},
        {"Space", false, {"a", " ", "b", "\n"}, {R"("a b")"}, "a b", {}},
        {"single: Space only edits", true, {" ", "a"}, {R"(" a")"}, " a", {"Name?\n a"}},
        {"single: later keys of the frame are kept, not sent", true, {"b7"}, {R"("b")"}, "b7", {"Name?\nb7"}},
        {"single: Return sends the text", true, {" ", "\n"}, {R"(" ")"}, " ", {}},
        {"single: the prompt is closed after the answer", true, {"a", "b"}, {R"("a")"}, "a", {"Name?\na"}},
    };
    std::size_t sent = 0;
    for (const KeyCase& c : cases) {
        SCOPED_TRACE(c.name);
        input->get_keyboard_input("Name?", c.single_keystroke);
        for (const std::string& keys : c.frames) frame(keys);
        const std::vector<std::string> all = posts();
        ASSERT_GE(all.size(), sent);
        EXPECT_EQ(std::vector<std::string>(all.begin() + static_cast<long>(sent), all.end()), c.posted);
        sent = all.size();
        EXPECT_EQ(input->input, c.input_after);
        EXPECT_EQ(vm->personal_log->log(), c.log_after);
        EXPECT_EQ(input->accept_keyboard_input, c.posted.empty());
        // A new prompt starts empty, in line mode.
        input->get_keyboard_input("other");
        EXPECT_EQ(input->input, "");
        EXPECT_FALSE(input->single_keystroke);
        input->return_input_to_server();
        sent += 1;
    }
}

TEST_F(UserInputManagerTest, HoldingAKeyTypesOneCharacter) {
    input->get_keyboard_input("Name?");
    pyxel::headless::key_down(pyxel::KEY_A);
    pyxel::headless::key_repeat(pyxel::KEY_A);
    frame();
    pyxel::headless::key_repeat(pyxel::KEY_A);
    frame();
    frame();
    pyxel::headless::key_up(pyxel::KEY_A);
    frame("\n");
    EXPECT_EQ(posts(), std::vector<std::string>{R"("a")"});
}

TEST_F(UserInputManagerTest, ClickAnswersRowThenColumnAndClosesBothPrompts) {
    game_screen(tile_list({{2, 3}, {0, 12}, {10, 9}, {1, 1}}));
    struct Case {
        int col, row;
        const char* posted;
    };
    const Case cases[] = {{2, 3, R"("3.0, 2.0")"}, {0, 12, R"("12.0, 0.0")"}, {10, 9, R"("9.0, 10.0")"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.posted);
        input->get_keyboard_input("Name?");
        frame("ab");
        input->get_mouse_input("Where?");  // empties the typed text
        frame("c");
        input->set_reachable_values(tile_list({{1, 1}}), FieldValue::map());  // reachable or not, any tile answers
        point_at(c.col, c.row);
        frame();
        frame_with({pyxel::MOUSE_BUTTON_LEFT});  // no move in this frame: the tile of the last move answers
        ASSERT_FALSE(posts().empty());
        EXPECT_EQ(posts().back(), c.posted);
        EXPECT_FALSE(input->accept_mouse_input);
        EXPECT_FALSE(input->accept_keyboard_input);
        EXPECT_TRUE(input->reachable_positions.empty());
        EXPECT_TRUE(input->reachable_positions_px.empty());
        EXPECT_TRUE(vm->personal_log->log().empty());
    }
    EXPECT_EQ(posts().size(), 3u);

    // A click where the cursor finds no floor tile answers nothing.
    input->get_mouse_input("Where?");
    point_at(5, 5);
    frame();
    frame_with({pyxel::MOUSE_BUTTON_LEFT});
    EXPECT_EQ(posts().size(), 3u);
    EXPECT_TRUE(input->accept_mouse_input);
    EXPECT_EQ(vm->personal_log->log(), std::vector<std::string>{"Where?\n"});
}

TEST_F(UserInputManagerTest, CursorMarksTheTileAndAMoveRepaintsWhatLayUnderIt) {
    game_screen(tile_list({{2, 3}, {4, 4}}));
    const auto blank_map = testing::snapshot();
    point_at(2, 3);
    frame();  // the first frame counts as a move: the position is never (-1, -1)
    EXPECT_TRUE(marked(2, 3, 3));
    ASSERT_TRUE(input->mouse_tile_pos);
    EXPECT_EQ(*input->mouse_tile_pos, (Tile{2.0, 3.0}));
    EXPECT_EQ(input->mouse_px_pos, corner(2, 3));
    EXPECT_EQ(input->last_mouse_pos, (PixelPos{corner(2, 3).x + 5, corner(2, 3).y + 7}));

    frame();  // no move: nothing repainted, the mark stays
    EXPECT_TRUE(marked(2, 3, 3));

    point_at(4, 4);
    frame();
    EXPECT_EQ(cell_pixels(2, 3, 3), 0);
    EXPECT_TRUE(marked(4, 4, 3));

    // Off the floor: no tile, no mark; the old mark is still removed.
    point_at(6, 6);
    frame();
    EXPECT_FALSE(input->mouse_tile_pos);
    EXPECT_EQ(testing::snapshot(), blank_map);

    // Left of and above the grid's start every coordinate snaps to 18.
    pyxel::headless::move_mouse(3, 40);
    frame();
    EXPECT_EQ(input->mouse_px_pos, (PixelPos{18, 18}));
}

TEST_F(UserInputManagerTest, AFreshManagerHasSeenNoMouse) {
    EXPECT_EQ(input->last_mouse_pos, (PixelPos{-1, -1}));
    EXPECT_FALSE(input->mouse_px_pos);
    // So the first frame is a move even with the mouse resting on the window's corner.
    frame();
    EXPECT_EQ(input->last_mouse_pos, (PixelPos{0, 0}));
    EXPECT_EQ(input->mouse_px_pos, (PixelPos{18, 18}));
}

TEST_F(UserInputManagerTest, CursorLeavingTheMapForAnotherSectionLeavesTheCellClean) {
    game_screen(tile_list({{9, 9}}));
    const auto blank = testing::snapshot();
    struct Case {
        const char* section;
        int x, y;
    };
    const Case cases[] = {
        {"game log", 500, 200}, {"action cards", 100, 460}, {"initiative bar", 100, 30}, {"personal log", 300, 700}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.section);
        const auto there = vm->get_views_for_coordinate_px(c.x, c.y);
        ASSERT_FALSE(there.empty());
        for (const auto& section : there) ASSERT_NE(section.get(), static_cast<ViewSection*>(vm->map_view.get()));
        point_at(9, 9);  // near the map section's lower right corner
        frame();
        ASSERT_TRUE(marked(9, 9, 3));
        pyxel::headless::move_mouse(c.x, c.y);
        frame();
        EXPECT_FALSE(input->mouse_tile_pos);
        EXPECT_TRUE(testing::snapshot() == blank);
    }
}

TEST_F(UserInputManagerTest, CursorShapeOffsetsAreColumnThenRow) {
    // The floor holds a line of three to the right of (2, 3) and one downwards, so a shape read
    // as (row, column) marks the other line.
    game_screen(tile_list({{2, 3}, {3, 3}, {4, 3}, {2, 4}, {2, 5}}));
    input->draw_shape_with_cursor = true;
    input->valid_starting_squares = {{2, 3}};
    input->highlight_color = 8;
    using Cells = std::vector<std::pair<int, int>>;
    struct Case {
        const char* name;
        std::vector<Tile> offsets;
        Cells marked, clean;
    };
    const Case cases[] = {
        {"to the right", {{0, 0}, {1, 0}, {2, 0}}, {{2, 3}, {3, 3}, {4, 3}}, {{2, 4}, {2, 5}}},
        {"downwards", {{0, 0}, {0, 1}, {0, 2}}, {{2, 3}, {2, 4}, {2, 5}}, {{3, 3}, {4, 3}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        input->cursor_shape_offsets = c.offsets;
        point_at(6, 6);  // off the floor: the next move repaints the map
        frame();
        point_at(2, 3);
        frame();
        for (auto [col, row] : c.marked) EXPECT_TRUE(marked(col, row, 8)) << col << "," << row;
        for (auto [col, row] : c.clean) EXPECT_EQ(cell_pixels(col, row, 8), 0) << col << "," << row;
    }
}

TEST_F(UserInputManagerTest, CursorShapeOnStartingSquaresOnly) {
    game_screen(tile_list({{2, 3}, {3, 3}, {4, 4}, {5, 4}}));
    input->draw_shape_with_cursor = true;
    input->cursor_shape_offsets = {{0, 0}, {1, 0}, {0, 1}};  // (2, 4) is off the floor
    input->valid_starting_squares = {{2, 3}, {9, 9}};
    input->highlight_color = 8;
    point_at(2, 3);
    frame();
    EXPECT_TRUE(marked(2, 3, 8));  // the shape covers the cursor cell's mark pixel for pixel
    EXPECT_EQ(cell_pixels(2, 3, 3), 0);
    EXPECT_TRUE(marked(3, 3, 8));
    EXPECT_EQ(cell_pixels(2, 4, 8), 0);

    point_at(4, 4);  // not a starting square: the cursor cell alone
    frame();
    EXPECT_TRUE(marked(4, 4, 3));
    EXPECT_EQ(cell_pixels(5, 4, 8), 0);
    EXPECT_EQ(cell_pixels(2, 3, 8), 0);  // repainted under the previous position
}

TEST_F(UserInputManagerTest, MousePromptShowsReachableTilesAndTheHoveredPath) {
    game_screen(tile_list({{0, 0}, {0, 1}, {1, 1}, {2, 2}, {3, 3}}));
    FieldMap paths;
    paths.set(FieldValue::tuple({1, 1}), tile_list({{0, 0}, {0, 1}, {1, 1}}));
    input->set_reachable_values(tile_list({{1, 1}, {2, 2}}), FieldValue::map(std::move(paths)));
    input->get_mouse_input("Where?");
    frame();
    EXPECT_TRUE(marked(1, 1, 5));
    EXPECT_TRUE(marked(2, 2, 5));
    EXPECT_EQ(vm->personal_log->log(), std::vector<std::string>{"Where?\n"});

    point_at(1, 1);
    frame();
    for (auto [c, r] : {std::pair{0, 0}, {0, 1}, {1, 1}}) EXPECT_TRUE(marked(c, r, 7)) << c << "," << r;
    EXPECT_TRUE(marked(2, 2, 5));

    point_at(2, 2);  // reachable without a path: the cursor cell alone
    frame();
    EXPECT_TRUE(marked(2, 2, 7));
    EXPECT_EQ(cell_pixels(0, 0, 7), 0);

    point_at(3, 3);  // not reachable: only the cursor mark
    frame();
    EXPECT_TRUE(marked(3, 3, 3));
    EXPECT_TRUE(marked(2, 2, 5));

    // A keyboard prompt paints the reachable tiles too, over the path where they share cells.
    input->get_keyboard_input("Name?");
    point_at(2, 2);
    frame();
    EXPECT_TRUE(marked(2, 2, 5));
    EXPECT_EQ(vm->personal_log->log(), std::vector<std::string>{"Name?\n"});
}

TEST_F(UserInputManagerTest, AClickAndReturnInOneFrameAnswerWithTheClickedTile) {
    game_screen(tile_list({{2, 3}}));
    input->get_keyboard_input("Name?");
    input->get_mouse_input("Where?");
    point_at(2, 3);
    frame("ab");  // typed while both prompts are open
    ASSERT_EQ(input->input, "ab");
    frame_with({pyxel::MOUSE_BUTTON_LEFT, pyxel::KEY_RETURN});
    EXPECT_EQ(posts(), std::vector<std::string>{R"("3.0, 2.0")"});
    EXPECT_FALSE(input->accept_mouse_input);
    EXPECT_FALSE(input->accept_keyboard_input);
    frame_with({pyxel::MOUSE_BUTTON_LEFT, pyxel::KEY_RETURN});
    EXPECT_EQ(posts().size(), 1u);
}

TEST_F(UserInputManagerTest, HighlightsRemovedByALaterRepaintComeBackInTheNextFrame) {
    const FieldValue floor = tile_list({{0, 0}, {1, 1}, {2, 2}});
    const bool keyboard_prompts[] = {false, true};
    for (const bool keyboard : keyboard_prompts) {
        SCOPED_TRACE(keyboard ? "keyboard prompt" : "map-click prompt");
        game_screen(floor);
        input->set_reachable_values(tile_list({{1, 1}, {2, 2}}), FieldValue::map(), 8);
        if (keyboard) {
            input->get_keyboard_input("Name?");
        } else {
            input->get_mouse_input("Where?");
        }
        frame();
        ASSERT_TRUE(marked(1, 1, 8));
        // A task performed after the input step in the same frame repaints the map.
        FieldMap knight{{"id", 4}, {"name", "knight"}, {"position", FieldValue::tuple({0, 0})}, {"priority", 1}};
        make_task<AddEntitiesTask>(FieldMap{{"entities", FieldValue::list({FieldValue::map(std::move(knight))})}})
            ->perform(*vm, *input);
        ASSERT_TRUE(vm->map_view->entities.contains(4));
        EXPECT_EQ(cell_pixels(1, 1, 8), 0);
        EXPECT_EQ(cell_pixels(2, 2, 8), 0);
        frame();
        EXPECT_TRUE(marked(1, 1, 8));
        EXPECT_TRUE(marked(2, 2, 8));
        input->return_input_to_server();
    }
}

TEST_F(UserInputManagerTest, ReachableValuesKeepFloorTilesAndEveryPath) {
    game_screen(tile_list({{1, 1}, {3, 0}}));
    FieldMap paths;
    paths.set(FieldValue::tuple({1, 1}), tile_list({{0, 0}, {0, 1}, {1, 1}}));
    paths.set(FieldValue::tuple({7, 7}), FieldValue::list({FieldValue::list({-1, 0})}));  // not reachable: kept
    paths.set("x", tile_list({{0, 0}}));                                                  // equals no tile
    const FieldValue positions = FieldValue::list({FieldValue::tuple({1, 1}), FieldValue::tuple({50, 50}),
                                                   FieldValue::list({3, 0}), FieldValue::tuple({1.0, 1.0})});
    input->set_reachable_values(positions, FieldValue::map(std::move(paths)), 0);
    EXPECT_EQ(input->highlight_color, 5);
    EXPECT_EQ(input->reachable_positions, (std::vector<Tile>{{1, 1}}));  // (1.0, 1.0) is the same tile
    EXPECT_EQ(input->reachable_positions_px, (std::vector<PixelPos>{{50, 114}}));
    ASSERT_EQ(input->reachable_paths_px.size(), 2u);
    EXPECT_EQ(input->reachable_paths_px.at({1, 1}), (std::vector<PixelPos>{{18, 82}, {18, 114}, {50, 114}}));
    EXPECT_EQ(input->reachable_paths_px.at({7, 7}), (std::vector<PixelPos>{{-14, 82}}));
    EXPECT_EQ(positions.as_list().size(), 4u);  // the caller's list is not changed

    input->set_reachable_values(FieldValue::list(), FieldValue::map(), 8);
    EXPECT_EQ(input->highlight_color, 8);
    EXPECT_TRUE(input->reachable_paths_px.empty());

    EXPECT_THROW(input->set_reachable_values(FieldValue(3), FieldValue::map()), TypeError);
    EXPECT_THROW(input->set_reachable_values(FieldValue::list(), FieldValue::list()), TypeError);
    FieldMap bad;
    bad.set(FieldValue::tuple({1, 1}), FieldValue::list({FieldValue::tuple({1, 2, 3})}));
    EXPECT_THROW(input->set_reachable_values(FieldValue::list(), FieldValue::map(std::move(bad))), ValueError);
}

TEST_F(UserInputManagerTest, DrawGridShapePaintsFloorTilesOnce) {
    game_screen(tile_list({{0, 0}, {1, 0}}));
    input->draw_grid_shape(FieldValue::list({FieldValue::tuple({0, 0}), FieldValue::tuple({2, 0}),
                                             FieldValue::list({1, 0})}),
                           8);
    EXPECT_TRUE(marked(0, 0, 8));
    EXPECT_EQ(cell_pixels(2, 0, 8), 0);  // off the floor
    EXPECT_EQ(cell_pixels(1, 0, 8), 0);  // a list never equals a floor tuple
    EXPECT_TRUE(input->reachable_positions.empty());
    EXPECT_THROW(input->draw_grid_shape(FieldValue("tiles"), 8), TypeError);
}

// A floor cell and its mark whose corner falls on half a pixel are drawn where the platform
// rounds: half away from zero, each coordinate on its own (to even would draw them a pixel off).
TEST_F(UserInputManagerTest, AFloorCellAndAMarkAtHalfAPixelRoundAwayFromZero) {
    struct Case {
        double tile_x;  // the cell's left edge at 18 + 32 * tile_x
        int drawn_x;    // where it is drawn
        int wall_x;     // where its right wall strip, half a pixel past 32 more, is drawn
    };
    const Case cases[] = {{2.5 / 32, 21, 53}, {-20.5 / 32, -3, 30}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.drawn_x);
        const FieldValue cell = FieldValue::tuple({c.tile_x, 0});
        game_screen(FieldValue::list({cell}));
        // The right edge: floor, then the outline's column.
        const int right = c.drawn_x + 31;
        EXPECT_TRUE(testing::block_is(right - 1, 83, 1, 30, testing::FLOOR_COLOUR));
        EXPECT_TRUE(testing::block_is(right, 83, 1, 30, 0));
        EXPECT_TRUE(testing::block_is(c.wall_x, 82, 4, 32, testing::WALL_NS_COLOUR));
        EXPECT_EQ(testing::count_color(c.wall_x - 1, 82, 1, 32, testing::WALL_NS_COLOUR), 0);

        input->draw_grid_shape(FieldValue::list({cell}), 8);
        EXPECT_GT(testing::count_color(right, 82, 1, 32, 8), 0);
        EXPECT_EQ(testing::count_color(right + 1, 82, 1, 32, 8), 0);
    }
}

// A list of `block` repeated `times` times.
FieldValue repeated(std::vector<FieldValue> block, int times) {
    FieldList out;
    for (int t = 0; t < times; ++t) out.insert(out.end(), block.begin(), block.end());
    return FieldValue::list(std::move(out));
}

FieldValue tile(FieldValue x, FieldValue y) { return FieldValue::tuple({std::move(x), std::move(y)}); }

TEST_F(UserInputManagerTest, RepeatedHighlightTilesMarkWhatEveryEntryWouldMark) {
    game_screen(tile_list({{0, 0}, {1, 0}, {2, 0}, {1, 1}}));
    const double nan = std::nan("");
    // One-off highlights in turn, each in its own colour, so that a later list paints over an
    // earlier one where they share tiles.
    const std::pair<FieldValue, int> highlights[] = {
        {repeated({tile(0, 0), tile(1, 0), tile(0.0, 0), tile(1, 1), tile(9, 9), FieldValue::list({2, 0}), tile(nan, 0)},
                  50),
         8},
        {repeated({tile(1, 0), tile(1.0, 0.0), tile(2, 0)}, 20), 5},
        {repeated({tile(0, 0), tile(1, 0)}, 3), 8},
    };
    for (const auto& [tiles, colour] : highlights) input->draw_grid_shape(tiles, colour);
    const auto painted = testing::snapshot();

    vm->map_view->draw();
    for (const auto& [tiles, colour] : highlights) {
        for (const FieldValue& entry : tiles.items()) {
            const auto t = tile_of(entry);
            if (!t || !vm->map_view->is_floor_cell(t->x, t->y)) continue;
            const PixelPos at = vm->map_view->convert_grid_to_pixel_pos(static_cast<int>(t->x), static_cast<int>(t->y));
            vm->draw_grid(at.x, at.y, 32, 32, colour);
        }
    }
    EXPECT_TRUE(testing::snapshot() == painted);
    EXPECT_TRUE(marked(1, 1, 8));
    EXPECT_TRUE(marked(2, 0, 5));
}

TEST_F(UserInputManagerTest, RepeatedReachableTilesAndStepsPaintAsTheirPlainTwins) {
    const FieldValue floor = tile_list({{0, 0}, {1, 0}, {2, 0}, {1, 1}});
    const double nan = std::nan("");
    struct Case {
        const char* name;
        FieldValue positions, plain_positions;
        FieldValue path, plain_path;
    };
    const Case cases[] = {
        {"one tile many times", repeated({tile(1, 1)}, 1000), tile_list({{1, 1}}),
         repeated({tile(0, 0), tile(1, 0), tile(1, 1)}, 100), tile_list({{0, 0}, {1, 0}, {1, 1}})},
        {"equal by value, off the floor, lists and NaN",
         repeated({tile(1.0, 1), tile(1, 1.0), FieldValue::list({0, 0}), tile(9, 9), tile(nan, 1), tile(2, 0),
                   tile(2.0, 0.0)}, 50),
         tile_list({{1, 1}, {2, 0}}),
         repeated({tile(0, 0), tile(0.0, 0), tile(9, 9), tile(-1, 0), tile(nan, 0), tile(1, 1)}, 20),
         FieldValue::list({tile(0, 0), tile(9, 9), tile(-1, 0), tile(nan, 0), tile(1, 1)})},
    };
    // The cursor rests on (1, 1) from here on, so no frame below moves it.
    game_screen(floor);
    point_at(1, 1);
    frame();
    const auto prompt_frame = [&](const FieldValue& positions, const FieldValue& path) {
        game_screen(floor);
        FieldMap paths;
        paths.set(tile(1, 1), path);
        input->set_reachable_values(positions, FieldValue::map(std::move(paths)), 8);
        input->get_mouse_input("Where?");
        frame();
        return testing::snapshot();
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto plain = prompt_frame(c.plain_positions, c.plain_path);
        EXPECT_TRUE(marked(1, 1, 7));
        EXPECT_TRUE(prompt_frame(c.positions, c.path) == plain);
    }
}

TEST_F(UserInputManagerTest, BeforeTheFirstGameScreenThereIsNoFloor) {
    input->draw_grid_shape(tile_list({{0, 0}}), 8);
    FieldMap paths;
    paths.set(FieldValue::tuple({0, 0}), tile_list({{0, 0}}));
    input->set_reachable_values(tile_list({{0, 0}}), FieldValue::map(std::move(paths)), 8);
    EXPECT_TRUE(input->reachable_positions.empty());
    EXPECT_TRUE(input->reachable_paths_px.empty());
    input->get_mouse_input("Where?");
    point_at(0, 0);
    frame();
    frame_with({pyxel::MOUSE_BUTTON_LEFT});
    EXPECT_FALSE(input->mouse_tile_pos);
    EXPECT_TRUE(posts().empty());
    EXPECT_TRUE(testing::block_is(0, 0, 720, 512, 0));  // the carousel area: no mark
}

TEST_F(UserInputManagerTest, CarouselScreenAfterAGameScreenStillAnswersFromTheOldMap) {
    game_screen(tile_list({{2, 3}}));
    vm->load_carousel_log_screen("ActionCardView");
    input->get_mouse_input("Where?");
    point_at(2, 3);
    frame();
    EXPECT_TRUE(marked(2, 3, 3));  // painted over the carousel where the map lay
    frame_with({pyxel::MOUSE_BUTTON_LEFT});
    EXPECT_EQ(posts(), std::vector<std::string>{R"("3.0, 2.0")"});
}

TEST_F(UserInputManagerTest, ArrowsPageTheActiveCarouselWithOrWithoutAPrompt) {
    game_screen(FieldValue::list());
    vm->update_action_card_log(FieldValue::list({"a", "b", "c", "d"}));
    frame_with({pyxel::KEY_RIGHT});
    EXPECT_EQ(vm->action_card_view->current_card_page, 1);
    input->get_keyboard_input("Name?");
    frame_with({pyxel::KEY_LEFT});
    EXPECT_EQ(vm->action_card_view->current_card_page, 0);
    frame_with({pyxel::KEY_LEFT, pyxel::KEY_RIGHT});  // right first, then left
    EXPECT_EQ(vm->action_card_view->current_card_page, 0);
}

TEST_F(UserInputManagerTest, EscapeQuitsBeforeAnythingIsAnswered) {
    // A quit key of its own for the engine, so that the input step meets Escape itself.
    pyxel::init(DEFAULT_PYXEL_WIDTH, DEFAULT_PYXEL_HEIGHT, "Pyxel", 30, pyxel::KEY_Z);
    struct Quit {};
    pyxel::headless::set_quit_handler([] { throw Quit{}; });
    input->get_keyboard_input("Name?");
    frame("ab");
    pyxel::headless::tap(pyxel::KEY_ESCAPE);
    EXPECT_THROW(frame("\n"), Quit);
    EXPECT_TRUE(posts().empty());
    EXPECT_EQ(input->input, "ab");
}

TEST_F(UserInputManagerTest, AFailedPostLeavesThePromptClosed) {
    input->get_keyboard_input("Name?");
    frame("a");
    answers.closed = true;
    EXPECT_THROW(frame("\n"), OSError);
    EXPECT_FALSE(input->accept_keyboard_input);
    EXPECT_TRUE(vm->personal_log->log().empty());
    EXPECT_EQ(input->input, "a");
}

}  // namespace
}  // namespace quenmoor
