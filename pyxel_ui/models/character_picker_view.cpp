/*
 * Paints the character picker. draw_items walks the page range from get_start_end_idx, points the
 * one shared sprite section at each item's sprite and paints it, then writes the numbered name and
 * the backstory into the carousel's kept text points. _redraw paints the sprites again from the
 * items, because sprite pixels are not among the kept points, and only then plots the kept text.
 * item_field rejects an item that is not a map with TypeError before any key is looked up.
 */
#include "pyxel_ui/models/character_picker_view.hpp"

#include <algorithm>

#include "platform/values/errors.hpp"
#include "pyxel_ui/enums.hpp"
#include "pyxel_ui/utils.hpp"

namespace quenmoor {
namespace {

const FieldValue& item_field(const FieldValue& item, const char* key) {
    if (!item.is_map()) throw TypeError(std::string("a character must be a map, got ") + item.kind_name());
    return item.as_map().at(FieldValue(key));
}

}  // namespace

// The sprite is centred on half the section's width: for x bounds 0 to 200, sprite_x is 100 minus
// half of sprite_width. sprite_width is declared before sprite_x, so it is already set when this
// runs.
SpriteView::SpriteView(PixelFont* font_, PixelPos start_pos_, PixelPos bounding_coordinate_)
    : ViewSection(font_, start_pos_, bounding_coordinate_),
      sprite_x(static_cast<double>(bounding_coordinate_.x - start_pos_.x) / 2.0 - sprite_width / 2.0) {
    drawable = true;
}

SpriteView::SpriteView(const ViewParams& params)
    : SpriteView(params.font, params.start_pos, params.bounding_coordinate) {}

void SpriteView::_draw() {
    const Sprite& sprite = sprite_manager.get_sprite(sprite_name, AnimationFrame::SOUTH);
    draw_sprite(sprite_x, sprite_y, sprite, 0, 4.0);
}

CharacterPickerView::CharacterPickerView(PixelFont* font_, PixelPos start_pos_,
                                         PixelPos bounding_coordinate_)
    : CarouselView(font_, start_pos_, bounding_coordinate_),
      sprite_view_(font_, PixelPos{0, 10}, end_pos) {
    cards_per_page = 1;
}

CharacterPickerView::CharacterPickerView(const ViewParams& params)
    : CharacterPickerView(params.font, params.start_pos, params.bounding_coordinate) {}

void CharacterPickerView::draw_sprite_section(const FieldValue& item) {
    const FieldValue& sprite_name = item_field(item, "sprite_name");
    // A sprite name that is not text is no key of the sprite table.
    if (!sprite_name.is_string()) throw KeyError(cut_for_message(sprite_name.repr()));
    sprite_view_.sprite_name = sprite_name.as_string();
    sprite_view_.draw();
}

void CharacterPickerView::draw_items() {
    const auto [start_idx, end_idx] = get_start_end_idx();
    const FieldItems all = items.items();
    const int width_of_card = card_width();
    int x = start_pos.x;
    const int y = start_pos.y + 200;
    // A negative start is raised to 0 so no position before the list is read; a page whose start
    // is at or past its end draws nothing.
    for (std::int64_t card_num = std::max<std::int64_t>(start_idx, 0); card_num < end_idx; ++card_num) {
        const FieldValue& item = all[static_cast<std::size_t>(card_num)];
        draw_sprite_section(item);
        // For card 2 named Ana the header is "2: Ana"; with end x 400 and a header 60 pixels wide,
        // header_x below is 170.
        const std::string header = std::to_string(card_num) + ": " + item_field(item, "name").str();
        const int w = font->get_text_width(header, "large");
        // Centred on half the right edge's coordinate, unrounded.
        const double header_x = end_pos.x / 2.0 - w / 2.0;
        font->draw_text_to(kept_text_pixels(), header_x, y, header, font_color, "large", width_of_card);
        if (const std::string* backstory = item_text(item_field(item, "backstory"))) {
            font->draw_text_to(kept_text_pixels(), x, y + 30, *backstory, font_color, "medium", width_of_card);
        }
        x += width_of_card + card_border;
    }
}

void CharacterPickerView::_redraw() {
    if (item_count() == 0) return;
    draw_page_indicator(start_pos.y);
    const auto [start_idx, end_idx] = get_start_end_idx();
    const FieldItems all = items.items();
    for (std::int64_t i = std::max<std::int64_t>(start_idx, 0); i < end_idx; ++i) {
        draw_sprite_section(all[static_cast<std::size_t>(i)]);
    }
    // Plotted after the sprites so that the text lands on top of them.
    PixelFont::redraw_text(text_pixels);
    draw_navigation_hints();
}

}  // namespace quenmoor
