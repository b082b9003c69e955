#pragma once
// Asks the player for a port by running the port dialog program, which is the only part of the
// program that loads the window toolkit.

#include <filesystem>
#include <optional>
#include <string>

namespace quenmoor::port_dialog {

// The dialog program's file name; it lies beside the entry point's executable.
inline constexpr const char* kProgramName = "quenmoor_port_dialog";

// Runs the program at `program` (that path only: no shell, no search) with `name` as its argv[0],
// waits for the player, and returns the chosen port text, or nothing when the player cancelled.
// Throws std::runtime_error when the dialog cannot be shown or gives no valid answer.
[[nodiscard]] std::optional<std::string> ask_port(const std::filesystem::path& program,
                                                  const char* name);

}  // namespace quenmoor::port_dialog
