#pragma once
// The dungeon map: a floor tile on every floor cell, a wall strip along every edge that borders
// no other floor cell, a dark outline on every cell, and the entities' sprites on top in
// priority order.
//
// Data choices: valid_map_coordinates is the FieldValue list the server sent, stored as
// delivered (tuples stay tuples, so a list entry never matches a cell the front end builds).
// When it is set, the section works out once what a paint of it draws: the floor cells for the
// membership tests, and the background's paints in list order, one floor choice per entry from
// seed 100, leaving out every paint that a later identical one repaints. A list that repeats
// cells thus paints each cell at most once per floor variant, and the pixels are those of
// painting every entry. The paints are split into runs, each painted as floors then walls, so
// that the palette is set once per layer; a normal map is one run. The colour maps and the
// entity table are typed, as the view parameters and the tasks build them (a task's map reduced
// to what it does to the palette), and are read at each paint.

#include <array>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>
#include <utility>
#include <vector>

#include "platform/values/field_value.hpp"
#include "pyxel_ui/constants.hpp"
#include "pyxel_ui/models/entity_table.hpp"
#include "pyxel_ui/models/floor_cell.hpp"
#include "pyxel_ui/models/view_params.hpp"
#include "pyxel_ui/models/view_section.hpp"
#include "pyxel_ui/views/sprite.hpp"

namespace quenmoor {

class MapView : public ViewSection {
public:
    MapView(PixelFont* font, PixelPos start_pos, PixelPos bounding_coordinate,
            ColorMap floor_color_map = {}, ColorMap wall_color_map = {});
    explicit MapView(const MapViewParams& params);

    // Stores the floor cells as delivered and works out what a paint of them draws.
    void set_valid_map_coordinates(FieldValue cells);
    // The (column, row) pairs as sent.
    [[nodiscard]] const FieldValue& valid_map_coordinates() const { return valid_map_coordinates_; }

    // Every cell's floor tile and walls, in list order, the floors chosen from seed 100 one per
    // entry. TypeError or ValueError at the first entry that is not a pair of two numbers; what
    // was painted before it stays.
    void draw_map_background();
    // A one-pixel GRID_COLOR outline on every cell's own edge pixels; the same failure.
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
    // language does: only tuple entries of two numbers can match, and 3 equals 3.0. A search of
    // the distinct cells, not a walk of the list.
    [[nodiscard]] bool is_floor_cell(double x, double y) const;

    const std::vector<std::string> dungeon_floor_tile_names;  // "dungeon_floor_cracked_1" .. "_12"
    int tile_width_px = BITS;
    int tile_height_px = BITS;
    SpriteManager sprite_manager;
    EntityTable entities;
    ColorMap floor_color_map;  // none from the server arrives as an empty map
    ColorMap wall_color_map;

protected:
    void _draw() override;

private:
    // One entry's share of the background: its cell in tile units (converted to pixels at each
    // paint), its floor variant and the wall strips it draws, one bit per WALL_DIRECTIONS entry.
    // A run starts where painting floors then walls would change a pixel.
    struct FloorPaint {
        double x = 0;
        double y = 0;
        std::uint32_t variant = 0;
        std::uint8_t walls = 0;
        bool starts_run = false;
    };
    // What decides an entry's paint besides the list: its coordinates by value (3 and 3.0
    // alike, any NaN like any other) and its floor variant. Equal keys paint equal pixels.
    using PaintKey = std::array<std::uint64_t, 3>;
    static PaintKey paint_key(const FieldValue& x, const FieldValue& y, std::uint32_t variant);
    // Fills floor_cells_, paints_ and malformed_ from valid_map_coordinates_.
    void collect_floor_cells();
    void plan_paints();
    // Marks the paints that start a run, so that no floor of a run covers an earlier wall of it.
    void split_into_runs();
    // The walls that cell (x, y) draws: one towards every neighbour that is not a floor cell.
    [[nodiscard]] std::uint8_t walls_of(const FieldValue& x, const FieldValue& y) const;
    void draw_walls(std::uint8_t walls, double x_px, double y_px) const;
    [[nodiscard]] bool has_floor(const FloorCell& cell) const;

    FieldValue valid_map_coordinates_ = FieldValue::list();
    // Worked out from the list when it is set: the tuple cells; the paints in order; and the
    // failure of the first malformed entry, raised after the paints before it.
    FloorCellSet floor_cells_;
    std::vector<FloorPaint> paints_;
    std::exception_ptr malformed_;
    std::vector<const Entity*> sprite_order_;         // scratch of one paint, kept for its capacity
    std::vector<const BackgroundTile*> floor_tiles_;  // dungeon_floor_tile_names, looked up once
};

// The colour map of a task value: none gives an empty map; otherwise a list or tuple of
// (from, to) pairs of integers. TypeError or ValueError for anything else. The map is what the
// pairs do to the palette: one pair per colour that they change, in colour order (a pair that
// pal() would ignore changes nothing, and of a colour's pairs the last one counts).
[[nodiscard]] ColorMap to_color_map(const FieldValue& value);

}  // namespace quenmoor
