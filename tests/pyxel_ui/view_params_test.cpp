#include "pyxel_ui/models/view_params.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string_view>
#include <vector>

#include "tests/support/layout_printers.hpp"

namespace quenmoor {
namespace {

using Keys = std::vector<std::string_view>;

PixelFont* fake_font() {
    static int anchor = 0;  // only the pointer's identity matters here
    return reinterpret_cast<PixelFont*>(&anchor);
}

// A plain section gets the always-present values and no colour maps; a map section, through
// the base as the view factory sees it, gets every value.
TEST(ViewParams, ToKwargsHasTheFieldsInOrder) {
    const Keys all(SECTION_KWARG_KEYS.begin(), SECTION_KWARG_KEYS.end());
    const Keys always(SECTION_KWARG_KEYS.begin(), SECTION_KWARG_KEYS.begin() + ALWAYS_PRESENT_KWARGS);
    const ViewParams params(fake_font(), {10, 20}, {30, 25});
    const SectionKwargs kw = params.to_kwargs();
    EXPECT_EQ(kw.keys(), always);
    EXPECT_FALSE(kw.floor_color_map);
    EXPECT_FALSE(kw.wall_color_map);
    EXPECT_EQ(kw.font, fake_font());
    EXPECT_EQ(kw.start_pos, (PixelPos{10, 20}));
    EXPECT_EQ(kw.bounding_coordinate, (PixelPos{30, 25}));

    const MapViewParams map(fake_font(), {0, 64}, {352, 416}, {{1, 2}}, {{3, 4}, {5, 6}});
    const ViewParams& base = map;
    const SectionKwargs map_kw = base.to_kwargs();
    EXPECT_EQ(map_kw.keys(), all);
    EXPECT_EQ(map_kw.floor_color_map, (ColorMap{{1, 2}}));
    EXPECT_EQ(map_kw.wall_color_map, (ColorMap{{3, 4}, {5, 6}}));
}

TEST(ViewParams, EditingTheReturnedValueLeavesTheRecord) {
    MapViewParams a(fake_font(), {0, 0}, {10, 10});
    const MapViewParams b(fake_font(), {0, 0}, {10, 10});
    SectionKwargs kw = a.to_kwargs();
    kw.start_pos = {5, 5};
    kw.floor_color_map->push_back({1, 9});
    EXPECT_EQ(a.start_pos, (PixelPos{0, 0}));
    EXPECT_TRUE(a.floor_color_map.empty());
    EXPECT_EQ(a.to_kwargs().start_pos, (PixelPos{0, 0}));
    // Each record has its own default colour maps.
    a.floor_color_map.push_back({7, 8});
    EXPECT_TRUE(b.floor_color_map.empty());
}

}  // namespace
}  // namespace quenmoor
