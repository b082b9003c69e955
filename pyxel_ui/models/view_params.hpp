#pragma once
// What a screen section is built from: the shared font and the two corners of its area, and for
// the map section its floor and wall colour maps.

#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace quenmoor {

class PixelFont;

// A screen pixel position (x right, y down).
struct PixelPos {
    int x = 0;
    int y = 0;
    bool operator==(const PixelPos&) const = default;
};

// (from colour, to colour) pairs: the first is drawn as the second.
using ColorMap = std::vector<std::pair<int, int>>;

// The named values a section constructor takes. The colour maps are present only for a map
// section, so a section built from plain parameters gets exactly three values.
struct SectionKwargs {
    PixelFont* font = nullptr;
    PixelPos start_pos;
    PixelPos bounding_coordinate;
    std::optional<ColorMap> floor_color_map;
    std::optional<ColorMap> wall_color_map;

    // The keys present, in field order: "font", "start_pos", "bounding_coordinate"
    // [, "floor_color_map", "wall_color_map"].
    [[nodiscard]] std::vector<std::string_view> keys() const;
};

// font is non-owning: the one shared font outlives every section and record.
class ViewParams {
public:
    ViewParams(PixelFont* font_, PixelPos start_pos_, PixelPos bounding_coordinate_)
        : font(font_), start_pos(start_pos_), bounding_coordinate(bounding_coordinate_) {}
    virtual ~ViewParams() = default;
    ViewParams(const ViewParams&) = default;
    ViewParams& operator=(const ViewParams&) = default;

    // A new value on every call; editing it leaves the record as it was.
    [[nodiscard]] virtual SectionKwargs to_kwargs() const;

    PixelFont* font;
    PixelPos start_pos;
    PixelPos bounding_coordinate;  // exclusive
};

class MapViewParams : public ViewParams {
public:
    MapViewParams(PixelFont* font_, PixelPos start_pos_, PixelPos bounding_coordinate_,
                  ColorMap floor_color_map_ = {}, ColorMap wall_color_map_ = {})
        : ViewParams(font_, start_pos_, bounding_coordinate_),
          floor_color_map(std::move(floor_color_map_)),
          wall_color_map(std::move(wall_color_map_)) {}

    [[nodiscard]] SectionKwargs to_kwargs() const override;

    ColorMap floor_color_map;
    ColorMap wall_color_map;
};

inline std::vector<std::string_view> SectionKwargs::keys() const {
    std::vector<std::string_view> names{"font", "start_pos", "bounding_coordinate"};
    if (floor_color_map) names.emplace_back("floor_color_map");
    if (wall_color_map) names.emplace_back("wall_color_map");
    return names;
}

inline SectionKwargs ViewParams::to_kwargs() const {
    return SectionKwargs{font, start_pos, bounding_coordinate, std::nullopt, std::nullopt};
}

inline SectionKwargs MapViewParams::to_kwargs() const {
    return SectionKwargs{font, start_pos, bounding_coordinate, floor_color_map, wall_color_map};
}

}  // namespace quenmoor
