#pragma once
// Carousels show a list of items a page at a time: a page indicator at the top-left corner, the
// items of the current page (drawn by the kind), and the hints "<- Previous" and "-> Next" along
// the bottom edge. The text points of the last full paint are kept, so a repaint only plots
// them again.
//
// Data choice: items is the FieldValue list as the server's task delivered it (strings for
// action cards, maps for the character picker); each item is converted where it is drawn, so a
// wrong kind fails the paint as it would in the server's language.

#include <cstdint>
#include <optional>
#include <utility>

#include "platform/values/field_value.hpp"
#include "pyxel_ui/models/font.hpp"
#include "pyxel_ui/models/view_section.hpp"

namespace quenmoor {

class CarouselView : public ViewSection {
public:
    CarouselView(PixelFont* font, PixelPos start_pos, PixelPos bounding_coordinate);
    explicit CarouselView(const ViewParams& params);

    // List positions [first, second) of the current page; empty past the last page.
    [[nodiscard]] std::pair<std::int64_t, std::int64_t> get_start_end_idx() const;
    // "Page n/total" in the engine's font at (start x, y_start).
    void draw_page_indicator(int y_start);
    // "<- Previous" unless on the first page, "-> Next" while items follow, at end y - 20.
    void draw_navigation_hints();
    // Move one page when there is one and paint fully; otherwise nothing.
    void go_to_next_page();
    void go_to_prev_page();

    FieldValue items = FieldValue::list();
    std::int64_t current_card_page = 0;  // never reset or clamped by the section
    std::int64_t cards_per_page = 3;     // at least 1; ValueError at paint time otherwise
    std::optional<TextPixels> text_pixels;  // points of the last full paint, in drawing order

protected:
    // Full paint: indicator, draw_items(), hints.
    void _draw() override;
    // Repaint: nothing without items; otherwise indicator, the kept points, hints.
    void _redraw() override;
    // Paints the items of the current page and appends every point drawn to text_pixels.
    virtual void draw_items() = 0;

    [[nodiscard]] std::int64_t item_count() const;  // TypeError when items is no list
    [[nodiscard]] std::int64_t checked_cards_per_page() const;
    // Width of one card: (width - cards * 4) // cards.
    [[nodiscard]] int card_width() const;
    // The list draw_items appends its points to.
    TextPixels& kept_text_pixels();

    static constexpr int card_border = 4;
};

// Items are texts drawn side by side in the medium size, each wrapped to the card width.
class ActionCardView : public CarouselView {
public:
    using CarouselView::CarouselView;

protected:
    void draw_items() override;
};

// The text of an item the font draws: none for an item that is false in the server's language
// (nothing drawn); TypeError for any other value that is not a string.
[[nodiscard]] const std::string* item_text(const FieldValue& item);

}  // namespace quenmoor
