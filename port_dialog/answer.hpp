#pragma once
// What the port dialog program answers the entry point: the port the player chose, as one line
// on its standard output, and an exit status that says how the dialog ended.

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

namespace quenmoor::port_dialog {

// The choices, in the order shown.
inline constexpr std::array<std::string_view, 5> kPortChoices = {"5000", "5001", "5002", "5003",
                                                                 "5004"};

// Exit statuses of the dialog program. Statuses 1 and 2 are left to what the C++ run time and the
// toolkit use for their own failures, so that these are never taken for an answer.
inline constexpr int kChosen = 0;
inline constexpr int kCancelled = 3;
inline constexpr int kToolkitFailed = 4;

// The longest output that can be an answer: a port and its newline.
inline constexpr std::size_t kMaxAnswerSize = 5;

// The chosen port from the dialog program's whole output: exactly one choice and a newline.
[[nodiscard]] constexpr std::optional<std::string_view> parse_answer(std::string_view output) {
    if (!output.ends_with('\n')) return std::nullopt;
    output.remove_suffix(1);
    for (const std::string_view choice : kPortChoices)
        if (output == choice) return choice;
    return std::nullopt;
}

}  // namespace quenmoor::port_dialog
