/*
 * Shows a list of items one page at a time, cards_per_page to a page, with a "Page n/m" line at
 * the top and previous/next hints near the bottom. The paging calls repaint through draw() only
 * when the page really changes. _draw renders a page into freshly emptied text_pixels, which
 * ActionCardView::draw_items fills through kept_text_pixels. _redraw replays those stored pixels
 * instead of rendering the text again. All page arithmetic saturates and goes through
 * checked_cards_per_page.
 */
#include "pyxel_ui/models/carousel_view.hpp"

#include <algorithm>
#include <limits>
#include <string>

#include "platform/pyxel/pyxel.hpp"
#include "platform/values/errors.hpp"
#include "platform/values/py_format.hpp"

namespace quenmoor {
namespace {

constexpr std::int64_t INT64_TOP = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t INT64_BOTTOM = std::numeric_limits<std::int64_t>::min();

// Page arithmetic saturates: a page number can only grow one key press at a time, but nothing
// here may overflow.
std::int64_t sat_mul(std::int64_t a, std::int64_t b) {
    // On overflow the product is clamped to the end its sign would have: like signs give the top,
    // unlike signs the bottom.
    std::int64_t r = 0;
    if (!__builtin_mul_overflow(a, b, &r)) return r;
    return (a < 0) != (b < 0) ? INT64_BOTTOM : INT64_TOP;
}

// A sum can only overflow in the direction of b, so the sign of b picks the clamped end.
std::int64_t sat_add(std::int64_t a, std::int64_t b) {
    std::int64_t r = 0;
    if (!__builtin_add_overflow(a, b, &r)) return r;
    return b < 0 ? INT64_BOTTOM : INT64_TOP;
}

}  // namespace

CarouselView::CarouselView(PixelFont* font_, PixelPos start_pos_, PixelPos bounding_coordinate_)
    : ViewSection(font_, start_pos_, bounding_coordinate_) {}

CarouselView::CarouselView(const ViewParams& params)
    : CarouselView(params.font, params.start_pos, params.bounding_coordinate) {}

std::int64_t CarouselView::item_count() const { return static_cast<std::int64_t>(items.items().size()); }

// Every use of the page size passes through here, so a zero or negative cards_per_page raises
// ValueError before any division by it.
std::int64_t CarouselView::checked_cards_per_page() const {
    if (cards_per_page < 1) {
        throw ValueError("cards_per_page must be at least 1, got " + std::to_string(cards_per_page));
    }
    return cards_per_page;
}

// For example, page 2 at 3 per page with 7 items gives start 6 and end min(9, 7) = 7, so the last
// page holds one item.
std::pair<std::int64_t, std::int64_t> CarouselView::get_start_end_idx() const {
    const std::int64_t per_page = checked_cards_per_page();
    const std::int64_t start_idx = sat_mul(current_card_page, per_page);
    const std::int64_t end_idx = std::min(sat_add(start_idx, per_page), item_count());
    return {start_idx, end_idx};
}

// Each card gets an equal share of the width left after one border per card: width 300, 3 per page
// and border 6 give (300 - 18) floordiv 3 = 94.
int CarouselView::card_width() const {
    const std::int64_t per_page = checked_cards_per_page();
    const std::int64_t free_width = sat_add(width(), -sat_mul(per_page, card_border));
    return static_cast<int>(std::max<std::int64_t>(py_floordiv(free_width, per_page),
                                                   std::numeric_limits<int>::min()));
}

// Creates the pixel store on first use, so items can be drawn before any _draw has run.
TextPixels& CarouselView::kept_text_pixels() {
    if (!text_pixels) text_pixels.emplace();
    return *text_pixels;
}

void CarouselView::draw_page_indicator(int y_start) {
    const std::int64_t per_page = checked_cards_per_page();
    // Rounds up: 7 items at 3 per page give (7 + 2) floordiv 3 = 3 pages.
    const std::int64_t total_pages = py_floordiv(sat_add(item_count(), per_page - 1), per_page);
    const std::string text = "Page " + std::to_string(sat_add(current_card_page, 1)) + "/" +
                             std::to_string(total_pages);
    pyxel::text(start_pos.x, y_start, text, font_color);
}

void CarouselView::draw_navigation_hints() {
    const int y = end_pos.y - 20;
    if (current_card_page > 0) pyxel::text(start_pos.x, y, "<- Previous", font_color);
    // Uses the same test as go_to_next_page, so the hint shows exactly when a next page exists.
    if (sat_mul(sat_add(current_card_page, 1), checked_cards_per_page()) < item_count()) {
        pyxel::text(end_pos.x - 30, y, "-> Next", font_color);
    }
}

void CarouselView::go_to_next_page() {
    if (sat_mul(sat_add(current_card_page, 1), checked_cards_per_page()) < item_count()) {
        ++current_card_page;
        draw();
    }
}

void CarouselView::go_to_prev_page() {
    if (current_card_page > 0) {
        --current_card_page;
        draw();
    }
}

void CarouselView::_draw() {
    // Emptied first, so that _redraw never replays the pixels of an earlier page.
    text_pixels.emplace();
    draw_page_indicator(start_pos.y);
    draw_items();
    draw_navigation_hints();
}

void CarouselView::_redraw() {
    if (item_count() == 0) return;
    draw_page_indicator(start_pos.y);
    PixelFont::redraw_text(text_pixels);
    draw_navigation_hints();
}

void ActionCardView::draw_items() {
    const auto [start_idx, end_idx] = get_start_end_idx();
    const FieldItems all = items.items();
    const int width_of_card = card_width();
    int x = start_pos.x;
    const int y = start_pos.y + 10;
    // A page before the first (a negative page number) shows nothing.
    for (std::int64_t i = std::max<std::int64_t>(start_idx, 0); i < end_idx; ++i) {
        // A falsy item draws nothing but keeps its slot, because x advances either way.
        if (const std::string* text = item_text(all[static_cast<std::size_t>(i)])) {
            font->draw_text_to(kept_text_pixels(), x, y, *text, font_color, "medium", width_of_card);
        }
        x += width_of_card + card_border;
    }
}

const std::string* item_text(const FieldValue& item) {
    if (!item.truthy()) return nullptr;
    if (!item.is_string()) throw TypeError(std::string("expected string, got ") + item.kind_name());
    return &item.as_string();
}

}  // namespace quenmoor
