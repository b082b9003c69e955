// Screen layouts, the section factory and the data updates of the view manager, on the headless
// screen.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/pyxel/headless.hpp"
#include "platform/pyxel/pyxel.hpp"
#include "platform/values/errors.hpp"
#include "pyxel_ui/controllers/view_factory.hpp"
#include "pyxel_ui/controllers/view_manager.hpp"
#include "tests/support/layout_printers.hpp"
#include "tests/support/screen_probe.hpp"

namespace quenmoor {
namespace {

using testing::block_is;
using testing::count_color;

// A section's rectangle as (start x, start y, end x, end y). Its defaulted `==` lets a whole
// layout be compared with one `EXPECT_EQ`. The ends are exclusive: a section from (10, 20) to (30,
// 25) clears 20 x 5 pixels.
struct Rect {
    int sx, sy, ex, ey;
    bool operator==(const Rect&) const = default;
};

Rect rect_of(const ViewSection& s) { return {s.start_pos.x, s.start_pos.y, s.end_pos.x, s.end_pos.y}; }

// Keeps the order of `views`, so the expected tables check both where each section lies and its
// position in the list.
std::vector<Rect> rects(const std::vector<std::shared_ptr<ViewSection>>& views) {
    std::vector<Rect> out;
    for (const auto& v : views) out.push_back(rect_of(*v));
    return out;
}

// Builds the tile list that `update_map` takes, each cell as an (x, y) tuple; for example, {{0,
// 0}, {1, 0}} gives [(0, 0), (1, 0)].
FieldValue tiles(std::initializer_list<std::pair<int, int>> cells) {
    FieldList list;
    for (auto [x, y] : cells) list.push_back(FieldValue::tuple({x, y}));
    return FieldValue::list(std::move(list));
}

class ViewManagerTest : public ::testing::Test {
protected:
    // The window must be open before any drawing. The canvas is painted colour 9 before the
    // `ViewManager` is made, so a block of colour 0 afterwards can only come from the layout's
    // clear.
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(testing::open_game_window());
        // Paint over the canvas so that the layout's clear shows.
        pyxel::rect(0, 0, DEFAULT_PYXEL_WIDTH, DEFAULT_PYXEL_HEIGHT, 9);
        vm = std::make_unique<ViewManager>(DEFAULT_PYXEL_WIDTH, DEFAULT_PYXEL_HEIGHT);
    }
    // Rebuilt for each test, so every test starts on the carousel screen.
    std::unique_ptr<ViewManager> vm;
};

// The carousel section, then its top, left and right borders; then the personal log and its top,
// left and right borders. There is no bottom border because zero widths give no border section.
// The side borders are 30 px for the carousel and 10 px for the log; the top borders are 10 px and
// 60 px.
const std::vector<Rect> kCarouselScreen = {
    {30, 10, 690, 512}, {30, 0, 690, 10},   {0, 0, 30, 512},    {690, 0, 720, 512},
    {10, 572, 710, 820}, {10, 512, 710, 572}, {0, 512, 10, 820}, {710, 512, 720, 820},
};

// Five framed sections. Each content rectangle comes first, followed by its non-zero borders in
// top, bottom, left, right order, which puts the contents at indexes 0, 3, 7, 10 and 14.
const std::vector<Rect> kGameScreen = {
    {10, 4, 352, 64},    {10, 0, 352, 4},     {0, 0, 10, 64},                          // initiative bar
    {10, 74, 342, 416},  {10, 64, 342, 74},   {0, 64, 10, 416},   {342, 64, 352, 416},  // map
    {352, 4, 716, 416},  {352, 0, 716, 4},    {716, 0, 720, 416},                       // game log
    {10, 416, 710, 608}, {10, 608, 710, 618}, {0, 416, 10, 618},  {710, 416, 720, 618}, // cards
    {10, 668, 710, 820}, {10, 608, 710, 668}, {0, 608, 10, 820},  {710, 608, 720, 820}, // personal log
};

// After construction there is no map view yet, and every section is active but not drawable. The
// only painting is therefore the clear to colour 0 over the canvas that SetUp painted colour 9.
TEST_F(ViewManagerTest, ConstructionLaysOutTheCarouselScreenAndPaintsOnlyTheClear) {
    EXPECT_EQ(vm->map_view_border, 18);
    EXPECT_EQ(rects(vm->views), kCarouselScreen);
    EXPECT_TRUE(std::dynamic_pointer_cast<CharacterPickerView>(vm->carousel_view));
    EXPECT_EQ(vm->views[0], vm->carousel_view);
    EXPECT_EQ(vm->views[4], vm->personal_log);
    EXPECT_EQ(vm->personal_log->font_color, 2);
    EXPECT_FALSE(vm->personal_log->display_round_turn);
    EXPECT_FALSE(vm->map_view);
    for (const auto& v : vm->views) {
        EXPECT_TRUE(v->active);
        EXPECT_FALSE(v->drawable);
    }
    // Indexes of the six border sections in `kCarouselScreen`.
    for (std::size_t i : {1u, 2u, 3u, 5u, 6u, 7u}) EXPECT_TRUE(std::dynamic_pointer_cast<BorderView>(vm->views[i]));
    EXPECT_TRUE(block_is(0, 0, DEFAULT_PYXEL_WIDTH, DEFAULT_PYXEL_HEIGHT, 0));
}

TEST_F(ViewManagerTest, GameScreenHasEighteenSectionsAndKeepsTheOldCarousel) {
    const auto picker = vm->carousel_view;
    const auto old_views = vm->views;
    // Repainted so that the game screen's own clear shows, not the constructor's.
    pyxel::rect(0, 0, 720, 820, 9);
    vm->load_game_screen();
    EXPECT_EQ(rects(vm->views), kGameScreen);
    EXPECT_EQ(vm->views[0], vm->initiative_bar_view);
    EXPECT_EQ(vm->views[3], vm->map_view);
    EXPECT_EQ(vm->views[7], vm->log_view);
    EXPECT_EQ(vm->views[10], vm->action_card_view);
    EXPECT_EQ(vm->views[14], vm->personal_log);
    EXPECT_EQ(vm->personal_log->font_color, 2);
    // The carousel pointer survives the layout change, while every carousel-screen section is left
    // inactive and not drawable.
    EXPECT_EQ(vm->carousel_view, picker);
    for (const auto& v : old_views) {
        EXPECT_FALSE(v->active);
        EXPECT_FALSE(v->drawable);
    }
    EXPECT_TRUE(block_is(0, 0, 720, 820, 0));
    // `load_game_screen` with no arguments gives the map an empty floor colour map.
    EXPECT_TRUE(vm->map_view->floor_color_map.empty());
}

TEST_F(ViewManagerTest, CarouselScreenAfterGameScreenKeepsTheOldMapAndItsEntities) {
    vm->load_game_screen({{1, 2}}, {{3, 4}});
    EXPECT_EQ(vm->map_view->floor_color_map, (ColorMap{{1, 2}}));
    EXPECT_EQ(vm->map_view->wall_color_map, (ColorMap{{3, 4}}));
    // The entity is put straight into the map's table, to see whether leaving the game screen
    // drops it.
    vm->map_view->entities.set(7, Entity{7, "knight", 18, 82, 10, AnimationFrame::SOUTH, 1});
    const auto map = vm->map_view;
    // The carousel kind is chosen by name; "ActionCardView" gives an action card section in the
    // picker's rectangle.
    vm->load_carousel_log_screen("ActionCardView");
    EXPECT_TRUE(std::dynamic_pointer_cast<ActionCardView>(vm->carousel_view));
    EXPECT_EQ(rect_of(*vm->carousel_view), (Rect{30, 10, 690, 512}));
    EXPECT_EQ(vm->map_view, map);
    EXPECT_FALSE(map->active);
    // The old map is kept inactive, with its entities still in place.
    EXPECT_TRUE(map->entities.contains(7));
    // Two game screens in a row: all new sections, an empty entity table.
    vm->load_game_screen();
    // A second `load_game_screen` makes a new map view rather than reusing the old one.
    EXPECT_NE(vm->map_view, map);
    EXPECT_TRUE(vm->map_view->entities.empty());
}

TEST_F(ViewManagerTest, UnknownOrNonCarouselKindChangesNothing) {
    const auto views = vm->views;
    const auto carousel = vm->carousel_view;
    // A 5 x 5 block painted colour 9 at (100, 100), which only a clear would change.
    pyxel::rect(100, 100, 5, 5, 9);
    for (const char* name : {"NoSuchView", "LogView", "MapView", "BorderView"}) {
        // Names of kinds that exist but cannot serve as the carousel throw `ValueError`, just as
        // an unknown name does.
        EXPECT_THROW(vm->load_carousel_log_screen(name), ValueError) << name;
    }
    EXPECT_EQ(vm->views, views);
    EXPECT_EQ(vm->carousel_view, carousel);
    EXPECT_TRUE(views[0]->active);
    EXPECT_TRUE(block_is(100, 100, 5, 5, 9));  // not even the clear happened
}

// Widths are given as top, right, bottom, left: in the last case, content (4, 1, 18, 17) inside
// (0, 0, 20, 20) means a top of 1, right of 2, bottom of 3 and left of 4. Borders come out top,
// bottom, left, right. Top and bottom span the content width, left and right span the full outer
// height, and zero widths give no section.
TEST(ViewFactoryTest, BordersComeTopBottomLeftRightAndTileTheRectangle) {
    const ViewFactory factory;
    struct Case {
        BorderWidths widths;
        Rect outer;
        Rect content;
        std::vector<Rect> borders;
    };
    const Case cases[] = {
        {{0, 0, 0, 0}, {0, 0, 352, 64}, {0, 0, 352, 64}, {}},
        {{4, 0, 0, 10}, {0, 0, 352, 64}, {10, 4, 352, 64}, {{10, 0, 352, 4}, {0, 0, 10, 64}}},
        {{0, 10, 10, 10}, {0, 416, 720, 618}, {10, 416, 710, 608},
         {{10, 608, 710, 618}, {0, 416, 10, 618}, {710, 416, 720, 618}}},
        {{1, 2, 3, 4}, {0, 0, 20, 20}, {4, 1, 18, 17},
         {{4, 0, 18, 1}, {4, 17, 18, 20}, {0, 0, 4, 20}, {18, 0, 20, 20}}},
    };
    for (const Case& c : cases) {
        const ViewParams params(nullptr, {c.outer.sx, c.outer.sy}, {c.outer.ex, c.outer.ey});
        const auto framed = factory.create_view_with_border<BorderView>(params, c.widths);
        EXPECT_EQ(rect_of(*framed.view), c.content);
        std::vector<Rect> got;
        for (const auto& b : framed.borders) got.push_back(rect_of(*b));
        EXPECT_EQ(got, c.borders);
        // The factory leaves the record's start corner at the outer corner even though the content
        // is inset.
        EXPECT_EQ(params.start_pos, (PixelPos{c.outer.sx, c.outer.sy}));  // the record is unchanged
    }
    const ViewParams params(nullptr, {0, 0}, {10, 10});
    // Three, five and zero widths are all refused with this exact message. `ADD_FAILURE` runs only
    // when no exception is thrown.
    for (const BorderWidths& bad : {BorderWidths{1, 2, 3}, BorderWidths{1, 2, 3, 4, 5}, BorderWidths{}}) {
        try {
            (void)factory.create_view_with_border<BorderView>(params, bad);
            ADD_FAILURE() << "accepted " << bad.size() << " widths";
        } catch (const AssertionError& e) {
            EXPECT_STREQ(e.what(), "Borders must be a list of exactly four integers");
        }
    }
}

TEST(ViewFactoryTest, MapSectionGetsTheRecordsColourMaps) {
    const ViewFactory factory;
    const MapViewParams params(nullptr, {0, 64}, {352, 416}, {{1, 2}}, {{3, 4}});
    // Widths of 10, 10, 0, 10 leave no bottom border, so there are three borders, and the content
    // is inset by 10 on the top, left and right.
    const auto framed = factory.create_view_with_border<MapView>(params, {10, 10, 0, 10});
    EXPECT_EQ(rect_of(*framed.view), (Rect{10, 74, 342, 416}));
    EXPECT_EQ(framed.view->floor_color_map, (ColorMap{{1, 2}}));
    EXPECT_EQ(framed.view->wall_color_map, (ColorMap{{3, 4}}));
    EXPECT_EQ(framed.borders.size(), 3u);
}

// After each update call, the section is drawable exactly when it has something to show. An update
// that leaves it empty clears its rectangle to colour 0.
TEST_F(ViewManagerTest, UpdatesSetDrawableAndPaintTheirSection) {
    vm->load_game_screen();
    vm->update_log({"a line"});
    EXPECT_TRUE(vm->log_view->drawable);
    // Text in colour 7 shows up inside the game log's content rectangle, 364 x 412 pixels from
    // (352, 4).
    EXPECT_GT(count_color(352, 4, 364, 412, 7), 0);

    // Round -1 blanks the game log; the next lines bring back the header and the line.
    vm->update_round_turn(-1, "Knight");
    EXPECT_FALSE(vm->log_view->drawable);
    EXPECT_TRUE(block_is(352, 4, 364, 412, 0));
    // A real round with an empty name still leaves the log not drawable until the next
    // `update_log`.
    vm->update_round_turn(3, "");
    EXPECT_FALSE(vm->log_view->drawable);
    vm->update_log({"after"});
    EXPECT_TRUE(vm->log_view->drawable);
    EXPECT_GT(count_color(352, 4, 364, 412, 7), 0);

    vm->update_action_card_log(FieldValue::list({"Slash", "Block", "Run", "Hide"}));
    EXPECT_TRUE(vm->action_card_view->drawable);
    // A new card list puts the card view back on page 0.
    EXPECT_EQ(vm->action_card_view->current_card_page, 0);
    vm->update_action_card_log(FieldValue::list());
    EXPECT_FALSE(vm->action_card_view->drawable);
    EXPECT_TRUE(block_is(10, 416, 700, 192, 0));

    vm->update_map(tiles({{0, 0}, {1, 0}}));
    EXPECT_TRUE(vm->map_view->drawable);
    // Two tiles leave the 64 x 32 block at (18, 82) no longer all colour 0.
    EXPECT_FALSE(block_is(18, 82, 64, 32, 0));
    vm->update_map(FieldValue::list());
    EXPECT_FALSE(vm->map_view->drawable);
    EXPECT_TRUE(block_is(10, 74, 332, 342, 0));
}

// Before the first game screen, there is no map, game log or card view to update, so these calls
// paint nothing.
TEST_F(ViewManagerTest, UpdatesBeforeTheFirstGameScreenDoNothing) {
    vm->update_log({"x"});
    vm->update_round_turn(1, "a");
    vm->update_action_card_log(FieldValue::list({"x"}));
    vm->update_map(tiles({{0, 0}}));
    vm->update_sprites({});
    EXPECT_TRUE(block_is(0, 0, 720, 820, 0));
    // Converting grid positions needs the map view, so it throws `ValueError` until one exists.
    EXPECT_THROW((void)vm->convert_grid_to_pixel_pos(0, 0), ValueError);
}

TEST_F(ViewManagerTest, RemovingAMissingEntityPrintsAndGoesOn) {
    vm->load_game_screen();
    vm->update_map(tiles({{0, 0}}));
    EntityTable table;
    table.set(1, Entity{1, "knight", 18, 82, 10, AnimationFrame::SOUTH, 1});
    vm->update_sprites(table);
    ::testing::internal::CaptureStdout();
    // A missing id prints exactly one line to stdout and leaves the other entities alone.
    vm->remove_entity(42);
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "attempting to delete non-existent entity: 42\n");
    EXPECT_TRUE(vm->map_view->entities.contains(1));
    vm->remove_entity(1);
    EXPECT_TRUE(vm->map_view->entities.empty());
}

TEST_F(ViewManagerTest, PersonalLogReplaceAppendAndReset) {
    // The default call replaces the log, and passing `false` appends to it.
    vm->update_personal_log("first");
    EXPECT_EQ(vm->personal_log->log(), std::vector<std::string>{"first"});
    EXPECT_TRUE(vm->personal_log->drawable);
    vm->update_personal_log("second", false);
    EXPECT_EQ(vm->personal_log->log(), (std::vector<std::string>{"first", "second"}));
    // Colour 2 is the personal log's font colour, as the construction test shows.
    EXPECT_GT(count_color(10, 572, 700, 248, 2), 0);
    vm->reset_personal_log();
    EXPECT_FALSE(vm->personal_log->drawable);
    EXPECT_TRUE(vm->personal_log->log().empty());
    EXPECT_TRUE(block_is(10, 572, 700, 248, 0));
}

TEST_F(ViewManagerTest, ResetSelfBlanksTheGameScreen) {
    vm->load_game_screen({{4, 5}});
    vm->update_map(tiles({{0, 0}}), {{4, 5}});
    vm->update_log({"x"});
    vm->update_round_turn(2, "Knight");
    vm->update_action_card_log(FieldValue::list({"card"}));
    vm->update_personal_log("hello");
    // `reset_self` blanks the whole screen and empties the map's entities. It sets the round to 0
    // with `is_log_changed` true, and leaves the personal log drawable but empty. The floor colour
    // map given to `load_game_screen` is kept.
    vm->reset_self();
    EXPECT_TRUE(block_is(0, 0, 720, 820, 0));
    EXPECT_TRUE(vm->map_view->entities.empty());
    EXPECT_EQ(vm->log_view->round_number, 0);
    EXPECT_TRUE(vm->log_view->is_log_changed);
    EXPECT_TRUE(vm->personal_log->drawable);
    EXPECT_TRUE(vm->personal_log->log().empty());
    EXPECT_EQ(vm->map_view->floor_color_map, (ColorMap{{4, 5}}));
}

}  // namespace
}  // namespace quenmoor
