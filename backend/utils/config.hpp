#pragma once
// Settings shared with the game server's side. The front end reads SAVE_FILE_DIR only.

#include <string_view>

namespace quenmoor {

inline constexpr bool DEBUG = false;
// Relative to the working directory; file names are appended directly.
inline constexpr std::string_view SAVE_FILE_DIR = "../saved_campaign_files/";
inline constexpr int TEXT_WIDTH = 80;
inline constexpr int PORT_START = 5000;
inline constexpr int NUM_PORTS = 5;

}  // namespace quenmoor
