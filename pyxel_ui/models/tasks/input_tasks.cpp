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
    const std::string& text = use_field(*this, prompt, [](const FieldValue& v) -> const std::string& {
        return text_of(v, "prompt");
    });
    user_input_manager.get_keyboard_input(text, single_keystroke.truthy());
    return std::nullopt;
}

std::optional<FieldValue> MouseInputTask::perform(ViewManager&, UserInputManager& user_input_manager) {
    user_input_manager.get_mouse_input(
        use_field(*this, prompt, [](const FieldValue& v) -> const std::string& { return text_of(v, "prompt"); }));
    // Tiles without a path map hand over nothing; an empty path map is a map.
    if (reachable_positions.truthy() && !reachable_paths.is_none()) {
        // The manager takes both fields in one call: their kinds are checked here first, in its
        // order, so that a refusal names the field it refuses.
        use_field(*this, reachable_paths, [](const FieldValue& v) {
            if (!v.is_map())
                throw TypeError(std::string("reachable_paths must be a map from tiles to paths, got ") + v.kind_name());
        });
        use_field(*this, reachable_positions, [](const FieldValue& v) { (void)tiles_of(v, "reachable_positions"); });
        use_field(*this, reachable_paths, [&](const FieldValue& v) {
            user_input_manager.set_reachable_values(reachable_positions, v);
        });
    }
    return std::nullopt;
}

std::optional<FieldValue> PrintTerminalMessage::perform(ViewManager&, UserInputManager&) {
    print_line(message.str());
    return std::nullopt;
}

std::optional<FieldValue> AddToPersonalLog::perform(ViewManager& view_manager, UserInputManager&) {
    const std::string& text = use_field(*this, string_to_add, [](const FieldValue& v) -> const std::string& {
        return text_of(v, "string_to_add");
    });
    view_manager.update_personal_log(text, clear.truthy());
    return std::nullopt;
}

std::optional<FieldValue> HighlightMapTiles::perform(ViewManager&, UserInputManager& user_input_manager) {
    const int c = use_field(*this, color, [](const FieldValue& v) { return color_of(v, "color"); });
    use_field(*this, tiles, [&](const FieldValue& v) {
        if (persist.truthy()) {
            user_input_manager.set_reachable_values(v, FieldValue::map(), c);
        } else {
            user_input_manager.draw_grid_shape(v, c);
        }
    });
    return std::nullopt;
}

std::optional<FieldValue> DrawCursorGridShape::perform(ViewManager&, UserInputManager& user_input_manager) {
    // Everything is converted before anything changes. A repeat adds nothing to the shape or to
    // the squares, and would cost work at every cursor move.
    std::vector<Tile> offsets = without_repeats(use_field(
        *this, tile_shape_offsets, [](const FieldValue& v) { return tile_steps_of(v, "tile_shape_offsets"); }));
    const int c = use_field(*this, grid_color, [](const FieldValue& v) { return color_of(v, "grid_color"); });
    std::vector<Tile> squares = without_repeats(use_field(
        *this, valid_starting_squares, [](const FieldValue& v) { return tiles_of(v, "valid_starting_squares"); }));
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
