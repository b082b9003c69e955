#pragma once
// A list of text entries under an optional round-and-turn header, newest at the bottom. The text
// is laid out only when it changed; every other paint replays the points of the last layout.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "pyxel_ui/constants.hpp"
#include "pyxel_ui/models/font.hpp"
#include "pyxel_ui/models/view_section.hpp"

namespace quenmoor {

class LogView : public ViewSection {
public:
    LogView(PixelFont* font, PixelPos start_pos, PixelPos bounding_coordinate);
    explicit LogView(const ViewParams& params);

    // The stored entries themselves. Changing them in place does not mark the log changed:
    // whoever does so sets is_log_changed.
    [[nodiscard]] const std::vector<std::string>& log() const noexcept { return log_; }
    [[nodiscard]] std::vector<std::string>& log() noexcept { return log_; }
    // Stores new_log and marks the log changed when it differs in value from the stored one;
    // an equal list changes nothing.
    void set_log(std::vector<std::string> new_log);

    bool is_log_changed = false;
    std::int64_t round_number = 0;  // -1 marks the end of a round
    std::string acting_character_name;
    int max_log_lines = MAX_LOG_LINES;
    std::optional<TextPixels> text_pixels;  // points of the last full paint, in plotting order
    bool display_round_turn = true;

    // The header text for the current round fields.
    [[nodiscard]] std::string header_text() const;

protected:
    void _redraw() override;
    void _draw() override;

private:
    // The entries a layout chooses from: the last max_log_lines.
    [[nodiscard]] std::span<const std::string> shown_window() const;

    std::vector<std::string> log_;
};

}  // namespace quenmoor
