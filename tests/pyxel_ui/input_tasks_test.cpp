// The prompt, message, highlight and cursor-shape tasks, performed on the input manager.

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "platform/values/errors.hpp"
#include "pyxel_ui/models/tasks.hpp"
#include "tests/pyxel_ui/input_fixture.hpp"

namespace quenmoor {
namespace {

using testing::tile_list;

// Builds each task from a field map, as the server would send it, and performs it on the fixture's
// view manager and input manager. The tests then read the input manager's fields directly.
class InputTasksTest : public testing::InputTest {
protected:
    template <class T>
    void perform(FieldMap fields) {
        make_task<T>(std::move(fields))->perform(*vm, *input);
    }
};

TEST_F(InputTasksTest, InputTaskOpensAKeyboardPromptOnly) {
    game_screen(tile_list({{1, 1}}));
    // A persistent highlight is set first, so the test can tell whether the input task replaces
    // its tiles and colour.
    perform<HighlightMapTiles>({{"color", 8}, {"tiles", tile_list({{1, 1}})}, {"persist", true}});
    input->input = "old";
    perform<InputTask>({{"prompt", "Name?"},
                        {"reachable_positions", tile_list({{2, 2}})},
                        {"reachable_paths", FieldValue::map()},
                        {"single_keystroke", 1}});
    EXPECT_TRUE(input->accept_keyboard_input);
    EXPECT_FALSE(input->accept_mouse_input);
    EXPECT_TRUE(input->single_keystroke);  // any true value
    EXPECT_EQ(input->prompt, "Name?");
    // The stale "old" text is cleared when the prompt opens.
    EXPECT_EQ(input->input, "");
    EXPECT_EQ(input->reachable_positions, (std::vector<Tile>{{1, 1}}));  // its own tiles are not read
    EXPECT_EQ(input->highlight_color, 8);

    // Leaving out single_keystroke resets it to false rather than keeping the earlier true.
    perform<InputTask>({{"prompt", "Again?"}});
    EXPECT_FALSE(input->single_keystroke);
    // A prompt that is not a string is rejected with TypeError.
    EXPECT_THROW(perform<InputTask>({{"prompt", 7}}), TypeError);
}

TEST_F(InputTasksTest, MouseInputTaskHandsOverTilesOnlyWithAPathMap) {
    game_screen(tile_list({{1, 1}, {2, 2}}));
    FieldMap one_path;
    // The path map keys the destination (2, 2) to the path from (1, 1) to it.
    one_path.set(FieldValue::tuple({2, 2}), tile_list({{1, 1}, {2, 2}}));
    const FieldValue path_map = FieldValue::map(std::move(one_path));
    struct Case {
        const char* name;
        FieldValue positions;
        FieldValue paths;
        bool handed_over;
    };
    // Tiles replace the held ones only when a non-empty tile list comes with a map, even an empty
    // one. A missing map or an empty list keeps the held (1, 1) in colour 8, and a hand-over
    // switches the colour to 5.
    const Case cases[] = {
        {"nothing", FieldValue(), FieldValue(), false},
        {"tiles without paths", tile_list({{2, 2}}), FieldValue(), false},
        {"no tiles", FieldValue::list(), FieldValue::map(), false},
        {"tiles and an empty map", tile_list({{2, 2}}), FieldValue::map(), true},
        {"tiles and paths", tile_list({{2, 2}}), path_map, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Held from before: a persistent highlight, and a cursor shape's colour.
        perform<HighlightMapTiles>({{"color", 8}, {"tiles", tile_list({{1, 1}})}, {"persist", true}});
        perform<MouseInputTask>(
            {{"prompt", "Where?"}, {"reachable_positions", c.positions}, {"reachable_paths", c.paths}});
        EXPECT_TRUE(input->accept_mouse_input);
        EXPECT_EQ(input->prompt, "Where?");
        EXPECT_EQ(input->reachable_positions, (std::vector<Tile>{c.handed_over ? Tile{2, 2} : Tile{1, 1}}));
        EXPECT_EQ(input->highlight_color, c.handed_over ? 5 : 8);
        // Only the case that passes this very path_map object ends with one converted path.
        EXPECT_EQ(input->reachable_paths_px.size(), c.paths.same_object(path_map) ? 1u : 0u);
    }
    // Held tiles are painted during the prompt.
    frame();
    EXPECT_TRUE(marked(2, 2, 5));
}

TEST_F(InputTasksTest, PrintTerminalMessageWritesALine) {
    // Each message is written followed by one newline; an empty message gives only the newline.
    for (const char* text : {"The crypt awaits.", ""}) {
        ::testing::internal::CaptureStdout();
        perform<PrintTerminalMessage>({{"message", text}});
        EXPECT_EQ(::testing::internal::GetCapturedStdout(), std::string(text) + "\n");
    }
    // Any other value prints as the server's language prints it.
    const std::vector<std::pair<FieldValue, std::string>> others = {
        {42, "42"},
        {2.5, "2.5"},
        {true, "True"},
        {FieldValue(), "None"},
        {FieldValue::list({1, "a"}), "[1, 'a']"},
        {FieldValue::tuple({1.0}), "(1.0,)"},
    };
    for (const auto& [message, printed] : others) {
        ::testing::internal::CaptureStdout();
        perform<PrintTerminalMessage>({{"message", message}});
        EXPECT_EQ(::testing::internal::GetCapturedStdout(), printed + "\n");
    }
}

TEST_F(InputTasksTest, AddToPersonalLogExtendsOrReplacesUntilAPromptRepaints) {
    // A clear value of false or None appends to the log; a truthy value such as "yes" replaces it.
    perform<AddToPersonalLog>({{"string_to_add", "one"}, {"clear", false}});
    perform<AddToPersonalLog>({{"string_to_add", "two"}, {"clear", FieldValue()}});
    EXPECT_EQ(vm->personal_log->log(), (std::vector<std::string>{"one", "two"}));
    EXPECT_TRUE(vm->personal_log->drawable);
    // Colour 2 in the personal log's area shows it was painted at once, without waiting for a
    // frame.
    EXPECT_GT(testing::count_color(10, 572, 700, 248, 2), 0);
    perform<AddToPersonalLog>({{"string_to_add", "three"}, {"clear", "yes"}});
    EXPECT_EQ(vm->personal_log->log(), std::vector<std::string>{"three"});

    input->get_keyboard_input("Name?");
    // The first frame of a keyboard prompt replaces the log with the prompt and a newline.
    frame();
    EXPECT_EQ(vm->personal_log->log(), std::vector<std::string>{"Name?\n"});
}

TEST_F(InputTasksTest, HighlightMapTilesOnceOrPersistently) {
    // Before any game screen there is no floor: nothing is painted or kept, and nothing fails.
    const auto blank = testing::snapshot();
    // Without a floor, neither a one-time nor a persistent highlight does anything.
    perform<HighlightMapTiles>({{"color", 8}, {"tiles", tile_list({{0, 0}})}, {"persist", false}});
    perform<HighlightMapTiles>({{"color", 8}, {"tiles", tile_list({{0, 0}})}, {"persist", true}});
    EXPECT_EQ(testing::snapshot(), blank);
    EXPECT_TRUE(input->reachable_positions.empty());

    game_screen(tile_list({{0, 0}, {1, 0}}));
    // A floor cell holds the floor and its outline in colour 0, so the mark shows only as floor
    // pixels turned to 0, and as no pixel of any other colour (5 is what a persistent 0 gets).
    const auto floor_or_0 = [&] { return cell_pixels(0, 0, testing::FLOOR_COLOUR) + cell_pixels(0, 0, 0); };
    const int floor_before = cell_pixels(0, 0, testing::FLOOR_COLOUR);
    ASSERT_EQ(floor_or_0(), 32 * 32);
    const FieldValue tuple_and_list = FieldValue::list({FieldValue::tuple({0, 0}), FieldValue::list({1, 0})});
    // persist 0 counts as false, so the tiles are painted once and not kept.
    perform<HighlightMapTiles>({{"color", 0}, {"tiles", tuple_and_list}, {"persist", 0}});
    EXPECT_LT(cell_pixels(0, 0, testing::FLOOR_COLOUR), floor_before);  // painted once, in colour 0
    EXPECT_EQ(floor_or_0(), 32 * 32);
    EXPECT_EQ(cell_pixels(1, 0, testing::FLOOR_COLOUR), floor_before);  // a list is no tile
    EXPECT_TRUE(input->reachable_positions.empty());

    // (5, 5) is not a floor cell and is dropped. Colour 0 is kept as 5, which the prompt's paint
    // later uses.
    perform<HighlightMapTiles>({{"color", 0}, {"tiles", tile_list({{1, 0}, {5, 5}})}, {"persist", true}});
    EXPECT_EQ(input->reachable_positions, (std::vector<Tile>{{1, 0}}));
    EXPECT_EQ(input->highlight_color, 5);
    EXPECT_EQ(cell_pixels(1, 0, 5), 0);  // nothing painted until a prompt is open
    input->get_keyboard_input("Name?");
    frame();
    EXPECT_TRUE(marked(1, 0, 5));
    // Return answers the prompt.
    frame("\n");
    EXPECT_TRUE(input->reachable_positions.empty());  // the answer drops them

    // A colour that is not an integer, and tiles that are not a list, each raise TypeError.
    EXPECT_THROW(perform<HighlightMapTiles>({{"color", "red"}, {"tiles", FieldValue::list()}, {"persist", true}}),
                 TypeError);
    EXPECT_THROW(perform<HighlightMapTiles>({{"color", 8}, {"tiles", 4}, {"persist", false}}), TypeError);
}

TEST_F(InputTasksTest, PersistentHighlightsArePaintedInTheColourTheServerChose) {
    const bool keyboard_prompts[] = {true, false};
    // The same check runs under either prompt kind: neither task, given no tiles, replaces the
    // held colour 8.
    for (const bool keyboard : keyboard_prompts) {
        SCOPED_TRACE(keyboard ? "keyboard prompt" : "map-click prompt");
        game_screen(tile_list({{1, 0}, {2, 0}}));
        perform<HighlightMapTiles>({{"color", 8}, {"tiles", tile_list({{1, 0}, {2, 0}})}, {"persist", true}});
        if (keyboard) {
            perform<InputTask>({{"prompt", "Name?"}});
        } else {
            perform<MouseInputTask>({{"prompt", "Where?"}});
        }
        frame();
        EXPECT_TRUE(marked(1, 0, 8));
        EXPECT_TRUE(marked(2, 0, 8));
        // Answers the prompt so the next pass starts without one open.
        input->return_input_to_server();
    }
}

TEST_F(InputTasksTest, CursorShapeIsSwitchedOnAndOff) {
    game_screen(tile_list({{2, 3}, {3, 3}}));
    // Offsets accept lists and tuples alike, and (1.0, 0) adds nothing beyond (1, 0). Starting
    // squares accept tuples only, and (2.0, 3.0) adds nothing beyond (2, 3).
    perform<DrawCursorGridShape>(
        {{"tile_shape_offsets", FieldValue::list({FieldValue::list({0, 0}), FieldValue::tuple({1, 0}),
                                                  FieldValue::tuple({1.0, 0}), FieldValue::list({0, 0})})},
         {"grid_color", 0},
         {"valid_starting_squares", FieldValue::list({FieldValue::tuple({2, 3}), FieldValue::list({3, 3}),
                                                      FieldValue::tuple({2.0, 3.0})})}});
    EXPECT_TRUE(input->draw_shape_with_cursor);
    EXPECT_EQ(input->cursor_shape_offsets, (std::vector<Tile>{{0, 0}, {1, 0}}));  // repeats left out
    EXPECT_EQ(input->highlight_color, 0);                                // 0 stays 0 here
    EXPECT_EQ(input->valid_starting_squares, (std::vector<Tile>{{2, 3}}));  // a list is no tile

    const int color_before = input->highlight_color;
    const std::vector<Tile> offsets_before = input->cursor_shape_offsets;
    // A three-number tuple, a bare number and a non-numeric pair each fail.
    for (const FieldValue& bad : {FieldValue::list({FieldValue::tuple({1, 2, 3})}), FieldValue::list({FieldValue(1)}),
                                  FieldValue::list({FieldValue::tuple({"a", 1})})}) {
        SCOPED_TRACE(bad.repr());
        EXPECT_THROW(perform<DrawCursorGridShape>({{"tile_shape_offsets", bad},
                                                   {"grid_color", 8},
                                                   {"valid_starting_squares", FieldValue::list()}}),
                     Error);
        // Every offset is checked before any field changes, so a failed task leaves the earlier
        // shape in place.
        EXPECT_EQ(input->highlight_color, color_before);  // nothing changed
        EXPECT_EQ(input->cursor_shape_offsets, offsets_before);
    }

    // Turning the shape off clears its flag, offsets and starting squares, but leaves the
    // highlight colour as the shape set it.
    perform<TurnOffCursorGridShape>({});
    EXPECT_FALSE(input->draw_shape_with_cursor);
    EXPECT_TRUE(input->cursor_shape_offsets.empty());
    EXPECT_TRUE(input->valid_starting_squares.empty());
    EXPECT_EQ(input->highlight_color, 0);
}

}  // namespace
}  // namespace quenmoor
