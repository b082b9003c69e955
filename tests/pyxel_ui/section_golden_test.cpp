// The map and the initiative bar painted with the real art, kept as a regression image; and the
// golden helper's own refusal of a screen that differs. Regenerate after an intended change of
// the art or the sections with UPDATE_GOLDEN=1 and look at the image.

#include <gtest/gtest.h>

#include <string>

#include "pyxel_ui/models/initiative_bar_view.hpp"
#include "pyxel_ui/models/map_view.hpp"
#include "tests/pyxel_ui/section_fixture.hpp"
#include "tests/support/golden.hpp"
#include "tests/support/layout_printers.hpp"

namespace quenmoor::testing {
namespace {

class SectionGolden : public SectionTest {
protected:
    void SetUp() override {
        SectionTest::SetUp();
        pyxel::load(std::string(QUENMOOR_SOURCE_DIR) + "/pyxel_ui/assets/my_resource.pyxres");
    }
};

TEST_F(SectionGolden, MapAndInitiativeBar) {
    InitiativeBarView bar(&font(), {10, 4}, {352, 64});
    bar.sprite_names = {"knight", "wizard", "skeleton", "evilblob", "demon", "ghost", "monk", "fairy"};
    bar.healths = {12, 7, 3, 0, 9, 5, 20, 1};
    bar.max_healths = {12, 10, 8, 6, 9, 10, 10, 32};
    bar.teams = {false, false, true, true, true, true, false, false};
    bar.drawable = true;
    bar.draw();

    MapView map(&font(), {10, 74}, {342, 416});
    FieldList cells;
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 9; ++x) {
            if (!(x == 4 && y > 1 && y < 6) && !(y == 3 && x < 2)) cells.push_back(FieldValue::tuple({x, y}));
        }
    }
    map.set_valid_map_coordinates(FieldValue::list(std::move(cells)));
    const char* names[] = {"knight", "wizard", "skeleton", "evilblob", "web", "fire"};
    const std::pair<int, int> tiles[] = {{1, 1}, {6, 1}, {7, 5}, {2, 6}, {5, 2}, {3, 0}};
    for (int i = 0; i < 6; ++i) {
        const PixelPos at = map.convert_grid_to_pixel_pos(tiles[i].first, tiles[i].second);
        map.entities.set(i, Entity{.id = i, .name = names[i], .x = double(at.x), .y = double(at.y), .z = 10,
                                   .animation_frame = AnimationFrame::SOUTH, .priority = i < 4 ? 1 : 0});
    }
    map.drawable = true;
    map.draw();

    EXPECT_TRUE(screen_matches_golden("pyxel_ui/golden/map_and_bar.png"));
    if (!updating_goldens()) {
        pyxel::pset(600, 700, 8);
        EXPECT_FALSE(screen_matches_golden("pyxel_ui/golden/map_and_bar.png"));
    }
}

}  // namespace
}  // namespace quenmoor::testing
