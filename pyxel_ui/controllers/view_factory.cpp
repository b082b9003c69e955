/*
 * Splits a section's rectangle into up to four blank border strips and an inner content rectangle,
 * which the header's templates turn into a typed section. The top and bottom strips stop short of
 * the side strips, so no pixel belongs to two pieces.
 */
#include "pyxel_ui/controllers/view_factory.hpp"

namespace quenmoor {

std::pair<SectionKwargs, std::vector<std::shared_ptr<BorderView>>> ViewFactory::split(
    const ViewParams& view_params, const BorderWidths& borders) {
    // Four values are required because they are read by position as top, right, bottom, left.
    if (borders.size() != 4) throw AssertionError("Borders must be a list of exactly four integers");
    const int top = borders[0];
    const int right = borders[1];
    const int bottom = borders[2];
    const int left = borders[3];
    const PixelPos s = view_params.start_pos;
    const PixelPos b = view_params.bounding_coordinate;
    PixelFont* font = view_params.font;

    std::vector<std::shared_ptr<BorderView>> pieces;
    // Map example with s (0,64), b (352,416) and borders {10,10,0,10}: the top strip is
    // (10,64)-(342,74) and the content is (10,74)-(342,416).
    if (top != 0)
        pieces.push_back(std::make_shared<BorderView>(font, PixelPos{s.x + left, s.y}, PixelPos{b.x - right, s.y + top}));
    if (bottom != 0)
        pieces.push_back(std::make_shared<BorderView>(font, PixelPos{s.x + left, b.y - bottom}, PixelPos{b.x - right, b.y}));
    if (left != 0)
        pieces.push_back(std::make_shared<BorderView>(font, PixelPos{s.x, s.y}, PixelPos{s.x + left, b.y}));
    if (right != 0)
        pieces.push_back(std::make_shared<BorderView>(font, PixelPos{b.x - right, s.y}, PixelPos{b.x, b.y}));

    // The other named values are copied from the record, and only the two corners are narrowed to
    // the content rectangle.
    SectionKwargs kwargs = view_params.to_kwargs();
    kwargs.start_pos = PixelPos{s.x + left, s.y + top};
    kwargs.bounding_coordinate = PixelPos{b.x - right, b.y - bottom};
    return {std::move(kwargs), std::move(pieces)};
}

}  // namespace quenmoor
