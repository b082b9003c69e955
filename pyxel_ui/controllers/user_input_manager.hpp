#pragma once
// The player-input state of the front end: which prompts are open, the prompt and the answer so
// far, the reachable tiles of the open prompt, and the tile shape that follows the cursor. The
// engine runs update() first in every frame.

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "pyxel_ui/controllers/tile.hpp"
#include "pyxel_ui/models/view_params.hpp"

namespace quenmoor {

class ViewManager;
class TCPClient;

class UserInputManager {
public:
    // Both are the engine's and outlive the input manager. Paints nothing, sends nothing.
    UserInputManager(ViewManager& view_manager, TCPClient& server_client);

    // The per-frame input step.
    void update();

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
    TCPClient& server_client;
    std::vector<Tile> valid_starting_squares;
    std::vector<Tile> reachable_positions;
    std::vector<PixelPos> reachable_positions_px;
    std::map<Tile, std::vector<PixelPos>> reachable_paths_px;
};

}  // namespace quenmoor
