#pragma once
// The player-input state of the front end: which prompts are open, the prompt and the answer so
// far, the reachable tiles of the open prompt, and the tile shape that follows the cursor. The
// engine runs update() first in every frame; tasks open prompts and set the highlights.
//
// Tiles from the server arrive as FieldValues and are compared with map tiles by value, as the
// server's language compares them: only a tuple of two numbers can equal a tile, so a list, a
// tuple of another length or a NaN coordinate matches nothing and is skipped, never an error.

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/values/field_value.hpp"
#include "pyxel_ui/controllers/answer_poster.hpp"
#include "pyxel_ui/controllers/tile.hpp"
#include "pyxel_ui/models/view_params.hpp"

namespace quenmoor {

class ViewManager;

class UserInputManager {
public:
    // Both outlive the input manager; the engine's poster posts on its server connection.
    // Paints nothing, sends nothing.
    UserInputManager(ViewManager& view_manager, AnswerPoster& answer_poster);

    // The per-frame input step: Escape, the cursor mark, carousel paging, then the open prompts.
    void update();

    // The personal log shows the prompt, a line break and `user_input`, replacing what it held.
    void print_personal_log(const std::string& user_input);
    // Opens a keyboard prompt with an empty answer; paints nothing until the next update().
    void get_keyboard_input(std::string prompt_text, bool single = false);
    // Blanks the personal log, closes both prompts, drops the reachable tiles, then posts `input`
    // (which keeps its text). A failed post passes out with the prompt already closed.
    void return_input_to_server();
    // Opens a map-click prompt with an empty answer; the keyboard prompt is left as it is.
    void get_mouse_input(std::string prompt_text);
    // Marks once each distinct tile that is a floor cell of the map; the others, and every tile
    // before the first game screen, are skipped. `tiles` from a task must be a list, tuple or
    // deque.
    void draw_grid_shape(const FieldValue& tiles, int color);
    // Takes over the floor tiles of `positions` as the reachable tiles, each once, their pixel
    // corners and the pixel corners of every path, each step once; the colour is `color` unless
    // it is missing or 0. Before the first game screen there is no floor: nothing is kept.
    // TypeError for a `positions` that is no list, tuple or deque, or `paths` that is no map;
    // TypeError or ValueError for a path that is not a list of (x, y) number pairs.
    void set_reachable_values(const FieldValue& positions, const FieldValue& paths,
                              std::optional<int> color = std::nullopt);

    ViewManager& view_manager;
    bool accept_keyboard_input = false;
    bool single_keystroke = false;
    bool accept_mouse_input = false;
    std::vector<Tile> cursor_shape_offsets;
    const int default_highlight_color = 5;
    bool draw_shape_with_cursor = false;
    int highlight_color = default_highlight_color;
    std::string input;
    PixelPos last_mouse_pos{-1, -1};
    std::optional<Tile> mouse_tile_pos;
    std::optional<PixelPos> mouse_px_pos;
    std::string prompt;
    AnswerPoster& answer_poster;
    std::vector<Tile> valid_starting_squares;
    std::vector<Tile> reachable_positions;
    std::vector<PixelPos> reachable_positions_px;
    std::map<Tile, std::vector<PixelPos>> reachable_paths_px;

private:
    void move_cursor(PixelPos mouse);
    // Marks the distinct floor tiles of `tiles`, leaving those in it; needs a map.
    void mark_floor_tiles(std::vector<Tile>& tiles, int color);
    void draw_reachable_tiles();
    // Returns whether an answer was posted, which ends the step.
    bool mouse_prompt_step();
    void keyboard_prompt_step();
};

// ---- server values as tiles ----

// The tile a value equals: a tuple of two integers or floats, neither NaN; otherwise none.
[[nodiscard]] std::optional<Tile> tile_of(const FieldValue& value);
// The tiles of a list, tuple or deque that can equal a tile, in order; the other entries match
// no tile and are left out. TypeError naming `what` for a value of another kind.
[[nodiscard]] std::vector<Tile> tiles_of(const FieldValue& list, std::string_view what);
// The tiles in order, each repeat after the first left out: 3 and 3.0 are one tile, and a tile
// with a NaN coordinate equals none.
[[nodiscard]] std::vector<Tile> without_repeats(std::vector<Tile> tiles);
// Offsets or path steps: each entry a list, tuple or deque of two integers or floats (unpacked,
// not compared, so a list serves as well as a tuple).
// TypeError or ValueError naming `what` for anything else.
[[nodiscard]] std::vector<Tile> tile_steps_of(const FieldValue& list, std::string_view what);

}  // namespace quenmoor
