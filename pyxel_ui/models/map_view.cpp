#include "pyxel_ui/models/map_view.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/pyxel/pyxel.hpp"
#include "platform/values/errors.hpp"
#include "pyxel_ui/models/floor_pattern.hpp"
#include "pyxel_ui/utils.hpp"

namespace quenmoor {
namespace {

constexpr int FLOOR_VARIANTS = 12;

// The tile table's entry; KeyError carrying the quoted name when it has none.
const BackgroundTile& tile_named(std::string_view name) {
    if (const BackgroundTile* tile = find_background_tile(name)) return *tile;
    std::string quoted(1, '\'');
    quoted.append(name).push_back('\'');
    throw KeyError(quoted);
}

int colour_of(const FieldValue& value) {
    const std::int64_t c = value.as_int();
    if (c < std::numeric_limits<int>::min() || c > std::numeric_limits<int>::max()) return -1;
    return static_cast<int>(c);
}

// The two values of a cell entry, unpacked as the server's language would. The view is
// returned whole: a pair of integers has its items in the view itself.
FieldItems unpack_pair(const FieldValue& entry, const char* what) {
    if (!entry.is_sequence()) {
        throw TypeError(std::string("cannot unpack non-sequence ") + entry.kind_name() + " in " + what);
    }
    const FieldItems parts = entry.items();
    if (parts.size() != 2) {
        throw ValueError(std::string(parts.size() < 2 ? "not enough" : "too many") +
                         " values to unpack (expected 2, got " + std::to_string(parts.size()) +
                         ") in " + what);
    }
    return parts;
}

double number_of(const FieldValue& value) {
    if (!value.is_number()) {
        throw TypeError(std::string("map coordinate must be a number, got ") + value.kind_name());
    }
    return value.as_double();
}

}  // namespace

MapView::MapView(PixelFont* font_, PixelPos start_pos_, PixelPos bounding_coordinate_,
                 ColorMap floor_color_map_, ColorMap wall_color_map_)
    : ViewSection(font_, start_pos_, bounding_coordinate_),
      floor_color_map(std::move(floor_color_map_)),
      wall_color_map(std::move(wall_color_map_)) {
    dungeon_floor_tile_names.reserve(FLOOR_VARIANTS);
    for (int i = 1; i <= FLOOR_VARIANTS; ++i) {
        dungeon_floor_tile_names.push_back("dungeon_floor_cracked_" + std::to_string(i));
    }
}

MapView::MapView(const MapViewParams& params)
    : MapView(params.font, params.start_pos, params.bounding_coordinate, params.floor_color_map,
              params.wall_color_map) {}

void MapView::_draw() {
    draw_map_background();
    draw_map_grid();
    draw_sprites();
}

void MapView::draw_map_background() {
    FloorPattern pattern(FLOOR_PATTERN_SEED);
    floor_tiles_.clear();
    for (const std::string& name : dungeon_floor_tile_names) floor_tiles_.push_back(&tile_named(name));
    if (floor_tiles_.empty()) throw ValueError("the map has no floor tile names to choose from");
    collect_floor_cells();

    for (const FieldValue& entry : valid_map_coordinates.items()) {
        const FieldItems xy = unpack_pair(entry, "valid_map_coordinates");
        const auto [x_px, y_px] = convert_grid_to_pixel_pos(number_of(xy[0]), number_of(xy[1]));
        const BackgroundTile& floor_tile =
            *floor_tiles_[pattern.choose(static_cast<std::uint32_t>(floor_tiles_.size()))];
        set_colors(floor_color_map);
        draw_tile(screen_coord(x_px), screen_coord(y_px), floor_tile.img_bank, floor_tile.u,
                  floor_tile.v, floor_tile.w, floor_tile.h);
        pyxel::pal();
        set_colors(wall_color_map);
        draw_necessary_walls(xy[0], xy[1], x_px, y_px);
        pyxel::pal();
    }
}

void MapView::draw_necessary_walls(const FieldValue& x, const FieldValue& y, double x_px, double y_px) {
    Number nx;
    Number ny;
    const bool comparable = to_number(x, nx) && to_number(y, ny);
    for (const WallDirection& wall : WALL_DIRECTIONS) {
        const auto [dx, dy] = wall.coord;
        if (comparable && has_floor({offset(nx, dx), offset(ny, dy)})) continue;
        const double x_wall = dx > 0 ? x_px + tile_width_px * dx : x_px + wall.width * dx;
        const double y_wall = dy > 0 ? y_px + tile_height_px * dy : y_px + wall.height * dy;
        const BackgroundTile& tile = tile_named(wall.wall_tile_name);
        draw_tile(screen_coord(x_wall), screen_coord(y_wall), tile.img_bank, tile.u, tile.v, tile.w,
                  tile.h);
    }
}

void MapView::draw_map_grid() {
    for (const FieldValue& entry : valid_map_coordinates.items()) {
        const FieldItems xy = unpack_pair(entry, "valid_map_coordinates");
        const auto [x_px, y_px] = convert_grid_to_pixel_pos(number_of(xy[0]), number_of(xy[1]));
        pyxel::rectb(screen_coord(x_px), screen_coord(y_px), tile_width_px, tile_height_px, GRID_COLOR);
    }
}

void MapView::set_colors(const ColorMap& mapping) {
    pyxel::pal();
    for (const auto& [orig_col, new_col] : mapping) pyxel::pal(orig_col, new_col);
}

void MapView::draw_sprites() {
    // A stable sort instead of one pass per priority value: the same order, and a huge
    // priority costs nothing.
    sprite_order_.clear();
    for (const auto& [id, entity] : entities) {
        if (entity.priority >= 0) sprite_order_.push_back(&entity);
    }
    std::stable_sort(sprite_order_.begin(), sprite_order_.end(),
                     [](const Entity* a, const Entity* b) { return a->priority < b->priority; });
    for (const Entity* entity : sprite_order_) {
        const Sprite& sprite = sprite_manager.get_sprite(entity->name, entity->animation_frame);
        draw_sprite(entity->x, entity->y, sprite, 0, entity->scale, entity->rotation);
    }
}

std::pair<double, double> MapView::convert_grid_to_pixel_pos(double tile_x, double tile_y) const {
    return {start_pos.x + tile_x * tile_width_px + WALL_THICKNESS,
            start_pos.y + tile_y * tile_height_px + WALL_THICKNESS};
}

PixelPos MapView::convert_grid_to_pixel_pos(int tile_x, int tile_y) const {
    const auto [x, y] = convert_grid_to_pixel_pos(static_cast<double>(tile_x), static_cast<double>(tile_y));
    return {screen_coord(x), screen_coord(y)};
}

bool MapView::is_floor_cell(double x, double y) const {
    Number nx;
    Number ny;
    if (!to_number(FieldValue(x), nx) || !to_number(FieldValue(y), ny)) return false;
    for (const FieldValue& entry : valid_map_coordinates.items()) {
        if (!entry.is_tuple() || entry.as_tuple().size() != 2) continue;
        Number ex;
        Number ey;
        if (to_number(entry.as_tuple()[0], ex) && to_number(entry.as_tuple()[1], ey) && ex == nx && ey == ny) {
            return true;
        }
    }
    return false;
}

bool MapView::to_number(const FieldValue& value, Number& out) {
    if (value.is_int()) {
        out = {true, value.as_int(), 0};
        return true;
    }
    if (!value.is_float()) return false;
    const double d = value.as_double();
    if (std::isnan(d)) return false;  // equal to nothing
    // Integral doubles of the int64 range compare as integers; 2^63 and beyond stay doubles.
    constexpr double two_63 = 9223372036854775808.0;
    if (d == std::floor(d) && d >= -two_63 && d < two_63) {
        out = {true, static_cast<std::int64_t>(d), 0};
    } else {
        out = {false, 0, d};
    }
    return true;
}

MapView::Number MapView::offset(const Number& n, int delta) {
    if (!n.integral) {
        Number r;
        to_number(FieldValue(n.d + delta), r);
        return r;
    }
    std::int64_t sum = 0;
    if (!__builtin_add_overflow(n.i, std::int64_t{delta}, &sum)) return {true, sum, 0};
    return {false, 0, static_cast<double>(n.i) + delta};  // past the int64 range
}

void MapView::collect_floor_cells() {
    floor_cells_.clear();
    for (const FieldValue& entry : valid_map_coordinates.items()) {
        // A neighbour is a tuple: lists and other shapes never equal it.
        if (!entry.is_tuple() || entry.as_tuple().size() != 2) continue;
        Cell cell;
        if (to_number(entry.as_tuple()[0], cell.first) && to_number(entry.as_tuple()[1], cell.second)) {
            floor_cells_.push_back(cell);
        }
    }
    std::sort(floor_cells_.begin(), floor_cells_.end());

    grid_w_ = grid_h_ = 0;
    if (floor_cells_.empty() || !floor_cells_.front().first.integral) return;
    std::int64_t y0 = std::numeric_limits<std::int64_t>::max();
    std::int64_t y1 = std::numeric_limits<std::int64_t>::min();
    for (const auto& [x, y] : floor_cells_) {
        if (!y.integral) return;
        y0 = std::min(y0, y.i);
        y1 = std::max(y1, y.i);
    }
    // Non-integral values sort before integral ones, so the x range is front to back. The box
    // is small for any map that fits a screen; others keep the sorted search.
    constexpr std::int64_t max_side = 4096;
    const std::int64_t x0 = floor_cells_.front().first.i;
    const std::int64_t x1 = floor_cells_.back().first.i;
    std::int64_t x_span = 0;
    std::int64_t y_span = 0;
    if (__builtin_sub_overflow(x1, x0, &x_span) || __builtin_sub_overflow(y1, y0, &y_span) ||
        x_span >= max_side || y_span >= max_side) {
        return;
    }
    grid_x0_ = x0;
    grid_y0_ = y0;
    grid_w_ = x1 - x0 + 1;
    grid_h_ = y1 - y0 + 1;
    floor_grid_.assign(static_cast<std::size_t>(grid_w_ * grid_h_), 0);
    for (const auto& [x, y] : floor_cells_) {
        floor_grid_[static_cast<std::size_t>((y.i - y0) * grid_w_ + (x.i - x0))] = 1;
    }
}

bool MapView::has_floor(const Cell& cell) const {
    if (grid_w_ > 0) {
        const auto& [x, y] = cell;
        if (!x.integral || !y.integral) return false;  // every floor cell is integral then
        if (x.i < grid_x0_ || y.i < grid_y0_ || x.i - grid_x0_ >= grid_w_ || y.i - grid_y0_ >= grid_h_) {
            return false;
        }
        return floor_grid_[static_cast<std::size_t>((y.i - grid_y0_) * grid_w_ + (x.i - grid_x0_))] != 0;
    }
    return std::binary_search(floor_cells_.begin(), floor_cells_.end(), cell);
}

ColorMap to_color_map(const FieldValue& value) {
    ColorMap out;
    if (value.is_none()) return out;
    if (!value.is_sequence()) {
        throw TypeError(std::string("a colour map must be a list of pairs, got ") + value.kind_name());
    }
    for (const FieldValue& pair : value.items()) {
        const FieldItems from_to = unpack_pair(pair, "colour map");
        out.emplace_back(colour_of(from_to[0]), colour_of(from_to[1]));
    }
    return out;
}

}  // namespace quenmoor
