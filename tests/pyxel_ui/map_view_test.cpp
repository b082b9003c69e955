// The map section on the headless screen: floors, walls, outlines and sprites at the positions
// of the game screen's layout, where the map's content starts at (10, 74).

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <vector>

#include "platform/values/errors.hpp"
#include "pyxel_ui/models/floor_pattern.hpp"
#include "pyxel_ui/models/map_view.hpp"
#include "pyxel_ui/utils.hpp"
#include "tests/pyxel_ui/section_fixture.hpp"
#include "tests/support/layout_printers.hpp"

namespace quenmoor::testing {
namespace {

FieldValue cell(FieldValue x, FieldValue y) { return FieldValue::tuple({std::move(x), std::move(y)}); }

FieldValue cells(std::initializer_list<std::pair<int, int>> xy) {
    FieldList out;
    for (const auto& [x, y] : xy) out.push_back(cell(x, y));
    return FieldValue::list(std::move(out));
}

// The floor variants the first n cells of any list receive.
std::vector<std::size_t> choices(std::size_t n) {
    FloorPattern pattern;
    std::vector<std::size_t> out;
    for (std::size_t i = 0; i < n; ++i) out.push_back(pattern.choose(12));
    return out;
}

// Floor variants that differ in colour and in the pixels they leave to the colour key, so that
// every floor painted on a cell, not only the last, can show.
void paint_holed_floors() {
    for (std::size_t k = 0; k < 12; ++k) {
        const BackgroundTile& t = *find_background_tile("dungeon_floor_cracked_" + std::to_string(k + 1));
        for (int j = 0; j < t.h; ++j) {
            for (int i = 0; i < t.w; ++i) {
                const bool hole = (i + 3 * j) % static_cast<int>(k + 2) == 0;
                pyxel::image_pset(t.img_bank, t.u + i, t.v + j, hole ? 0 : floor_colour(k));
            }
        }
    }
}

FieldValue plus(const FieldValue& v, int d) { return v.is_int() ? FieldValue(v.as_int() + d) : FieldValue(v.as_double() + d); }

// The map's background and outlines painted entry by entry, with a floor choice for each and a
// walk of the list for each neighbour: the reference for the section's paint. It stops where
// the section's paint stops, at the first entry that is not two numbers.
void paint_every_entry(const MapView& map) {
    const FieldItems list = map.valid_map_coordinates().items();
    const auto is_cell = [&](const FieldValue& x, const FieldValue& y) {
        const FieldValue pair = FieldValue::tuple({x, y});
        return std::any_of(list.begin(), list.end(), [&](const FieldValue& e) { return e == pair; });
    };
    const auto well_formed = [](const FieldValue& e) {
        return e.is_sequence() && e.items().size() == 2 && e.items()[0].is_number() && e.items()[1].is_number();
    };
    FloorPattern pattern;
    for (const FieldValue& entry : list) {
        if (!well_formed(entry)) return;
        const FieldItems xy = entry.items();
        const auto [x_px, y_px] = map.convert_grid_to_pixel_pos(xy[0].as_double(), xy[1].as_double());
        const BackgroundTile& floor = *find_background_tile(map.dungeon_floor_tile_names[pattern.choose(12)]);
        MapView::set_colors(map.floor_color_map);
        draw_tile(screen_coord(x_px), screen_coord(y_px), floor.img_bank, floor.u, floor.v, floor.w, floor.h);
        MapView::set_colors(map.wall_color_map);
        for (const WallDirection& wall : WALL_DIRECTIONS) {
            const auto [dx, dy] = wall.coord;
            if (is_cell(plus(xy[0], dx), plus(xy[1], dy))) continue;
            const BackgroundTile& t = *find_background_tile(wall.wall_tile_name);
            draw_tile(screen_coord(dx > 0 ? x_px + 32 * dx : x_px + wall.width * dx),
                      screen_coord(dy > 0 ? y_px + 32 * dy : y_px + wall.height * dy), t.img_bank, t.u, t.v, t.w, t.h);
        }
        pyxel::pal();
    }
    for (const FieldValue& entry : list) {
        const auto [x_px, y_px] = map.convert_grid_to_pixel_pos(entry.items()[0].as_double(), entry.items()[1].as_double());
        pyxel::rectb(screen_coord(x_px), screen_coord(y_px), 32, 32, GRID_COLOR);
    }
}

Entity entity(std::int64_t id, const char* name, double x, double y, std::int64_t priority) {
    return Entity{.id = id, .name = name, .x = x, .y = y, .z = 10,
                  .animation_frame = AnimationFrame::SOUTH, .priority = priority};
}

class MapViewTest : public SectionTest {
protected:
    void SetUp() override {
        SectionTest::SetUp();
        map.drawable = true;
    }
    // Interior colour of cell (x, y): what its floor tile shows inside the outline.
    static int floor_at(int x, int y) { return pixel(18 + 32 * x + 16, 82 + 32 * y + 16); }

    MapView map{&font(), {10, 74}, {342, 416}};
};

TEST_F(MapViewTest, LoneCellHasOutlineOnItsEdgeAndStripsOutside) {
    map.set_valid_map_coordinates(cells({{0, 0}}));
    map.draw();

    EXPECT_TRUE(block_is(19, 83, 30, 30, floor_colour(choices(1)[0])));
    // The outline is on the cell's own outermost pixels, over the floor tile.
    EXPECT_TRUE(block_is(18, 82, 32, 1, 0));
    EXPECT_TRUE(block_is(18, 113, 32, 1, 0));
    EXPECT_TRUE(block_is(18, 82, 1, 32, 0));
    EXPECT_TRUE(block_is(49, 82, 1, 32, 0));
    // Right, left, below, above.
    EXPECT_TRUE(block_is(50, 82, 4, 32, WALL_NS_COLOUR));
    EXPECT_TRUE(block_is(14, 82, 4, 32, WALL_NS_COLOUR));
    EXPECT_TRUE(block_is(18, 114, 32, 4, WALL_EW_COLOUR));
    EXPECT_TRUE(block_is(18, 78, 32, 4, WALL_EW_COLOUR));
    // The 4 x 4 corner squares stay as the clear left them, and nothing else is painted.
    for (const auto& [x, y] : {std::pair{14, 78}, {50, 78}, {14, 114}, {50, 114}}) {
        EXPECT_TRUE(block_is(x, y, 4, 4, 0)) << x << ", " << y;
    }
    EXPECT_EQ(count_color(0, 0, 720, 820, 0), 720 * 820 - 30 * 30 - 4 * 128);
}

TEST_F(MapViewTest, NeighboursShareATwoPixelDarkLineAndNoStrip) {
    map.set_valid_map_coordinates(cells({{0, 0}, {1, 0}}));
    map.draw();

    EXPECT_TRUE(block_is(49, 83, 2, 30, 0));  // right edge of (0, 0), left edge of (1, 0)
    EXPECT_NE(pixel(48, 90), 0);
    EXPECT_NE(pixel(51, 90), 0);
    EXPECT_EQ(count_color(44, 82, 12, 32, WALL_NS_COLOUR), 0);
    EXPECT_TRUE(block_is(82, 82, 4, 32, WALL_NS_COLOUR));  // the outer right wall of (1, 0)
}

TEST_F(MapViewTest, NeighboursCompareByValueAndTuplesOnly) {
    // Cell (2, 2) is at (82, 146); its right strip would cover x 114..117 of the next cell,
    // which is painted first, so only the strip shows there.
    const int strip_x = 82 + 32;
    const FieldValue float_cell = cell(3.0, 2.0);
    map.set_valid_map_coordinates(FieldValue::list({float_cell, cell(2, 2)}));
    map.draw();
    EXPECT_EQ(count_color(strip_x + 1, 147, 3, 30, WALL_NS_COLOUR), 0) << "3.0 equals 3";

    const FieldValue list_cell = FieldValue::list({3, 2});
    map.set_valid_map_coordinates(FieldValue::list({list_cell, cell(2, 2)}));
    map.draw();
    EXPECT_TRUE(block_is(strip_x + 1, 147, 3, 30, WALL_NS_COLOUR)) << "a list never equals a tuple";

    EXPECT_TRUE(map.is_floor_cell(2.0, 2.0));
    EXPECT_FALSE(map.is_floor_cell(3.0, 2.0));
}

TEST_F(MapViewTest, FloorsFollowListPositionsFromSeed100EveryPaint) {
    // Pinned: the reduction of the standard generator's output is ours, so these hold on
    // every platform and standard library.
    EXPECT_EQ(choices(10), (std::vector<std::size_t>{4, 4, 11, 11, 7, 7, 0, 10, 6, 8}));

    const std::vector<std::pair<int, int>> row = {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 0}, {6, 0}, {7, 0}};
    const std::vector<std::vector<std::pair<int, int>>> lists = {
        row,
        {row.rbegin(), row.rend()},
        {{0, 0}, {0, 0}, {1, 0}, {2, 0}},  // a repeated cell takes two choices
    };
    for (const auto& list : lists) {
        FieldList entries;
        for (const auto& [x, y] : list) entries.push_back(cell(x, y));
        map.set_valid_map_coordinates(FieldValue::list(std::move(entries)));
        map.draw();
        const std::vector<std::size_t> expected = choices(list.size());
        std::map<std::pair<int, int>, std::size_t> last;
        for (std::size_t k = 0; k < list.size(); ++k) last[list[k]] = expected[k];
        for (const auto& [xy, choice] : last) {
            EXPECT_EQ(floor_at(xy.first, xy.second), floor_colour(choice)) << xy.first << ", " << xy.second;
        }
        const auto first = snapshot();
        map.redraw();
        EXPECT_EQ(snapshot(), first);
        map.draw();
        EXPECT_EQ(snapshot(), first);
    }
}

TEST_F(MapViewTest, RepeatedEntriesPaintWhatEveryEntryWouldPaint) {
    paint_holed_floors();
    const double nan = std::nan("");
    const auto repeat = [](std::vector<FieldValue> block, int times) {
        FieldList out;
        for (int t = 0; t < times; ++t) out.insert(out.end(), block.begin(), block.end());
        return out;
    };
    const auto list = [](FieldList entries) { return FieldValue::list(std::move(entries)); };
    std::vector<FieldValue> block_3x3;
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 3; ++x) block_3x3.push_back(cell(x, y));
    }
    FieldList malformed = repeat({cell(0, 0), cell(1, 0)}, 3);
    malformed.push_back(FieldValue::tuple({1, 2, 3}));
    malformed.push_back(cell(2, 0));
    struct Case {
        const char* name;
        FieldValue cells;
        ColorMap floor_colours;
        ColorMap wall_colours;
        bool malformed = false;
    };
    const Case cases[] = {
        {"one cell in every variant", list(repeat({cell(0, 0)}, 60)), {}, {}},
        {"neighbours in turn", list(repeat(block_3x3, 5)), {}, {}},
        {"3 and 3.0 are one cell", list(repeat({cell(3, 2), cell(2, 2), cell(3.0, 2.0), cell(2.0, 2), cell(3, 2.0)}, 4)), {}, {}},
        {"a list paints but is no neighbour",
         list(repeat({FieldValue::list({3, 2}), cell(2, 2), FieldValue::list({3.0, 2})}, 4)), {}, {}},
        {"overlapping fractional cells keep their order",
         list(repeat({cell(0.5, 0), cell(0, 0), cell(0.5, 0.0), cell(1, 0), cell(0.25, 0.5)}, 5)), {}, {}},
        {"far off, clipped and NaN",
         list(repeat({cell(-1, 0), cell(30, 0), cell(nan, 0), cell(0, nan), cell(1e300, -1e300),
                      cell(std::numeric_limits<std::int64_t>::max() - 1, 0), cell(0, 0)}, 4)), {}, {}},
        {"recoloured floors and walls", list(repeat({cell(0, 0), cell(0, 0), cell(1, 0)}, 10)),
         {{1, 9}, {2, 1}}, {{WALL_NS_COLOUR, 3}}},
        {"stopped by a malformed entry", list(malformed), {}, {}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MapView section(&font(), {10, 74}, {342, 416}, c.floor_colours, c.wall_colours);
        section.drawable = true;
        section.set_valid_map_coordinates(c.cells);
        pyxel::cls(0);
        if (c.malformed) {
            EXPECT_THROW(section.draw(), ValueError);
        } else {
            section.draw();
        }
        const auto painted = snapshot();
        ASSERT_LT(count_color(0, 0, 720, 820, 0), 720 * 820);
        pyxel::cls(0);
        paint_every_entry(section);
        EXPECT_TRUE(snapshot() == painted);
    }
}

TEST_F(MapViewTest, ColourMapsRecolourFloorsAndWallsOnly) {
    const int floor = floor_colour(choices(1)[0]);
    fill_sprite("wizard", floor);
    MapView recoloured(&font(), {10, 74}, {342, 416}, {{floor, 9}}, {{WALL_NS_COLOUR, 3}});
    recoloured.drawable = true;
    recoloured.set_valid_map_coordinates(cells({{0, 0}}));
    recoloured.entities.set(1, entity(1, "wizard", 60, 200, 0));  // off the cell: its colour shows as is
    recoloured.draw();

    EXPECT_TRUE(block_is(19, 83, 30, 30, 9));
    EXPECT_TRUE(block_is(50, 82, 4, 32, 3));
    EXPECT_TRUE(block_is(18, 78, 32, 4, WALL_EW_COLOUR));
    EXPECT_TRUE(block_is(18, 82, 32, 1, 0));
    EXPECT_TRUE(block_is(60, 200, 32, 32, floor));
    pyxel::pset(0, 0, floor);
    EXPECT_EQ(pixel(0, 0), floor) << "the palette is reset after the paint";
}

TEST_F(MapViewTest, SpritesInStablePriorityOrderNegativeNeverDrawn) {
    fill_sprite("wizard", 15);
    fill_sprite("miner", 12);
    fill_sprite("monk", 11);
    map.entities.set(1, entity(1, "wizard", 100, 100, 2));
    map.entities.set(2, entity(2, "miner", 100, 100, 0));
    map.entities.set(3, entity(3, "monk", 200, 200, -1));
    const auto top = [&] {
        pyxel::cls(0);
        map.draw_sprites();
        return pixel(110, 110);
    };
    EXPECT_EQ(top(), 15);
    EXPECT_EQ(pixel(210, 210), 0);

    map.entities.at(2).priority = 2;  // equal priorities: table order
    EXPECT_EQ(top(), 12);
    map.entities.set(1, entity(1, "wizard", 100, 100, 2));  // replaced in place
    EXPECT_EQ(top(), 12);
    map.entities.erase(1);
    map.entities.set(1, entity(1, "wizard", 100, 100, 2));  // back at the end
    EXPECT_EQ(top(), 15);
    map.entities.at(2).priority = 2'000'000'000;
    EXPECT_EQ(top(), 12);

    map.active = false;
    map.drawable = false;
    EXPECT_EQ(top(), 12) << "draw_sprites paints whatever the flags say";
}

TEST_F(MapViewTest, SpritesTakeEachEntitysScaleAndRotation) {
    fill_sprite("wizard", 15);
    const Sprite w = SpriteManager().get_sprite("wizard", AnimationFrame::SOUTH);
    fill_bank(w.img_bank, w.u, w.v, 16, 16, 9);  // its top-left quarter
    Entity turned = entity(1, "wizard", 100, 100, 0);
    turned.update_rotation(90);  // counter-clockwise: the top-left quarter goes to the bottom left
    map.entities.set(1, turned);
    Entity gone = entity(2, "wizard", 300, 300, 0);
    gone.update_scale(0.0);  // where the death animation leaves it
    map.entities.set(2, gone);
    map.draw_sprites();
    EXPECT_TRUE(block_is(100, 116, 16, 16, 9));
    EXPECT_TRUE(block_is(100, 100, 16, 16, 15));
    EXPECT_EQ(count_color(280, 280, 80, 80, 0), 80 * 80);
}

TEST_F(MapViewTest, UnknownSpriteFailsAfterEarlierOnesAreDrawn) {
    fill_sprite("wizard", 15);
    map.entities.set(1, entity(1, "wizard", 100, 100, 0));
    map.entities.set(2, entity(2, "Wizard", 200, 200, 1));
    EXPECT_THROW(map.draw_sprites(), KeyError);
    EXPECT_EQ(pixel(110, 110), 15);
}

TEST_F(MapViewTest, ConvertGridToPixelPos) {
    EXPECT_EQ(map.convert_grid_to_pixel_pos(3, 2), (PixelPos{114, 146}));
    EXPECT_EQ(map.convert_grid_to_pixel_pos(3.5, 2.0), (std::pair<double, double>{130.0, 146.0}));
}

TEST_F(MapViewTest, MalformedEntryStopsThePaintThere) {
    map.set_valid_map_coordinates(FieldValue::list({cell(0, 0), FieldValue::tuple({1, 2, 3}), cell(2, 0)}));
    EXPECT_THROW(map.draw(), ValueError);
    EXPECT_NE(floor_at(0, 0), 0);
    EXPECT_EQ(floor_at(2, 0), 0);

    map.set_valid_map_coordinates(FieldValue::list({cell("a", "b")}));
    EXPECT_THROW(map.draw(), TypeError);
    map.set_valid_map_coordinates(FieldValue::list({FieldValue(7)}));
    EXPECT_THROW(map.draw(), TypeError);
}

TEST_F(MapViewTest, FarOffCellsAreClippedNotFatal) {
    constexpr std::int64_t top = std::numeric_limits<std::int64_t>::max();
    map.set_valid_map_coordinates(FieldValue::list({cell(top, 0), cell(1e300, -1e300),
                                                  cell(std::nan(""), 0), cell(-1, 0), cell(30, 0)}));
    map.draw();
    // Only the part of cell (-1, 0) that falls on the screen shows: floor columns 0..16, its
    // outline's right column 17 and its right strip.
    EXPECT_TRUE(block_is(18, 82, 4, 32, WALL_NS_COLOUR));
    EXPECT_TRUE(block_is(17, 82, 1, 32, 0));
    EXPECT_TRUE(block_is(0, 83, 17, 30, floor_colour(choices(4)[3])));
}

TEST_F(MapViewTest, FloorCellsAreFoundByValueHoweverFarOrFractional) {
    constexpr double two_63 = 9223372036854775808.0;
    map.set_valid_map_coordinates(FieldValue::list({cell(-0.0, 1e300), cell(0.5, two_63), cell(3.0, 2)}));
    EXPECT_TRUE(map.is_floor_cell(0.0, 1e300));
    EXPECT_TRUE(map.is_floor_cell(0.5, two_63));
    EXPECT_TRUE(map.is_floor_cell(3, 2.0));
    EXPECT_FALSE(map.is_floor_cell(0.5, 1e300));
    EXPECT_FALSE(map.is_floor_cell(3, 3));
}

// A task's colour map arrives reduced to what its pairs do to the palette, so that a long list
// costs nothing at each paint: every colour drawn under it is drawn as under all of its pairs.
TEST_F(MapViewTest, ColourMapsArriveReducedToTheirEffect) {
    struct Case {
        const char* what;
        std::vector<std::pair<std::int64_t, std::int64_t>> pairs;
        ColorMap reduced;
    };
    const std::int64_t far = std::int64_t{1} << 40;
    std::vector<std::pair<std::int64_t, std::int64_t>> repeated(150000, {6, 12});
    repeated.emplace_back(7, 13);
    const Case cases[] = {
        {"pairs in colour order", {{3, 4}, {1, 2}}, {{1, 2}, {3, 4}}},
        {"the last pair of a colour counts", {{5, 3}, {5, 4}, {1, 2}, {5, 9}}, {{1, 2}, {5, 9}}},
        {"a colour mapped back to itself", {{5, 3}, {5, 5}}, {}},
        {"mapping is not followed", {{1, 2}, {2, 3}}, {{1, 2}, {2, 3}}},
        {"pairs pal() ignores change nothing", {{5, 3}, {5, 256}, {5, -1}, {-1, 4}, {far, 2}, {5, far}}, {{5, 3}}},
        {"colours beyond the palette's 16", {{255, 1}, {2, 255}}, {{2, 255}, {255, 1}}},
        {"150,000 repeats of one pair", repeated, {{6, 12}, {7, 13}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FieldList pairs;
        ColorMap raw;
        for (const auto& [from, to] : c.pairs) {
            pairs.push_back(FieldValue::tuple({from, to}));
            const auto narrow = [](std::int64_t v) { return v == static_cast<int>(v) ? static_cast<int>(v) : -1; };
            raw.emplace_back(narrow(from), narrow(to));
        }
        const ColorMap reduced = to_color_map(FieldValue::list(std::move(pairs)));
        EXPECT_EQ(reduced, c.reduced);
        // A colour the palette leaves without a drawable one draws nothing: two colours beneath
        // tell that apart from drawing either.
        const auto drawn = [](const ColorMap& m, int colour, int beneath) {
            pyxel::pal();
            pyxel::pset(0, 0, beneath);
            MapView::set_colors(m);
            pyxel::pset(0, 0, colour);
            pyxel::pal();
            return pixel(0, 0);
        };
        for (int colour = 0; colour < 256; ++colour) {
            for (const int beneath : {0, 1}) {
                EXPECT_EQ(drawn(reduced, colour, beneath), drawn(raw, colour, beneath)) << colour;
            }
        }
    }
}

TEST(ColorMap, FromTaskValues) {
    EXPECT_TRUE(to_color_map(FieldValue()).empty());
    EXPECT_EQ(to_color_map(FieldValue::list({FieldValue::tuple({1, 2}), FieldValue::list({3, 4})})),
              (ColorMap{{1, 2}, {3, 4}}));
    EXPECT_THROW((void)to_color_map(FieldValue::list({FieldValue::tuple({1, 2, 3})})), ValueError);
    EXPECT_THROW((void)to_color_map(FieldValue::list({FieldValue(5)})), TypeError);
    EXPECT_THROW((void)to_color_map(FieldValue::list({FieldValue::tuple({1.5, 2})})), TypeError);
}

}  // namespace
}  // namespace quenmoor::testing
