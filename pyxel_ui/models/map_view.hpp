#pragma once
// The dungeon map: a floor tile on every floor cell, a wall strip along every edge that borders
// no other floor cell, a dark outline on every cell, and the entities' sprites on top in
// priority order. Nothing is cached between paints: each paint works from the fields.
//
// Data choices: valid_map_coordinates is the FieldValue list the server sent, stored as
// delivered (tuples stay tuples, so a list entry never matches a cell the front end builds);
// it is read at the point of use. The colour maps and the entity table are typed, as the view
// parameters and the tasks build them.

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/values/field_value.hpp"
#include "pyxel_ui/constants.hpp"
#include "pyxel_ui/models/entity_table.hpp"
#include "pyxel_ui/models/view_params.hpp"
#include "pyxel_ui/models/view_section.hpp"
#include "pyxel_ui/views/sprite.hpp"

namespace quenmoor {

class MapView : public ViewSection {
public:
    MapView(PixelFont* font, PixelPos start_pos, PixelPos bounding_coordinate,
            ColorMap floor_color_map = {}, ColorMap wall_color_map = {});
    explicit MapView(const MapViewParams& params);

    // Seeds the floor generator and paints every cell's floor tile and walls, in list order.
    // TypeError or ValueError at the first entry that is not a pair of two numbers; what was
    // painted before it stays.
    void draw_map_background();
    // The wall strips of cell (x, y) whose top-left pixel is (x_px, y_px): one towards every
    // neighbour that is not a floor cell, right, left, below, above.
    void draw_necessary_walls(const FieldValue& x, const FieldValue& y, double x_px, double y_px);
    // A one-pixel GRID_COLOR outline on every cell's own edge pixels.
    void draw_map_grid();
    // Resets the palette, then applies each (from, to) pair.
    static void set_colors(const ColorMap& mapping);
    // Every entity with a priority of 0 or more, lowest priority first, equal priorities in
    // table order. Paints whatever the flags say. KeyError for a name or frame without sprite.
    void draw_sprites();

    // Top-left pixel of a tile; no membership or range check.
    [[nodiscard]] std::pair<double, double> convert_grid_to_pixel_pos(double tile_x, double tile_y) const;
    [[nodiscard]] PixelPos convert_grid_to_pixel_pos(int tile_x, int tile_y) const;

    // Whether the tuple (x, y) is in valid_map_coordinates, compared by value as the server's
    // language does: only tuple entries of two numbers can match, and 3 equals 3.0.
    [[nodiscard]] bool is_floor_cell(double x, double y) const;

    std::vector<std::string> dungeon_floor_tile_names;  // "dungeon_floor_cracked_1" .. "_12"
    FieldValue valid_map_coordinates = FieldValue::list();  // (column, row) pairs as sent
    int tile_width_px = BITS;
    int tile_height_px = BITS;
    SpriteManager sprite_manager;
    EntityTable entities;
    ColorMap floor_color_map;  // none from the server arrives as an empty map
    ColorMap wall_color_map;

protected:
    void _draw() override;

private:
    // A cell coordinate reduced for exact comparison: integral values as integers, others as
    // doubles, so that 3 and 3.0 compare equal and nothing is rounded.
    struct Number {
        bool integral = true;
        std::int64_t i = 0;
        double d = 0;
        friend bool operator==(const Number&, const Number&) = default;
        friend auto operator<=>(const Number& a, const Number& b) = default;
    };
    using Cell = std::pair<Number, Number>;
    static bool to_number(const FieldValue& value, Number& out);
    static Number offset(const Number& n, int delta);
    // Fills floor_cells_ (sorted) from the tuple entries of valid_map_coordinates.
    void collect_floor_cells();
    [[nodiscard]] bool has_floor(const Cell& cell) const;

    // Scratch of one paint, kept for its capacity: the tuple cells, sorted, and, when they
    // are all integers within a small box, a bitmap of that box for the wall test.
    std::vector<Cell> floor_cells_;
    std::vector<std::uint8_t> floor_grid_;
    std::int64_t grid_x0_ = 0, grid_y0_ = 0, grid_w_ = 0, grid_h_ = 0;
    std::vector<const Entity*> sprite_order_;       // likewise
    std::vector<const BackgroundTile*> floor_tiles_;  // dungeon_floor_tile_names, looked up once
};

// The colour map of a task value: none gives an empty map; otherwise a list or tuple of
// (from, to) pairs of integers. TypeError or ValueError for anything else. Colours beyond
// the int range become -1, which the engine ignores like any colour outside its palette.
[[nodiscard]] ColorMap to_color_map(const FieldValue& value);

}  // namespace quenmoor
