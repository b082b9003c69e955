// Prompts, terminal and personal-log messages, tile highlights and the cursor shape. None of
// these waits for the player: a prompt task only puts the input manager into its prompt state.

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/values/errors.hpp"
#include "platform/values/print.hpp"
#include "pyxel_ui/controllers/user_input_manager.hpp"
#include "pyxel_ui/controllers/view_manager.hpp"
#include "pyxel_ui/models/tasks.hpp"

namespace quenmoor {
namespace {

const std::string& text_of(const FieldValue& value, const char* what) {
    if (!value.is_string()) throw TypeError(std::string(what) + " must be a string, got " + value.kind_name());
    return value.as_string();
}

// A palette colour; one beyond the int range becomes -1, which the engine ignores like any
// colour outside its palette.
int color_of(const FieldValue& value, const char* what) {
    if (!value.is_int() && !value.is_rotation())
        throw TypeError(std::string(what) + " must be an integer colour, got " + value.kind_name());
    const std::int64_t c = value.as_int();
    if (c < std::numeric_limits<int>::min() || c > std::numeric_limits<int>::max()) return -1;
    return static_cast<int>(c);
}

}  // namespace

std::optional<FieldValue> InputTask::perform(ViewManager&, UserInputManager& user_input_manager) {
    // The reachable fields are not read: a keyboard prompt shows only what the manager holds.
    user_input_manager.get_keyboard_input(text_of(prompt, "prompt"), single_keystroke.truthy());
    return std::nullopt;
}

std::optional<FieldValue> MouseInputTask::perform(ViewManager&, UserInputManager& user_input_manager) {
    user_input_manager.get_mouse_input(text_of(prompt, "prompt"));
    // Tiles without a path map hand over nothing; an empty path map is a map.
    if (reachable_positions.truthy() && !reachable_paths.is_none())
        user_input_manager.set_reachable_values(reachable_positions, reachable_paths);
    return std::nullopt;
}

std::optional<FieldValue> PrintTerminalMessage::perform(ViewManager&, UserInputManager&) {
    print_line(message.str());
    return std::nullopt;
}

std::optional<FieldValue> AddToPersonalLog::perform(ViewManager& view_manager, UserInputManager&) {
    view_manager.update_personal_log(text_of(string_to_add, "string_to_add"), clear.truthy());
    return std::nullopt;
}

std::optional<FieldValue> HighlightMapTiles::perform(ViewManager&, UserInputManager& user_input_manager) {
    const int c = color_of(color, "color");
    if (persist.truthy()) {
        user_input_manager.set_reachable_values(tiles, FieldValue::map(), c);
    } else {
        user_input_manager.draw_grid_shape(tiles, c);
    }
    return std::nullopt;
}

std::optional<FieldValue> DrawCursorGridShape::perform(ViewManager&, UserInputManager& user_input_manager) {
    // Everything is converted before anything changes. A repeat adds nothing to the shape or to
    // the squares, and would cost work at every cursor move.
    std::vector<Tile> offsets = without_repeats(tile_steps_of(tile_shape_offsets, "tile_shape_offsets"));
    const int c = color_of(grid_color, "grid_color");
    std::vector<Tile> squares = without_repeats(tiles_of(valid_starting_squares, "valid_starting_squares"));
    user_input_manager.draw_shape_with_cursor = true;
    user_input_manager.cursor_shape_offsets = std::move(offsets);
    user_input_manager.highlight_color = c;  // 0 stays 0 here
    user_input_manager.valid_starting_squares = std::move(squares);
    return std::nullopt;
}

std::optional<FieldValue> TurnOffCursorGridShape::perform(ViewManager&, UserInputManager& user_input_manager) {
    user_input_manager.draw_shape_with_cursor = false;
    user_input_manager.cursor_shape_offsets = {};
    user_input_manager.valid_starting_squares = {};
    return std::nullopt;
}

}  // namespace quenmoor
