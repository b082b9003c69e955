#pragma once
// Builds one screen section with the blank border strips that frame it. The borders are taken
// from inside the record's rectangle: top and bottom span the content's width, left and right
// the full height, so the pieces tile the rectangle without overlapping.

#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/values/errors.hpp"
#include "pyxel_ui/models/view_params.hpp"
#include "pyxel_ui/models/view_section.hpp"

namespace quenmoor {

// Border widths in pixels, in the order [top, right, bottom, left].
using BorderWidths = std::vector<int>;

template <class View>
struct FramedView {
    std::shared_ptr<View> view;
    // Only the non-zero borders, in the order top, bottom, left, right.
    std::vector<std::shared_ptr<BorderView>> borders;
};

// Constructs a section kind from the named values of a parameter record: a map section takes
// its colour maps as well, every other kind the font and its two corners.
template <class View>
std::shared_ptr<View> make_section(const SectionKwargs& kwargs) {
    if constexpr (std::is_constructible_v<View, PixelFont*, PixelPos, PixelPos, ColorMap, ColorMap>) {
        return std::make_shared<View>(kwargs.font, kwargs.start_pos, kwargs.bounding_coordinate,
                                      kwargs.floor_color_map.value_or(ColorMap{}),
                                      kwargs.wall_color_map.value_or(ColorMap{}));
    } else {
        return std::make_shared<View>(kwargs.font, kwargs.start_pos, kwargs.bounding_coordinate);
    }
}

class ViewFactory {
public:
    // The border pieces, built first, and the content section of kind View on the rest of the
    // record's rectangle. AssertionError when borders does not hold exactly four widths.
    template <class View>
    [[nodiscard]] FramedView<View> create_view_with_border(
        const ViewParams& view_params, const BorderWidths& borders = {0, 0, 0, 0}) const {
        auto [kwargs, border_views] = split(view_params, borders);
        return {make_section<View>(kwargs), std::move(border_views)};
    }

    // The same with a constructor picked at run time (a kind found by its class name).
    template <class Base, class Make>
    [[nodiscard]] FramedView<Base> create_view_with_border_by(
        Make&& make, const ViewParams& view_params, const BorderWidths& borders = {0, 0, 0, 0}) const {
        auto [kwargs, border_views] = split(view_params, borders);
        return {make(kwargs), std::move(border_views)};
    }

private:
    // Checks the widths, builds the border pieces and gives the content's named values.
    static std::pair<SectionKwargs, std::vector<std::shared_ptr<BorderView>>> split(
        const ViewParams& view_params, const BorderWidths& borders);
};

}  // namespace quenmoor
