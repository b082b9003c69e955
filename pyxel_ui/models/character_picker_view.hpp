#pragma once
// The character picker: one character per page, its sprite four times enlarged, a numbered
// header with its name in the large size and its backstory in the medium size below; and the
// small section that shows that one sprite.
//
// Data choice: the picker's items are the carousel's FieldValue list of maps with the keys
// "name", "sprite_name" and "backstory"; each is read where it is drawn (KeyError for a missing
// key or an unknown sprite name, TypeError for a backstory that is not text).

#include <string>

#include "pyxel_ui/constants.hpp"
#include "pyxel_ui/models/carousel_view.hpp"
#include "pyxel_ui/models/view_section.hpp"
#include "pyxel_ui/views/sprite.hpp"

namespace quenmoor {

// Drawable from the start. The sprite's left edge is half the section's width minus 16, not
// offset by the section's left edge; its top is always y 100.
class SpriteView : public ViewSection {
public:
    SpriteView(PixelFont* font, PixelPos start_pos, PixelPos bounding_coordinate);
    explicit SpriteView(const ViewParams& params);

    std::string sprite_name = "wizard";
    SpriteManager sprite_manager;
    int sprite_width = BITS;
    double sprite_x;  // set once from the bounds
    int sprite_y = 100;

protected:
    // The sprite at (sprite_x, sprite_y), scale 4, colour 0 transparent.
    void _draw() override;
};

class CharacterPickerView : public CarouselView {
public:
    CharacterPickerView(PixelFont* font, PixelPos start_pos, PixelPos bounding_coordinate);
    explicit CharacterPickerView(const ViewParams& params);

protected:
    // Per item of the page: its sprite section, then "<n>: <name>" in "large" centred on
    // end x / 2 at start y + 200, then the backstory at (start x, start y + 230).
    void draw_items() override;
    // Nothing without items; otherwise indicator, the sprites afresh, the kept text, hints.
    void _redraw() override;

private:
    // Clears the band from (0, 10) to this picker's end corner and paints the item's sprite.
    void draw_sprite_section(const FieldValue& item);

    // The sprite section of every item. Its bounds never change, so one section serves every
    // paint; a new one would draw the same pixels.
    SpriteView sprite_view_;
};

}  // namespace quenmoor
