#include "pyxel_ui/models/log_view.hpp"

#include <algorithm>
#include <cstddef>
#include <deque>
#include <utility>

namespace quenmoor {

namespace {
constexpr int TEXT_GAP = 4;  // space below every text, the last one included
}

LogView::LogView(PixelFont* font_, PixelPos start_pos_, PixelPos bounding_coordinate_)
    : ViewSection(font_, start_pos_, bounding_coordinate_) {}

LogView::LogView(const ViewParams& params) : ViewSection(params) {}

void LogView::set_log(std::vector<std::string> new_log) {
    if (new_log == log_) return;
    log_ = std::move(new_log);
    is_log_changed = true;
}

std::string LogView::header_text() const {
    if (round_number == -1) return "End of Round";
    return "Round " + std::to_string(round_number) + ", " + acting_character_name + "'s turn";
}

std::span<const std::string> LogView::shown_window() const {
    const std::size_t count = max_log_lines > 0 ? static_cast<std::size_t>(max_log_lines) : 0;
    const std::size_t first = log_.size() > count ? log_.size() - count : 0;
    return std::span<const std::string>(log_).subspan(first);
}

void LogView::_draw() {
    if (!is_log_changed) {
        // Unchanged since the last layout: show the same text again.
        _redraw();
        return;
    }
    const int width = end_pos.x - start_pos.x;
    // The space a text takes with its gap, when that is at most `available`; wrapping stops
    // once a text is known not to fit.
    auto entry_height = [&](const std::string& text, std::string_view size,
                            int available) -> std::optional<int> {
        const std::optional<int> h = font->get_text_height_within(text, size, width, available - TEXT_GAP);
        if (!h) return std::nullopt;
        return *h + TEXT_GAP;
    };
    text_pixels.emplace();
    // Paints a text and gives the y where the next one starts.
    auto draw_line = [&](const std::string& text, int y_pos, std::string_view size, int h) {
        font->draw_text_to(*text_pixels, start_pos.x, y_pos, text, font_color, size, width);
        return y_pos + h;
    };

    int current_y = start_pos.y;
    int available_height = end_pos.y - start_pos.y;
    if (display_round_turn) {
        const std::string header = header_text();
        if (const std::optional<int> h = entry_height(header, "large", available_height)) {
            current_y = draw_line(header, current_y, "large", *h);
            available_height -= *h;
        }
    }

    // Newest first, while each still fits; the first misfit ends the choice.
    const std::span<const std::string> window = shown_window();
    std::deque<std::pair<const std::string*, int>> chosen;
    for (auto it = window.rbegin(); it != window.rend(); ++it) {
        const std::optional<int> h = entry_height(*it, "medium", available_height);
        if (!h) break;
        chosen.emplace_front(&*it, *h);
        available_height -= *h;
    }
    for (const auto& [entry, h] : chosen) current_y = draw_line(*entry, current_y, "medium", h);

    is_log_changed = false;
}

void LogView::_redraw() {
    if (log_.empty() && round_number <= 0) return;
    PixelFont::redraw_text(text_pixels);
}

}  // namespace quenmoor
