/*
 * Turns server values into tiles and runs the front end's player-input step once per frame. update
 * quits on Escape, calls move_cursor when the mouse has moved, pages the carousel on the arrow
 * keys, and then runs the open prompt: the mouse step first, then the keyboard step. move_cursor
 * sets mouse_tile_pos and mouse_px_pos, and mouse_prompt_step reads both, so the cursor has to be
 * handled before the prompt steps in the same frame. set_reachable_values caches the reachable
 * tiles, their pixel corners and their path corners, and both prompt steps paint from that cache.
 * return_input_to_server closes every prompt, drops the cache and posts the text gathered in
 * input.
 */
#include "pyxel_ui/controllers/user_input_manager.hpp"

#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <utility>

#include "platform/pyxel/pyxel.hpp"
#include "platform/values/errors.hpp"
#include "platform/values/py_format.hpp"
#include "pyxel_ui/constants.hpp"
#include "pyxel_ui/controllers/view_manager.hpp"
#include "pyxel_ui/utils.hpp"

namespace quenmoor {
namespace {

// The letter and digit scans turn a code into its character by its distance from the first.
static_assert(pyxel::KEY_Z - pyxel::KEY_A == 25 && pyxel::KEY_9 - pyxel::KEY_0 == 9);

// Palette index for the path steps of a hovered reachable tile, or for the hovered tile itself
// when it has no path.
constexpr int kPathColor = 7;

// The top-left pixel of a tile of the map section, the wall thickness included.
PixelPos tile_corner(const MapView& map, const Tile& tile) {
    const auto [x, y] = map.convert_grid_to_pixel_pos(tile.x, tile.y);
    return {screen_coord(x), screen_coord(y)};
}

// Both numeric kinds can stand as a coordinate, and as_double reads either one.
bool is_number(const FieldValue& v) { return v.is_int() || v.is_float(); }

bool contains(const std::vector<Tile>& tiles, const Tile& tile) {
    return std::find(tiles.begin(), tiles.end(), tile) != tiles.end();
}

// Shared by the parsers, so every message names the argument being parsed and the kind that
// actually arrived.
[[noreturn]] void not_a_list(std::string_view what, const FieldValue& value) {
    throw TypeError(std::string(what) + " must be a list of tiles, got " + value.kind_name());
}

}  // namespace

std::optional<Tile> tile_of(const FieldValue& value) {
    // Only a tuple qualifies, so a list of two numbers yields no tile here.
    if (!value.is_tuple()) return std::nullopt;
    const FieldItems xy = value.as_tuple();
    // Length and element kinds are checked before indexing: (3, 2.5) becomes Tile{3.0, 2.5}, while
    // (3, "a") and (1, 2, 3) yield none.
    if (xy.size() != 2 || !is_number(xy[0]) || !is_number(xy[1])) return std::nullopt;
    const Tile tile{xy[0].as_double(), xy[1].as_double()};
    if (std::isnan(tile.x) || std::isnan(tile.y)) return std::nullopt;  // equal to nothing
    return tile;
}

std::vector<Tile> tiles_of(const FieldValue& list, std::string_view what) {
    // A value that is not a sequence is an error, whereas bad entries inside one are quietly
    // dropped.
    if (!list.is_sequence()) not_a_list(what, list);
    std::vector<Tile> tiles;
    // Reserves for the largest possible result, in which every entry is a tile.
    tiles.reserve(list.items().size());
    for (const FieldValue& entry : list.items()) {
        if (const auto tile = tile_of(entry)) tiles.push_back(*tile);
    }
    return tiles;
}

std::vector<Tile> without_repeats(std::vector<Tile> tiles) {
    // The set orders tiles through the defaulted <=> on doubles, so 3 and 3.0 are one key. NaN
    // tiles are kept out of the set because they compare neither less nor greater, and the set
    // would then treat them as equal to anything.
    std::set<Tile> seen;
    std::erase_if(tiles, [&](const Tile& tile) {
        if (std::isnan(tile.x) || std::isnan(tile.y)) return false;  // equal to nothing: never a repeat
        // insert reports false for a key it already holds, so erase_if removes every later copy
        // and keeps the first: [(1,2), (3,4), (1.0,2.0)] becomes [(1,2), (3,4)].
        return !seen.insert(tile).second;
    });
    return tiles;
}

std::vector<Tile> tile_steps_of(const FieldValue& list, std::string_view what) {
    // Stricter than tiles_of: every entry must unpack, or the whole call throws.
    if (!list.is_sequence()) not_a_list(what, list);
    std::vector<Tile> steps;
    steps.reserve(list.items().size());
    for (const FieldValue& entry : list.items()) {
        // Unpacked, not compared: a list serves as well as a tuple.
        if (!entry.is_sequence())
            throw TypeError(std::string(what) + " must hold (x, y) pairs, got " + entry.kind_name());
        const FieldItems xy = entry.items();
        // The length is checked before xy[0] and xy[1] are read.
        if (xy.size() != 2)
            throw ValueError(std::string(what) + " must hold (x, y) pairs, got " + std::to_string(xy.size()) +
                             " values");
        for (const FieldValue& n : xy) {
            if (!is_number(n))
                throw TypeError(std::string(what) + " must hold numbers, got " + n.kind_name());
        }
        // No NaN test is made here, so a NaN step passes through to the caller.
        steps.push_back({xy[0].as_double(), xy[1].as_double()});
    }
    return steps;
}

UserInputManager::UserInputManager(ViewManager& view_manager_, AnswerPoster& answer_poster_)
    : view_manager(view_manager_), answer_poster(answer_poster_) {}

// ---- prompts ----

void UserInputManager::print_personal_log(const std::string& user_input) {
    // Prompt and answer go as one string, and both prompt steps call this every frame, so the log
    // follows each keystroke.
    view_manager.update_personal_log(prompt + '\n' + user_input);
}

void UserInputManager::get_keyboard_input(std::string prompt_text, bool single) {
    // Cleared here because return_input_to_server leaves the last answer in input.
    input.clear();
    // Read by the keyboard step; return_input_to_server sets it back to false.
    single_keystroke = single;
    accept_keyboard_input = true;
    prompt = std::move(prompt_text);
}

void UserInputManager::get_mouse_input(std::string prompt_text) {
    // accept_keyboard_input is left unchanged; if both prompts are open, update runs the mouse
    // step first.
    input.clear();
    accept_mouse_input = true;
    prompt = std::move(prompt_text);
}

void UserInputManager::return_input_to_server() {
    // All prompt state is dropped before the post, so the flags are already false if the poster
    // throws.
    view_manager.reset_personal_log();
    accept_mouse_input = false;
    accept_keyboard_input = false;
    single_keystroke = false;
    // Emptied so that draw_reachable_tiles paints nothing, and the keyboard step skips the
    // highlights, until set_reachable_values runs again.
    reachable_positions = {};
    reachable_positions_px = {};
    reachable_paths_px = {};
    // The answer is sent as a text value, for example "3.0, 2.0" after a map click.
    answer_poster.post_user_input(FieldValue(input));
}

// ---- marks ----

void UserInputManager::mark_floor_tiles(std::vector<Tile>& tiles, int color) {
    // Dereferenced without a test. draw_grid_shape checks for the map first, and move_cursor only
    // gets here with a cursor tile, which needs a map.
    const MapView& map = *view_manager.map_view;
    // tiles is taken by reference, so the caller's vector also loses its non-floor tiles.
    std::erase_if(tiles, [&](const Tile& tile) { return !map.is_floor_cell(tile.x, tile.y); });
    // Every mark is the same rectangle in the same colour: a tile marked again would change nothing.
    tiles = without_repeats(std::move(tiles));
    for (const Tile& tile : tiles) {
        // tile_corner includes the wall thickness, so each mark covers exactly one cell.
        const PixelPos corner = tile_corner(map, tile);
        view_manager.draw_grid(corner.x, corner.y, MAP_TILE_WIDTH_PX, MAP_TILE_HEIGHT_PX, color);
    }
}

void UserInputManager::draw_grid_shape(const FieldValue& tiles, int color) {
    // The kind is checked before the empty and no-map shortcuts, so a wrong kind throws even
    // before the first game screen.
    if (!tiles.is_sequence()) not_a_list("tiles", tiles);
    if (tiles.items().empty() || !view_manager.map_view) return;  // no game screen yet: no floor
    std::vector<Tile> marks = tiles_of(tiles, "tiles");
    mark_floor_tiles(marks, color);
}

void UserInputManager::set_reachable_values(const FieldValue& positions, const FieldValue& paths,
                                            std::optional<int> color) {
    // The three cached members are assigned only at the end, so a throw from any check or parser
    // leaves the previous reachable state in place.
    if (!paths.is_map())
        throw TypeError(std::string("reachable_paths must be a map from tiles to paths, got ") + paths.kind_name());
    std::vector<Tile> candidates = tiles_of(positions, "reachable_positions");
    // value_or(0) folds a missing colour and an explicit 0 into the default: color 3 gives 3,
    // while 0 or none gives default_highlight_color.
    highlight_color = color.value_or(0) != 0 ? *color : default_highlight_color;

    // Each tile is kept once: all are painted in one colour every frame, so a repeat would only
    // cost a repaint.
    std::vector<Tile> floor_tiles;
    std::vector<PixelPos> corners;
    std::map<Tile, std::vector<PixelPos>> path_corners;
    // With no map, every candidate and every path is dropped, and the three members end up empty.
    if (const MapView* map = view_manager.map_view.get()) {
        std::erase_if(candidates, [&](const Tile& tile) { return !map->is_floor_cell(tile.x, tile.y); });
        floor_tiles = without_repeats(std::move(candidates));
        for (const Tile& tile : floor_tiles) corners.push_back(tile_corner(*map, tile));
        for (const auto& [key, path] : paths.as_map()) {
            std::vector<PixelPos> steps;
            // Each path is parsed strictly and deduplicated, but its steps are not filtered to
            // floor cells.
            for (const Tile& step : without_repeats(tile_steps_of(path, "reachable_paths")))
                steps.push_back(tile_corner(*map, step));
            // A key that equals no tile can never be hovered.
            if (const auto tile = tile_of(key)) path_corners[*tile] = std::move(steps);
        }
    }
    reachable_positions = std::move(floor_tiles);
    reachable_positions_px = std::move(corners);
    reachable_paths_px = std::move(path_corners);
}

void UserInputManager::draw_reachable_tiles() {
    // Paints from the cached pixel corners, so no tile-to-pixel conversion happens per frame.
    for (const PixelPos& px : reachable_positions_px)
        view_manager.draw_grid(px.x, px.y, MAP_TILE_WIDTH_PX, MAP_TILE_HEIGHT_PX, highlight_color);
}

// ---- the per-frame step ----

void UserInputManager::update() {
    // Checked first, so Escape quits whatever prompt is open.
    if (pyxel::btnp(pyxel::KEY_ESCAPE)) pyxel::quit();

    const PixelPos mouse{pyxel::mouse_x(), pyxel::mouse_y()};
    // The repaint and cursor marks run only on movement; last_mouse_pos starts at (-1, -1), so the
    // first real position counts as a move.
    if (mouse != last_mouse_pos) move_cursor(mouse);

    // Paging runs every frame, whether or not a prompt is open.
    if (pyxel::btnp(pyxel::KEY_RIGHT)) view_manager.scroll_carousel_right();
    if (pyxel::btnp(pyxel::KEY_LEFT)) view_manager.scroll_carousel_left();

    // A posted mouse answer returns before the keyboard step, so a click and a key in the same
    // frame cannot both post.
    if (accept_mouse_input && mouse_prompt_step()) return;
    if (accept_keyboard_input) keyboard_prompt_step();
}

void UserInputManager::move_cursor(PixelPos mouse) {
    // Repainting what lay under the previous position removes its marks.
    for (const auto& section : view_manager.get_views_for_coordinate_px(last_mouse_pos.x, last_mouse_pos.y))
        section->redraw();

    const int grid_left_px = round_down_to_nearest_multiple(mouse.x, MAP_TILE_WIDTH_PX, view_manager.map_view_border);
    const int grid_top_px = round_down_to_nearest_multiple(mouse.y, MAP_TILE_HEIGHT_PX, view_manager.map_view_border);
    // This snapped corner is both where the cursor outline is drawn and the point probed for a map
    // tile.
    mouse_px_pos = PixelPos{grid_left_px, grid_top_px};
    mouse_tile_pos = view_manager.get_valid_map_coords_for_cursor_pos(grid_left_px, grid_top_px);
    if (mouse_tile_pos) {
        // Outline of the hovered floor tile in draw_grid's default colour.
        view_manager.draw_grid(grid_left_px, grid_top_px, MAP_TILE_WIDTH_PX, MAP_TILE_HEIGHT_PX);
        const Tile tile = *mouse_tile_pos;
        // Shape offsets apply only at a valid starting tile: offsets (0,0) and (1,0) at tile (3,2)
        // mark (3,2) and (4,2), each only if it is a floor cell.
        if (draw_shape_with_cursor && contains(valid_starting_squares, tile)) {
            std::vector<Tile> shape;
            for (const Tile& offset : cursor_shape_offsets) shape.push_back({tile.x + offset.x, tile.y + offset.y});
            mark_floor_tiles(shape, highlight_color);
        }
    }
    // Recorded last, so the next move repaints the sections under this position.
    last_mouse_pos = mouse;
}

bool UserInputManager::mouse_prompt_step() {
    // Runs every frame while the prompt is open, putting back the log and highlights that section
    // redraws may have covered.
    print_personal_log(input);
    draw_reachable_tiles();

    // contains compares by value, so a hovered Tile{3.0, 2.0} matches a reachable tile the server
    // sent as (3, 2).
    if (mouse_tile_pos && contains(reachable_positions, *mouse_tile_pos)) {
        const auto path = reachable_paths_px.find(*mouse_tile_pos);
        if (path != reachable_paths_px.end()) {
            for (const PixelPos& px : path->second)
                view_manager.draw_grid(px.x, px.y, MAP_TILE_WIDTH_PX, MAP_TILE_HEIGHT_PX, kPathColor);
        } else if (mouse_px_pos) {
            view_manager.draw_grid(mouse_px_pos->x, mouse_px_pos->y, MAP_TILE_WIDTH_PX, MAP_TILE_HEIGHT_PX,
                                   kPathColor);
        }
    }

    // A click off the floor leaves mouse_tile_pos empty, so it is ignored and the prompt stays
    // open.
    if (pyxel::btnp(pyxel::MOUSE_BUTTON_LEFT) && mouse_tile_pos) {
        // Row first, then column, each as the server's language writes a float: "3.0, 2.0".
        input = python_float_repr(mouse_tile_pos->y);
        input += ", ";
        input += python_float_repr(mouse_tile_pos->x);
        return_input_to_server();
        return true;
    }
    return false;
}

void UserInputManager::keyboard_prompt_step() {
    // The mouse and keyboard prompts share the highlights; the paint is skipped when none are set.
    if (!reachable_positions.empty()) draw_reachable_tiles();

    // Return posts whatever text is there, even an empty answer, before any other key of this
    // frame is read.
    if (pyxel::btnp(pyxel::KEY_RETURN)) {
        return_input_to_server();
        return;
    }
    // Backspace and Space exclude each other within one frame, and Backspace wins.
    if (pyxel::btnp(pyxel::KEY_BACKSPACE)) {
        if (!input.empty()) input.pop_back();
    } else if (pyxel::btnp(pyxel::KEY_SPACE)) {
        input += ' ';
    }
    // A single-keystroke answer does not end the scan: later keys of this frame are appended
    // to the sent text and shown, not sent.
    for (int key = pyxel::KEY_A; key <= pyxel::KEY_Z; ++key) {
        if (!pyxel::btnp(key)) continue;
        // Letters always come out lowercase: key - KEY_A = 2 gives 'c'.
        input += static_cast<char>('a' + (key - pyxel::KEY_A));
        // return_input_to_server sets single_keystroke to false, so only the first key found in
        // this frame posts.
        if (single_keystroke) return_input_to_server();
    }
    for (int key = pyxel::KEY_0; key <= pyxel::KEY_9; ++key) {
        if (!pyxel::btnp(key)) continue;
        input += static_cast<char>('0' + (key - pyxel::KEY_0));
        if (single_keystroke) return_input_to_server();
    }
    // Shows the edited answer; a Return press never reaches this line.
    print_personal_log(input);
}

}  // namespace quenmoor
