// Map geometry, hit tests and carousel paging of the view manager.

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "platform/pyxel/headless.hpp"
#include "platform/pyxel/pyxel.hpp"
#include "platform/values/errors.hpp"
#include "pyxel_ui/controllers/view_manager.hpp"
#include "tests/support/layout_printers.hpp"
#include "tests/support/screen_probe.hpp"

namespace quenmoor {
namespace {

using testing::block_is;

// Each test opens the game window and builds a view manager at the default size.
class GeometryTest : public ::testing::Test {
protected:
    // If opening the window fails fatally, SetUp returns here before the manager is built.
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(testing::open_game_window());
        vm = std::make_unique<ViewManager>(DEFAULT_PYXEL_WIDTH, DEFAULT_PYXEL_HEIGHT);
    }
    // The map update is sent after the game screen is loaded.
    void game_screen_with_floor(FieldList floor) {
        vm->load_game_screen();
        vm->update_map(FieldValue::list(std::move(floor)));
    }
    // Collects hits as a set of pointers, so their order is ignored.
    std::set<const ViewSection*> hits(int x, int y) const {
        std::set<const ViewSection*> out;
        for (const auto& v : vm->get_views_for_coordinate_px(x, y)) out.insert(v.get());
        return out;
    }
    std::unique_ptr<ViewManager> vm;
};

TEST_F(GeometryTest, TilePixelConversions) {
    game_screen_with_floor({FieldValue::tuple({2, 3}), FieldValue::tuple({0, 0})});
    // Tile (0, 0) sits at (18, 82), and each grid step adds 32 px: (2, 3) gives 18 + 64 = 82 and
    // 82 + 96 = 178.
    EXPECT_EQ(vm->convert_grid_to_pixel_pos(0, 0), (PixelPos{18, 82}));
    EXPECT_EQ(vm->convert_grid_to_pixel_pos(2, 3), (PixelPos{82, 178}));
    EXPECT_EQ(vm->get_pixel_pos_for_map_tile(2, 3), (PixelPos{82, 178}));
    // With the two extra zero arguments, each axis comes out 8 px less.
    EXPECT_EQ(vm->get_pixel_pos_for_map_tile(2, 3, 0, 0), (PixelPos{74, 170}));

    struct Case {
        int px, py;
        std::optional<Tile> tile;
    };
    // (83 - 18) / 32 is not whole, and 34 is half a step past 18.
    const Case cases[] = {
        {82, 178, Tile{2, 3}}, {18, 82, Tile{0, 0}},
        {83, 178, std::nullopt},   // a fractional quotient matches no tile
        {34, 82, std::nullopt},    // half a cell
        {50, 82, std::nullopt},    // (1, 0) is no floor tile
        {-14, 50, std::nullopt},   // (-1, -1)
    };
    for (const Case& c : cases) EXPECT_EQ(vm->get_valid_map_coords_for_cursor_pos(c.px, c.py), c.tile) << c.px << "," << c.py;
}

TEST_F(GeometryTest, CursorTileNeedsAMapAndTuplesAndWorksOnTheOldMap) {
    // Before any game screen there is no map to match against.
    EXPECT_EQ(vm->get_valid_map_coords_for_cursor_pos(18, 82), std::nullopt);  // no game screen yet
    // A tile sent as a list is no tuple and never matches.
    game_screen_with_floor({FieldValue::list({0, 0}), FieldValue::tuple({1.0, 0.0})});
    EXPECT_EQ(vm->get_valid_map_coords_for_cursor_pos(18, 82), std::nullopt);
    EXPECT_EQ(vm->get_valid_map_coords_for_cursor_pos(50, 82), (Tile{1, 0}));
    // A carousel screen leaves the last map answering.
    vm->load_carousel_log_screen("CharacterPickerView");
    EXPECT_EQ(vm->get_valid_map_coords_for_cursor_pos(50, 82), (Tile{1, 0}));
    EXPECT_EQ(vm->convert_grid_to_pixel_pos(1, 0), (PixelPos{50, 82}));
}

TEST_F(GeometryTest, HitTestsWithFourProbes) {
    // Sections are taken by their index in the starting screen's views.
    const ViewSection* carousel = vm->views[0].get();
    const ViewSection* carousel_left = vm->views[2].get();
    const ViewSection* personal_top = vm->views[5].get();
    EXPECT_EQ(hits(100, 100), (std::set<const ViewSection*>{carousel}));
    EXPECT_EQ(hits(25, 505), (std::set<const ViewSection*>{carousel_left, carousel, personal_top}));
    EXPECT_TRUE(hits(5000, 5000).empty());
    EXPECT_EQ(hits(-16, -16), (std::set<const ViewSection*>{vm->views[2].get()}));  // only (0, 0) lands

    vm->load_game_screen();
    const auto& v = vm->views;
    // One point can lie in four sections at once.
    EXPECT_EQ(hits(5, 410), (std::set<const ViewSection*>{v[5].get(), v[3].get(), v[12].get(), v[10].get()}));
    // Overlapping borders: the action cards' bottom border comes first.
    EXPECT_EQ(hits(300, 600), (std::set<const ViewSection*>{v[10].get(), v[11].get()}));
    // An end edge belongs to the next section.
    EXPECT_EQ(hits(352 - 16, 100).count(v[7].get()), 1u);
    // Sections turned off are never found.
    vm->turn_off_view_section(*v[3]);
    EXPECT_EQ(hits(100, 100).count(v[3].get()), 0u);
}

// With four cards there are two pages, so paging stops at page 1 and at page 0.
TEST_F(GeometryTest, CarouselPagingStopsAtTheBounds) {
    vm->load_game_screen();
    auto cards = vm->action_card_view;
    vm->update_action_card_log(FieldValue::list({"a", "b", "c", "d"}));
    vm->scroll_carousel_right();
    EXPECT_EQ(cards->current_card_page, 1);
    vm->scroll_carousel_right();
    EXPECT_EQ(cards->current_card_page, 1);
    vm->scroll_carousel_left();
    EXPECT_EQ(cards->current_card_page, 0);
    vm->scroll_carousel_left();
    EXPECT_EQ(cards->current_card_page, 0);

    // Three cards fit one page, so scrolling right stays at page 0.
    vm->update_action_card_log(FieldValue::list({"a", "b", "c"}));
    vm->scroll_carousel_right();
    EXPECT_EQ(cards->current_card_page, 0);

    // The picker, one per page: pages 0, 1, 2.
    vm->load_carousel_log_screen("CharacterPickerView");
    auto picker = vm->carousel_view;
    FieldList people;
    for (const char* name : {"A", "B", "C"}) {
        FieldMap m;
        m.set("name", name);
        m.set("sprite_name", "knight");
        m.set("backstory", "x");
        people.push_back(FieldValue::map(std::move(m)));
    }
    vm->update_carousel(FieldValue::list(std::move(people)));
    // Four scrolls right stop at page 2, the last of the three.
    for (int i = 0; i < 4; ++i) vm->scroll_carousel_right();
    EXPECT_EQ(picker->current_card_page, 2);

    // A carousel that is not drawable still pages, and stays blank.
    picker->drawable = false;
    // Paging still works, but the carousel area stays colour 0.
    vm->scroll_carousel_left();
    EXPECT_EQ(picker->current_card_page, 1);
    EXPECT_TRUE(block_is(30, 10, 660, 502, 0));
}

// The carousel is added to the views and set active alongside the game screen's, and the check
// counts two.
TEST_F(GeometryTest, TwoActiveCarouselsAreRefused) {
    vm->load_game_screen();
    vm->views.push_back(vm->carousel_view);
    vm->carousel_view->active = true;
    try {
        vm->scroll_carousel_right();
        FAIL() << "no error";
    } catch (const ValueError& e) {
        EXPECT_STREQ(e.what(), "2 active carousels. Require 0 or 1.");
    }
}

}  // namespace
}  // namespace quenmoor
