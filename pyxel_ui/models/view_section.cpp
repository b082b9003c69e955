/*
 * The base section's paint sequence and the blank border kind: draw() and redraw() each return at
 * once when inactive, clear the rectangle, then call the kind's paint only when drawable.
 */
#include "pyxel_ui/models/view_section.hpp"

#include "platform/pyxel/pyxel.hpp"

namespace quenmoor {

ViewSection::ViewSection(PixelFont* font_, PixelPos start_pos_, PixelPos bounding_coordinate_)
    : font(font_),
      start_pos(start_pos_),
      bounding_coordinate(bounding_coordinate_),
      end_pos(bounding_coordinate_) {}

ViewSection::ViewSection(const ViewParams& params)
    : ViewSection(params.font, params.start_pos, params.bounding_coordinate) {}

void ViewSection::clear_bounds() {
    if (!active) return;
    pyxel::rect(start_pos.x, start_pos.y, end_pos.x - start_pos.x, end_pos.y - start_pos.y, 0);
}

void ViewSection::draw() {
    if (!active) return;
    clear_bounds();
    if (drawable) _draw();
}

void ViewSection::redraw() {
    if (!active) return;
    clear_bounds();
    if (drawable) _redraw();
}

// The default cheap repaint is the full draw(), which clears once more before _draw().
void ViewSection::_redraw() { draw(); }

BorderView::BorderView(PixelFont* font_, PixelPos start_pos_, PixelPos bounding_coordinate_)
    : ViewSection(font_, start_pos_, bounding_coordinate_) {}

BorderView::BorderView(const ViewParams& params) : ViewSection(params) {}

void BorderView::_draw() { clear_bounds(); }

}  // namespace quenmoor
