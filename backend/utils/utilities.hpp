#pragma once
// Small game utilities shared with the game server's side. The front end calls
// get_campaign_filenames; the rest completes the module.

#include <array>
#include <cstdint>
#include <exception>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quenmoor {

// A function that changes a number, and the text that labels the change.
using Modifier = std::pair<std::function<std::int64_t(std::int64_t)>, std::string>;

// (multiplier * y, multiplier_text).
[[nodiscard]] Modifier make_multiply_modifier(std::int64_t multiplier, std::string multiplier_text);
// (modifier_num + y, the number with an explicit sign: "+0", "+2", "-3").
[[nodiscard]] Modifier make_additive_modifier(std::int64_t modifier_num);

enum class GameState : int { START = 1, RUNNING = 2, WIN = 3, GAME_OVER = 4, EXHAUSTED = 5 };

// Names of the entries of SAVE_FILE_DIR (files and folders alike) that end in ".json" and
// contain "campaign_", case-sensitively, in directory-listing order. Empty when the folder is
// missing or unreadable.
[[nodiscard]] std::vector<std::string> get_campaign_filenames();
// The same for any folder; the one above lists SAVE_FILE_DIR.
[[nodiscard]] std::vector<std::string> get_campaign_filenames(const std::string& folder);

// Every non-empty line of the stripped text as "<color:N>line</color>", joined with "\n".
[[nodiscard]] std::string wrap_color_tags(std::string_view text, std::int64_t color);

class DieAndEndTurn : public std::exception {};

// Neighbour offsets (dx, dy): the four orthogonal ones, then the four diagonal ones.
inline constexpr std::array<std::pair<int, int>, 8> directions = {{
    {1, 0}, {0, 1}, {-1, 0}, {0, -1}, {-1, 1}, {1, 1}, {1, -1}, {-1, -1},
}};

// Kind of game-log text -> palette colour, in insertion order.
inline constexpr std::array<std::pair<std::string_view, int>, 8> color_map = {{
    {"damage", 9},
    {"heal", 11},
    {"modifier_deck", 12},
    {"attack", 9},
    {"action_card", 13},
    {"health", 14},
    {"shield", 4},
    {"killed", 8},
}};

}  // namespace quenmoor
