#pragma once
// What a screen section is built from: the shared font and the two corners of its area, and for
// the map section its floor and wall colour maps.

#include <array>
#include <cstddef>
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

// The names of the values a section constructor takes, in field order of SectionKwargs: the
// first three always, the colour maps only for a map section.
inline constexpr std::array<std::string_view, 5> SECTION_KWARG_KEYS = {
    "font", "start_pos", "bounding_coordinate", "floor_color_map", "wall_color_map"};
inline constexpr std::size_t ALWAYS_PRESENT_KWARGS = 3;

// The named values a section constructor takes. The colour maps are present only for a map
// section, so a section built from plain parameters gets exactly three values.
struct SectionKwargs {
    PixelFont* font = nullptr;
    PixelPos start_pos;
    PixelPos bounding_coordinate;
    std::optional<ColorMap> floor_color_map;
    std::optional<ColorMap> wall_color_map;

    // The keys of SECTION_KWARG_KEYS present, in field order.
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

namespace detail {
constexpr bool section_kwarg_keys_unique() {
    for (std::size_t i = 0; i < SECTION_KWARG_KEYS.size(); ++i) {
        for (std::size_t j = i + 1; j < SECTION_KWARG_KEYS.size(); ++j) {
            if (SECTION_KWARG_KEYS[i] == SECTION_KWARG_KEYS[j]) return false;
        }
    }
    return true;
}
}  // namespace detail
static_assert(detail::section_kwarg_keys_unique(), "section parameter names are keys");
static_assert(ALWAYS_PRESENT_KWARGS + 2 == SECTION_KWARG_KEYS.size(), "the two colour maps come last");

inline std::vector<std::string_view> SectionKwargs::keys() const {
    std::vector<std::string_view> names(SECTION_KWARG_KEYS.begin(),
                                        SECTION_KWARG_KEYS.begin() + ALWAYS_PRESENT_KWARGS);
    if (floor_color_map) names.push_back(SECTION_KWARG_KEYS[ALWAYS_PRESENT_KWARGS]);
    if (wall_color_map) names.push_back(SECTION_KWARG_KEYS[ALWAYS_PRESENT_KWARGS + 1]);
    return names;
}

inline SectionKwargs ViewParams::to_kwargs() const {
    return SectionKwargs{font, start_pos, bounding_coordinate, std::nullopt, std::nullopt};
}

inline SectionKwargs MapViewParams::to_kwargs() const {
    return SectionKwargs{font, start_pos, bounding_coordinate, floor_color_map, wall_color_map};
}

}  // namespace quenmoor
