/*
 * Draws the turn-order bar. _draw splits sprite_names into at most two rows by how many items fit
 * the section's width and centres each row. draw_entry then paints each entry's half-scale sprite,
 * its "health/max" text and a team-coloured line whose length comes from health_line_length. An
 * entry whose parallel lists run short stops drawing partway.
 */
#include "pyxel_ui/models/initiative_bar_view.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include "platform/pyxel/pyxel.hpp"
#include "platform/values/py_format.hpp"
#include "pyxel_ui/enums.hpp"
#include "pyxel_ui/utils.hpp"

namespace quenmoor {
namespace {

// Line ends beyond this stand for any longer line; the engine clips either way.
constexpr std::int64_t LINE_LIMIT = 1'000'000'000;

}  // namespace

InitiativeBarView::InitiativeBarView(PixelFont* font_, PixelPos start_pos_, PixelPos bounding_coordinate_)
    : ViewSection(font_, start_pos_, bounding_coordinate_) {}

InitiativeBarView::InitiativeBarView(const ViewParams& params)
    : InitiativeBarView(params.font, params.start_pos, params.bounding_coordinate) {}

std::optional<std::int64_t> InitiativeBarView::health_line_length(std::int64_t health,
                                                                  std::int64_t max_health) const {
    // Returning here skips the division by zero below.
    if (max_health == 0) return std::nullopt;
    // Half the sprite width, rounded up: 32 gives 32 - 16 = 16, and 33 gives 33 - 16 = 17.
    const std::int64_t line_length = sprite_width - py_floordiv(std::int64_t{2} * sprite_width, 4);
    // The product is exact before the true division; past the int64 range the double product
    // is as close as the quotient can be told apart anyway.
    std::int64_t product = 0;
    const double numerator = __builtin_mul_overflow(line_length, health, &product)
                                 ? static_cast<double>(line_length) * static_cast<double>(health)
                                 : static_cast<double>(product);
    // With a line length of 16, health 20 of 30 gives 320 / 30 = 10.67, which rounds to 11.
    const double length = round_half_even(numerator / static_cast<double>(max_health));
    // Health far above its maximum gives huge lengths, and converting a double outside the int64
    // range is undefined, so it is clamped first.
    return static_cast<std::int64_t>(
        std::clamp(length, -static_cast<double>(LINE_LIMIT), static_cast<double>(LINE_LIMIT)));
}

void InitiativeBarView::_draw() {
    const std::size_t count = sprite_names.size();
    const std::int64_t item_width = sprite_width + horiz_gap;
    const std::int64_t usable_width = width() - py_floordiv(std::int64_t{sprite_width}, 2);
    // At least one item per row, even in a section narrower than one item. With width 256,
    // sprite_width 32 and a gap of 12: (256 - 16) / 44 floors to 5.
    const std::int64_t items_per_row = std::max<std::int64_t>(1, py_floordiv(usable_width, item_width));
    const auto first_row = std::min<std::size_t>(count, static_cast<std::size_t>(items_per_row));
    // The second row takes every remaining name, even more than fit the width.
    const std::size_t rows[2][2] = {{0, first_row}, {first_row, count}};  // [begin, end) of each row

    for (int row = 0; row < 2; ++row) {
        const auto [begin, end] = rows[row];
        // With no more names than fit a row, the second row is skipped; with no names, both are.
        if (begin == end) continue;
        const auto row_width = static_cast<double>(item_width) * static_cast<double>(end - begin);
        const double screen_center_x = static_cast<double>(py_floordiv(std::int64_t{width()}, 2));
        // Centred on half the section's width as a screen x, not on the section's own centre.
        const double start_x = screen_center_x - std::floor(row_width / 2);
        for (std::size_t index = begin; index < end; ++index) {
            // Five items of 44 in a 256-wide section start at 128 - 110 = 18 and then step by 44.
            const double x_pos = start_x + static_cast<double>(index - begin) * static_cast<double>(item_width);
            const double y_pos = start_pos.y + row * vertical_gap;
            draw_entry(index, x_pos, y_pos);
        }
    }
}

void InitiativeBarView::draw_entry(std::size_t index, double x_pos, double y_pos) {
    draw_sprite(x_pos, y_pos, sprite_manager.get_sprite(sprite_names[index], AnimationFrame::SOUTH), 0, 0.5);
    if (index >= healths.size() || index >= max_healths.size()) return;  // the sprite alone
    const std::int64_t health = healths[index];
    const std::int64_t max_health = max_healths[index];
    pyxel::text(x_pos + font_offset, y_pos, std::to_string(health) + "/" + std::to_string(max_health),
                font_color);
    if (index >= teams.size()) return;  // no side, no line colour
    const std::optional<std::int64_t> length = health_line_length(health, max_health);
    if (!length) return;
    const double quarter = static_cast<double>(py_floordiv(std::int64_t{sprite_width}, 4));
    const double line_y = y_pos + BITS - quarter;
    // true (monster team) draws in colour 8, the player team in 11.
    const int line_color = teams[index] ? 8 : 11;
    const double line_x = x_pos + quarter;
    // A negative health gives a negative length, so the line runs left of line_x.
    pyxel::line(line_x, line_y, line_x + static_cast<double>(*length), line_y, line_color);
}

}  // namespace quenmoor
