#include "pyxel_ui/models/map_view.hpp"

#include <algorithm>
#include <bit>
#include <limits>
#include <unordered_set>

#include "platform/pyxel/pyxel.hpp"
#include "platform/values/errors.hpp"
#include "pyxel_ui/models/floor_pattern.hpp"
#include "pyxel_ui/utils.hpp"

namespace quenmoor {
namespace {

constexpr int FLOOR_VARIANTS = 12;
constexpr int kPaletteColours = 256;  // the colours pal() maps from and to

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

// The two values of a cell entry, unpacked as the server's language would.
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

// The cell of a floor-list entry in tile units; the failures of a malformed entry.
std::pair<double, double> coordinates_of(const FieldValue& entry) {
    const FieldItems xy = unpack_pair(entry, "valid_map_coordinates");
    return {number_of(xy[0]), number_of(xy[1])};
}

std::vector<std::string> floor_tile_names() {
    std::vector<std::string> names;
    names.reserve(FLOOR_VARIANTS);
    for (int i = 1; i <= FLOOR_VARIANTS; ++i) names.push_back("dungeon_floor_cracked_" + std::to_string(i));
    return names;
}

}  // namespace

MapView::MapView(PixelFont* font_, PixelPos start_pos_, PixelPos bounding_coordinate_,
                 ColorMap floor_color_map_, ColorMap wall_color_map_)
    : ViewSection(font_, start_pos_, bounding_coordinate_),
      dungeon_floor_tile_names(floor_tile_names()),
      floor_color_map(std::move(floor_color_map_)),
      wall_color_map(std::move(wall_color_map_)) {}

MapView::MapView(const MapViewParams& params)
    : MapView(params.font, params.start_pos, params.bounding_coordinate, params.floor_color_map,
              params.wall_color_map) {}

void MapView::_draw() {
    draw_map_background();
    draw_map_grid();
    draw_sprites();
}

void MapView::set_valid_map_coordinates(FieldValue cells) {
    valid_map_coordinates_ = std::move(cells);
    collect_floor_cells();
    plan_paints();
}

void MapView::draw_map_background() {
    floor_tiles_.clear();
    for (const std::string& name : dungeon_floor_tile_names) floor_tiles_.push_back(&tile_named(name));
    // A run's floors under the floor palette, then its walls under the wall palette: within a
    // run that gives the pixels of painting entry by entry.
    for (std::size_t begin = 0; begin < paints_.size();) {
        std::size_t end = begin + 1;
        while (end < paints_.size() && !paints_[end].starts_run) ++end;
        set_colors(floor_color_map);
        for (std::size_t k = begin; k < end; ++k) {
            const auto [x_px, y_px] = convert_grid_to_pixel_pos(paints_[k].x, paints_[k].y);
            const BackgroundTile& floor_tile = *floor_tiles_[paints_[k].variant];
            draw_tile(screen_coord(x_px), screen_coord(y_px), floor_tile.img_bank, floor_tile.u,
                      floor_tile.v, floor_tile.w, floor_tile.h);
        }
        set_colors(wall_color_map);
        for (std::size_t k = begin; k < end; ++k) {
            const auto [x_px, y_px] = convert_grid_to_pixel_pos(paints_[k].x, paints_[k].y);
            draw_walls(paints_[k].walls, x_px, y_px);
        }
        begin = end;
    }
    pyxel::pal();
    if (malformed_) std::rethrow_exception(malformed_);
}

void MapView::draw_walls(std::uint8_t walls, double x_px, double y_px) const {
    for (std::size_t k = 0; k < WALL_DIRECTIONS.size(); ++k) {
        if ((walls >> k & 1U) == 0) continue;
        const WallDirection& wall = WALL_DIRECTIONS[k];
        const auto [dx, dy] = wall.coord;
        const double x_wall = dx > 0 ? x_px + tile_width_px * dx : x_px + wall.width * dx;
        const double y_wall = dy > 0 ? y_px + tile_height_px * dy : y_px + wall.height * dy;
        const BackgroundTile& tile = tile_named(wall.wall_tile_name);
        draw_tile(screen_coord(x_wall), screen_coord(y_wall), tile.img_bank, tile.u, tile.v, tile.w,
                  tile.h);
    }
}

void MapView::draw_map_grid() {
    // A cell recurs among the paints only with other floor variants; its outline is the same.
    for (const FloorPaint& paint : paints_) {
        const auto [x_px, y_px] = convert_grid_to_pixel_pos(paint.x, paint.y);
        pyxel::rectb(screen_coord(x_px), screen_coord(y_px), tile_width_px, tile_height_px, GRID_COLOR);
    }
    if (malformed_) std::rethrow_exception(malformed_);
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
        if (is_drawn(entity)) sprite_order_.push_back(&entity);
    }
    // A fractional priority falls between the integers around it.
    std::stable_sort(sprite_order_.begin(), sprite_order_.end(),
                     [](const Entity* a, const Entity* b) { return drawn_before(*a, *b); });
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
    CellCoordinate cx;
    CellCoordinate cy;
    return to_cell_coordinate(FieldValue(x), cx) && to_cell_coordinate(FieldValue(y), cy) && has_floor({cx, cy});
}

MapView::PaintKey MapView::paint_key(const FieldValue& x, const FieldValue& y, std::uint32_t variant) {
    PaintKey key{0, 0, variant};
    const FieldValue* coordinates[] = {&x, &y};
    for (std::size_t k = 0; k < 2; ++k) {
        CellCoordinate n{false, 0, std::numeric_limits<double>::quiet_NaN()};  // a NaN stays this one
        to_cell_coordinate(*coordinates[k], n);
        key[k] = n.integral ? std::bit_cast<std::uint64_t>(n.i) : std::bit_cast<std::uint64_t>(n.d);
        if (n.integral) key[2] |= std::uint64_t{1} << (32 + k);
    }
    return key;
}

void MapView::collect_floor_cells() {
    const FieldItems entries = valid_map_coordinates_.items();
    // A new set, not a cleared one: a small map after a large one keeps no large table.
    FloorCellSet cells;
    cells.reserve(entries.size());
    for (const FieldValue& entry : entries) {
        // A neighbour is a tuple: lists and other shapes never equal it.
        if (!entry.is_tuple() || entry.as_tuple().size() != 2) continue;
        FloorCell cell;
        if (to_cell_coordinate(entry.as_tuple()[0], cell.first) &&
            to_cell_coordinate(entry.as_tuple()[1], cell.second)) {
            cells.insert(cell);
        }
    }
    floor_cells_ = std::move(cells);
}

void MapView::plan_paints() {
    paints_.clear();
    malformed_ = nullptr;
    const FieldItems entries = valid_map_coordinates_.items();
    // One floor choice per entry, in list order, up to the first malformed entry.
    const auto variant_count = static_cast<std::uint32_t>(dungeon_floor_tile_names.size());
    FloorPattern pattern(FLOOR_PATTERN_SEED);
    std::vector<std::uint32_t> variants;
    for (const FieldValue& entry : entries) {
        try {
            (void)coordinates_of(entry);
        } catch (const Error&) {
            malformed_ = std::current_exception();
            break;
        }
        variants.push_back(static_cast<std::uint32_t>(pattern.choose(variant_count)));
    }
    // A paint sets the same pixels to the same colours whatever lies beneath, so of equal paints
    // only the last counts: walking back from the end, each is kept the first time it is met.
    struct KeyHash {
        std::size_t operator()(const PaintKey& k) const noexcept {
            constexpr std::uint64_t odd = 0x9e3779b97f4a7c15ULL;
            const std::uint64_t h = ((k[0] * odd) ^ k[1]) * odd ^ k[2];
            return static_cast<std::size_t>(h ^ (h >> 31));
        }
    };
    std::unordered_set<PaintKey, KeyHash> seen;
    for (std::size_t k = variants.size(); k-- > 0;) {
        const FieldItems xy = entries[k].items();
        if (!seen.insert(paint_key(xy[0], xy[1], variants[k])).second) continue;
        const auto [x, y] = coordinates_of(entries[k]);
        paints_.push_back({x, y, variants[k], walls_of(xy[0], xy[1])});
    }
    std::reverse(paints_.begin(), paints_.end());
    split_into_runs();
}

void MapView::split_into_runs() {
    // A wall strip lies inside the square of the cell it faces, a floor tile fills its own cell's
    // square, and the squares of whole-number cells do not overlap. So a floor covers an earlier
    // wall only when it is painted on the very cell that wall faces (an entry that is not a
    // tuple, and so no neighbour), or when a cell is fractional. Such a floor starts a new run,
    // and a fractional cell has a run to itself.
    // Each cell that a wall faces, with the run of the last such wall. Stamped instead of
    // cleared at every run: clearing a hashed set costs its whole table, however few cells the
    // run added.
    FloorCellMap<std::size_t> faced;
    std::size_t run = 0;
    bool after_fractional = false;
    for (FloorPaint& paint : paints_) {
        FloorCell cell;
        const bool whole = to_cell_coordinate(FieldValue(paint.x), cell.first) && cell.first.integral &&
                           to_cell_coordinate(FieldValue(paint.y), cell.second) && cell.second.integral;
        const auto facing = faced.find(cell);
        if (!whole || after_fractional || (facing != faced.end() && facing->second == run)) {
            paint.starts_run = true;
            ++run;
        }
        after_fractional = !whole;
        if (!whole) continue;
        for (std::size_t k = 0; k < WALL_DIRECTIONS.size(); ++k) {
            if ((paint.walls >> k & 1U) == 0) continue;
            const auto [dx, dy] = WALL_DIRECTIONS[k].coord;
            faced.insert_or_assign(FloorCell{offset(cell.first, dx), offset(cell.second, dy)}, run);
        }
    }
}

std::uint8_t MapView::walls_of(const FieldValue& x, const FieldValue& y) const {
    CellCoordinate cx;
    CellCoordinate cy;
    const bool comparable = to_cell_coordinate(x, cx) && to_cell_coordinate(y, cy);
    std::uint8_t walls = 0;
    for (std::size_t k = 0; k < WALL_DIRECTIONS.size(); ++k) {
        const auto [dx, dy] = WALL_DIRECTIONS[k].coord;
        if (comparable && has_floor({offset(cx, dx), offset(cy, dy)})) continue;
        walls = static_cast<std::uint8_t>(walls | 1U << k);
    }
    return walls;
}

bool MapView::has_floor(const FloorCell& cell) const {
    return floor_cells_.contains(cell);
}

ColorMap to_color_map(const FieldValue& value) {
    ColorMap out;
    if (value.is_none()) return out;
    if (!value.is_sequence()) {
        throw TypeError(std::string("a colour map must be a list of pairs, got ") + value.kind_name());
    }
    // What the pairs leave in the palette: pal() ignores a pair with a colour outside 0-255,
    // and of the others the last one of each colour counts.
    std::array<int, kPaletteColours> mapped{};
    for (int c = 0; c < kPaletteColours; ++c) mapped[static_cast<std::size_t>(c)] = c;
    const auto in_palette = [](int c) { return c >= 0 && c < kPaletteColours; };
    for (const FieldValue& pair : value.items()) {
        const FieldItems from_to = unpack_pair(pair, "colour map");
        const int from = colour_of(from_to[0]);
        const int to = colour_of(from_to[1]);
        if (in_palette(from) && in_palette(to)) mapped[static_cast<std::size_t>(from)] = to;
    }
    for (int c = 0; c < kPaletteColours; ++c) {
        if (mapped[static_cast<std::size_t>(c)] != c) out.emplace_back(c, mapped[static_cast<std::size_t>(c)]);
    }
    return out;
}

}  // namespace quenmoor
