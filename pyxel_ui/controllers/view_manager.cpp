/*
 * Owns the list of drawn sections and switches it between two layouts: the carousel screen, built
 * at construction, and the five-section game screen. Each layout step adds a content section built
 * by ViewFactory, then its borders, to views, and a typed field keeps the content section for the
 * update methods. Those methods go through game_section, which returns null until a game screen
 * exists, so server data that comes earlier is dropped. The geometry helpers convert between map
 * tiles and pixels through the map section. personal_log exists from construction on, because both
 * screens lay one out.
 */
#include "pyxel_ui/controllers/view_manager.hpp"

#include <algorithm>
#include <limits>
#include <utility>

#include "platform/pyxel/pyxel.hpp"
#include "platform/values/errors.hpp"
#include "platform/values/print.hpp"
#include "pyxel_ui/constants.hpp"
#include "pyxel_ui/utils.hpp"

// A section kind left out of a switch over the game screen's sections, or over the steps of
// reset_self, would be skipped without a word: here that is an error, not a warning.
#pragma GCC diagnostic error "-Wswitch"

namespace quenmoor {
namespace {

// Border widths [top, right, bottom, left] of the two screens' sections.
const BorderWidths kInitiativeBarBorders = {4, 0, 0, 10};
const BorderWidths kMapBorders = {10, 10, 0, 10};
const BorderWidths kGameLogBorders = {4, 4, 0, 0};
const BorderWidths kActionCardBorders = {0, 10, 10, 10};
const BorderWidths kPersonalLogBorders = {60, 10, 0, 10};
const BorderWidths kCarouselBorders = {10, 30, 0, 30};
// Used as the personal log's font colour.
constexpr int kPersonalLogColor = 2;
// get_views_for_coordinate_px also probes this many pixels to the right of and below the given
// point.
constexpr int kProbeOffset = 16;

struct GameSectionRow {
    GameSection kind;
    std::string_view name;  // for messages
};

// The one list of the game screen's sections, in layout order, which the layout, the check of
// a laid-out screen and reset_self walk.
constexpr GameSectionRow kGameScreen[] = {
    {GameSection::initiative_bar, "initiative bar"},
    {GameSection::map, "map"},
    {GameSection::game_log, "game log"},
    {GameSection::action_cards, "action cards"},
    {GameSection::personal_log, "personal log"},
};

constexpr bool lists_each_section_once_in_order() {
    for (std::size_t k = 0; k < std::size(kGameScreen); ++k) {
        // Row k must hold enum value k, so no kind appears twice and the layout follows the enum's
        // order.
        if (static_cast<std::size_t>(kGameScreen[k].kind) != k) return false;
    }
    return true;
}
static_assert(lists_each_section_once_in_order(), "the game screen lists its sections in the enum's order, once each");

// What reset_self does, in its own order: some sections take two steps, apart.
enum class ResetStep {
    initiative_bar,
    map_floor,
    action_cards,
    game_log_lines,
    personal_log,
    map_entities,
    game_log_header,
};

struct ResetRow {
    ResetStep step;
    GameSection empties;
};

// The map's floor is reset before its entities, and the game log's lines before its header; each
// step calls an update method that draws at once.
constexpr ResetRow kResetOrder[] = {
    {ResetStep::initiative_bar, GameSection::initiative_bar},
    {ResetStep::map_floor, GameSection::map},
    {ResetStep::action_cards, GameSection::action_cards},
    {ResetStep::game_log_lines, GameSection::game_log},
    {ResetStep::personal_log, GameSection::personal_log},
    {ResetStep::map_entities, GameSection::map},
    {ResetStep::game_log_header, GameSection::game_log},
};

constexpr bool resets_every_section() {
    for (const GameSectionRow& row : kGameScreen) {
        bool found = false;
        // Checks only that each section is emptied by at least one step, not the order of the
        // steps.
        for (const ResetRow& reset : kResetOrder) found = found || reset.empties == row.kind;
        if (!found) return false;
    }
    return true;
}
static_assert(resets_every_section(), "reset_self empties every section of the game screen");

using MakeCarousel = std::shared_ptr<CarouselView> (*)(const SectionKwargs&);

struct CarouselKind {
    std::string_view name;
    MakeCarousel make;
};

// Wraps make_section<View> as a plain function that returns the CarouselView base, so the kinds
// fit in a constexpr table.
template <class View>
std::shared_ptr<CarouselView> make_carousel(const SectionKwargs& kwargs) {
    return make_section<View>(kwargs);
}

// The carousel kinds a carousel screen may be laid out with, by class name.
constexpr CarouselKind kCarouselKinds[] = {
    {"CharacterPickerView", &make_carousel<CharacterPickerView>},
    {"ActionCardView", &make_carousel<ActionCardView>},
};

template <class T>
bool has_items(const std::vector<T>& list) {
    return !list.empty();
}

// tile * size + (start + offset), refused when it leaves the pixel range: tiles come from the server.
int tile_corner(std::int64_t tile, int size, int start, std::int64_t offset) {
    // Computed in 64 bits with overflow checks: tile 3, size 32, start 10 and offset 0 give 106,
    // while tile 2^40 throws ValueError instead of wrapping.
    std::int64_t scaled = 0;
    std::int64_t base = 0;
    std::int64_t corner = 0;
    if (__builtin_mul_overflow(tile, std::int64_t{size}, &scaled) ||
        __builtin_add_overflow(std::int64_t{start}, offset, &base) || __builtin_add_overflow(scaled, base, &corner) ||
        corner < std::numeric_limits<int>::min() || corner > std::numeric_limits<int>::max())
        throw ValueError("Tile position out of range: " + std::to_string(tile));
    return static_cast<int>(corner);
}

}  // namespace

// map_view_border is 10, the map's left and top border in kMapBorders, plus WALL_THICKNESS, which
// gives 18.
ViewManager::ViewManager(int pyxel_width, int pyxel_height)
    : map_view_border(10 + WALL_THICKNESS),
      font(std::make_unique<PixelFont>("../" + std::string(FONT_PATH))),
      canvas_width(pyxel_width),
      canvas_height(pyxel_height) {
    // Laid out at construction, so personal_log and carousel_view exist before any update call.
    load_carousel_log_screen("CharacterPickerView");
}

template <class View>
std::shared_ptr<View> ViewManager::add_framed(FramedView<View> framed) {
    // Content goes first, then borders; load_game_screen relies on views[first] being the content
    // section.
    views.push_back(framed.view);
    for (auto& border : framed.borders) views.push_back(std::move(border));
    return std::move(framed.view);
}

void ViewManager::clear_current_views() {
    // Each section is drawn once more with drawable and active false. Only views is emptied: the
    // typed section fields keep their pointers.
    for (const auto& section : views) turn_off_view_section(*section);
    views.clear();
    clear_screen();
}

// Fills the whole canvas with palette index 0.
void ViewManager::clear_screen() const { pyxel::rect(0, 0, canvas_width, canvas_height, 0); }

void ViewManager::load_game_screen(const ColorMap& floor_color_map, const ColorMap& wall_color_map) {
    clear_current_views();
    for (const GameSectionRow& row : kGameScreen) {
        // Its field must hold the content section this step added, not one of an earlier screen.
        const std::size_t first = views.size();
        lay_out(row.kind, floor_color_map, wall_color_map);
        // Fails when a step added nothing or its typed field points at some other section.
        if (views.size() == first || section(row.kind) != views[first].get())
            throw AssertionError("The game screen's layout left out its " + std::string(row.name));
    }
    // Once set, game_section returns sections instead of null.
    has_game_screen_ = true;
}

void ViewManager::lay_out(GameSection kind, const ColorMap& floor_color_map, const ColorMap& wall_color_map) {
    PixelFont* f = font.get();
    switch (kind) {
        case GameSection::initiative_bar:
            // Bar from (0,0) to (352,64): eleven tiles wide and two tall.
            initiative_bar_view = add_framed(view_factory.create_view_with_border<InitiativeBarView>(
                ViewParams(f, {0, 0}, {BITS * 11, BITS * 2}), kInitiativeBarBorders));
            return;
        case GameSection::map: {
            // Reads initiative_bar_view, so the bar has to be laid out first, which kGameScreen's
            // order ensures. The map runs from (0,64) to (352,416).
            const PixelPos bar_end = initiative_bar_view->end_pos;
            map_view = add_framed(view_factory.create_view_with_border<MapView>(
                MapViewParams(f, {0, bar_end.y}, {bar_end.x, BITS * 11 + bar_end.y}, floor_color_map, wall_color_map),
                kMapBorders));
            return;
        }
        case GameSection::game_log:
            // From x 352 to the canvas's right edge, as tall as the map's bottom reaches.
            log_view = add_framed(view_factory.create_view_with_border<LogView>(
                ViewParams(f, {11 * BITS, 0}, {canvas_width, map_view->end_pos.y}), kGameLogBorders));
            return;
        case GameSection::action_cards: {
            const int map_bottom = map_view->end_pos.y;
            // Starts at the map's bottom and is 6 * 32 + 10 = 202 pixels tall.
            action_card_view = add_framed(view_factory.create_view_with_border<ActionCardView>(
                ViewParams(f, {0, map_bottom}, {canvas_width, map_bottom + 6 * BITS + 10}), kActionCardBorders));
            return;
        }
        case GameSection::personal_log:
            // The personal log fills the space from the action cards' bottom to the canvas's
            // bottom.
            lay_out_personal_log(action_card_view->end_pos.y);
            return;
    }
}

void ViewManager::lay_out_personal_log(int top) {
    personal_log = add_framed(view_factory.create_view_with_border<LogView>(
        ViewParams(font.get(), {0, top}, {canvas_width, canvas_height}), kPersonalLogBorders));
    personal_log->font_color = kPersonalLogColor;
    personal_log->display_round_turn = false;
}

const ViewSection* ViewManager::section(GameSection kind) const {
    switch (kind) {
        case GameSection::initiative_bar: return initiative_bar_view.get();
        case GameSection::map: return map_view.get();
        case GameSection::game_log: return log_view.get();
        case GameSection::action_cards: return action_card_view.get();
        case GameSection::personal_log: return personal_log.get();
    }
    return nullptr;
}

template <class View>
View* ViewManager::game_section(const std::shared_ptr<View>& field) const {
    // Null before the first game screen, so updates are ignored then; after it, a missing field is
    // an assertion.
    if (!has_game_screen_) return nullptr;
    if (!field) throw AssertionError("A game-screen section was not laid out");
    return field.get();
}

void ViewManager::load_carousel_log_screen(std::string_view carousel_type) {
    // Found first, so that an unknown name changes nothing.
    const auto* kind = std::find_if(std::begin(kCarouselKinds), std::end(kCarouselKinds),
                                    [&](const CarouselKind& k) { return k.name == carousel_type; });
    if (kind == std::end(kCarouselKinds))
        throw ValueError("Unknown carousel kind: " + std::string(carousel_type));

    clear_current_views();
    // Full width and 512 pixels tall, with the personal log below it down to the canvas's bottom,
    // 820 by default.
    carousel_view = add_framed(view_factory.create_view_with_border_by<CarouselView>(
        kind->make, ViewParams(font.get(), {0, 0}, {canvas_width, BITS * 16}), kCarouselBorders));
    lay_out_personal_log(carousel_view->end_pos.y);
}

void ViewManager::turn_off_view_section(ViewSection& view_section) {
    view_section.drawable = false;
    view_section.active = false;
    // Drawn after the flags are cleared.
    view_section.draw();
}

void ViewManager::turn_on_view_section(ViewSection& view_section) {
    view_section.drawable = true;
    view_section.active = true;
    // Redraws every section, not only this one.
    draw_whole_game();
}

void ViewManager::draw_whole_game() {
    for (const auto& section : views) section->draw();
}

// ---- data updates ----

void ViewManager::update_log(std::vector<std::string> log) {
    LogView* game_log = game_section(log_view);
    if (!game_log) return;
    // Captured before the move empties log.
    const bool has_lines = !log.empty();
    game_log->set_log(std::move(log));
    // An empty log leaves drawable as it was, but the section is still drawn.
    if (has_lines) game_log->drawable = true;
    game_log->draw();
}

void ViewManager::update_round_turn(std::int64_t round_number, std::string acting_character_name) {
    LogView* game_log = game_section(log_view);
    if (!game_log) return;
    game_log->round_number = round_number;
    game_log->acting_character_name = std::move(acting_character_name);
    // The header shows only for a positive round and a non-empty name; reset_self passes (0, "")
    // to hide it.
    game_log->drawable = round_number > 0 && !game_log->acting_character_name.empty();
    game_log->is_log_changed = true;
    game_log->draw();
}

void ViewManager::update_initiative_bar(BarNames sprite_names, BarHealths healths, BarMaxHealths max_healths,
                                        BarTeams teams) {
    InitiativeBarView* bar = game_section(initiative_bar_view);
    if (!bar) return;
    bar->sprite_names = std::move(sprite_names);
    bar->healths = std::move(healths);
    bar->max_healths = std::move(max_healths);
    bar->teams = std::move(teams);
    // Hidden when the bar has no sprite names.
    bar->drawable = has_items(bar->sprite_names);
    bar->draw();
}

void ViewManager::update_action_card_log(CarouselItems action_card_log) {
    ActionCardView* cards = game_section(action_card_view);
    if (!cards) return;
    // New cards always start on the first page.
    cards->current_card_page = 0;
    cards->items = std::move(action_card_log);
    cards->drawable = cards->items.truthy();
    cards->draw();
}

void ViewManager::update_map(FloorTiles valid_floor_coordinates, const ColorMap& floor_color_map,
                             const ColorMap& wall_color_map) {
    MapView* map = game_section(map_view);
    if (!map) return;
    map->drawable = valid_floor_coordinates.truthy();
    // An empty colour map keeps the previous one; reset_self relies on this when it passes only
    // the empty floor list.
    if (!floor_color_map.empty()) map->floor_color_map = floor_color_map;
    if (!wall_color_map.empty()) map->wall_color_map = wall_color_map;
    map->set_valid_map_coordinates(std::move(valid_floor_coordinates));
    map->draw();
    // Sprites are drawn after the floor so that they stay on top of it.
    map->draw_sprites();
}

void ViewManager::update_sprites(const EntityTable& entities) {
    MapView* map = game_section(map_view);
    if (!map) return;
    // Skips the copy when given the map's own table, as in a caller passing map_view->entities
    // back.
    if (&entities != &map->entities) map->entities = entities;
    map->draw();
}

void ViewManager::remove_entity(const FieldValue& entity_id) {
    // A removal of what is not there is reported and tolerated: the server may repeat one.
    if (!map_view) {
        print_line("attempting to delete non-existent entity: no game screen for entity " + cut_for_message(entity_id.repr()));
        return;
    }
    try {
        // erase throws for a missing or unusable id, and the catch below reports it.
        map_view->entities.erase(entity_id);
    } catch (const Error& e) {  // KeyError, or TypeError for an id that cannot be a key
        print_line(std::string("attempting to delete non-existent entity: ") + e.what());
        return;
    }
    // Redrawn only after a successful removal.
    map_view->draw();
}

// ---- geometry ----

const MapView& ViewManager::require_map() const {
    // The geometry helpers need a laid-out map and throw before any game screen.
    if (!map_view) throw ValueError("No game screen has been laid out: there is no map");
    return *map_view;
}

PixelPos ViewManager::convert_grid_to_pixel_pos(int tile_x, int tile_y) const {
    return require_map().convert_grid_to_pixel_pos(tile_x, tile_y);
}

PixelPos ViewManager::get_pixel_pos_for_map_tile(std::int64_t tile_x, std::int64_t tile_y, std::int64_t offset_x,
                                                 std::int64_t offset_y) const {
    const MapView& map = require_map();
    // Each axis is checked on its own: tile (3, 2) with size 32, start (10, 74) and no offset
    // gives (106, 138).
    return {tile_corner(tile_x, map.tile_width_px, map.start_pos.x, offset_x),
            tile_corner(tile_y, map.tile_height_px, map.start_pos.y, offset_y)};
}

std::optional<Tile> ViewManager::get_valid_map_coords_for_cursor_pos(int px_x, int px_y) const {
    if (!map_view) return std::nullopt;
    // Removes the map's start and wall thickness, then divides by the tile size: with start_pos.x
    // 10 and tile_width_px 32, px 114 gives (114 - 18) / 32 = 3.0.
    const double x = px_x - (map_view->start_pos.x + WALL_THICKNESS);
    const double y = px_y - (map_view->start_pos.y + WALL_THICKNESS);
    const double x_num = x / map_view->tile_width_px;
    const double y_num = y / map_view->tile_height_px;
    // The quotient is passed on even when it is fractional, and is_floor_cell decides. The Tile
    // keeps doubles so that 3.0 later equals the server's 3.
    if (!map_view->is_floor_cell(x_num, y_num)) return std::nullopt;
    return Tile{x_num, y_num};
}

std::vector<std::shared_ptr<ViewSection>> ViewManager::get_views_for_coordinate_px(int px_x, int px_y) const {
    const PixelPos probes[] = {{px_x, px_y},
                               {px_x + kProbeOffset, px_y},
                               {px_x, px_y + kProbeOffset},
                               {px_x + kProbeOffset, px_y + kProbeOffset}};
    std::vector<const ViewSection*> hits;
    for (const PixelPos& p : probes) {
        for (const auto& section : views) {
            // The first active section containing each probe counts, with ranges half-open on the
            // right and bottom; inactive sections are skipped.
            if (section->active && section->start_pos.x <= p.x && p.x < section->end_pos.x &&
                section->start_pos.y <= p.y && p.y < section->end_pos.y) {
                hits.push_back(section.get());
                break;
            }
        }
    }
    // The result follows views order and holds each section once, even when several probes hit it.
    std::vector<std::shared_ptr<ViewSection>> found;
    for (const auto& section : views)
        if (std::find(hits.begin(), hits.end(), section.get()) != hits.end()) found.push_back(section);
    return found;
}

void ViewManager::draw_grid(int px_x, int px_y, int px_width, int px_height, int color, double dither) const {
    quenmoor::draw_grid(px_x, px_y, px_width, px_height, color, dither);
}

std::shared_ptr<CarouselView> ViewManager::_get_active_carousel() const {
    std::shared_ptr<CarouselView> found;
    std::size_t count = 0;
    for (const auto& section : views) {
        if (!section->active) continue;
        // Only sections whose dynamic type derives from CarouselView are counted.
        if (auto carousel = std::dynamic_pointer_cast<CarouselView>(section)) {
            ++count;
            if (!found) found = std::move(carousel);
        }
    }
    // More than one active carousel is an error rather than a choice between them.
    if (count > 1) throw ValueError(std::to_string(count) + " active carousels. Require 0 or 1.");
    return found;
}

void ViewManager::scroll_carousel_right() {
    const auto carousel = _get_active_carousel();
    if (!carousel) return;
    // With cards_per_page 3 and 7 items, page 1 moves to page 2 (6 < 7), while page 2 stays put (9
    // >= 7).
    const std::int64_t next_start = (carousel->current_card_page + 1) * carousel->cards_per_page;
    if (next_start < static_cast<std::int64_t>(carousel->items.items().size())) {
        carousel->current_card_page += 1;
        carousel->draw();
    }
}

void ViewManager::scroll_carousel_left() {
    const auto carousel = _get_active_carousel();
    if (!carousel) return;
    // Page 0 is the lower bound, and no redraw happens there.
    if (carousel->current_card_page > 0) {
        carousel->current_card_page -= 1;
        carousel->draw();
    }
}

// ---- personal log ----

void ViewManager::update_personal_log(const std::string& output, bool clear) {
    // clear replaces the whole log with this one entry; otherwise the entry is appended.
    if (clear) {
        personal_log->set_log({output});
    } else {
        personal_log->log().push_back(output);
    }
    personal_log->is_log_changed = true;
    personal_log->drawable = true;
    personal_log->draw();
}

void ViewManager::reset_personal_log() {
    // Hidden as well as emptied, unlike the personal-log step of reset_self.
    personal_log->drawable = false;
    personal_log->set_log({});
    personal_log->draw();
}

void ViewManager::reset_self() {
    // Each step empties one section through its normal update path, in kResetOrder's order.
    for (const ResetRow& row : kResetOrder) {
        switch (row.step) {
            case ResetStep::initiative_bar:
                update_initiative_bar(BarNames{}, BarHealths{}, BarMaxHealths{}, BarTeams{});
                break;
            case ResetStep::map_floor: update_map(FieldValue::list()); break;
            case ResetStep::action_cards: update_action_card_log(FieldValue::list()); break;
            case ResetStep::game_log_lines: update_log({}); break;
            case ResetStep::personal_log:
                // Emptied but left drawable, unlike reset_personal_log.
                personal_log->set_log({});
                personal_log->is_log_changed = true;
                personal_log->drawable = true;
                personal_log->draw();
                break;
            case ResetStep::map_entities: update_sprites({}); break;
            case ResetStep::game_log_header: update_round_turn(0, ""); break;
        }
    }
    // Draws every section once more after all the steps.
    draw_whole_game();
}

void ViewManager::update_carousel(CarouselItems items) {
    // Stored as given; the carousel checks the kind of its items when it paints them.
    carousel_view->items = std::move(items);
    // Shown even when the items are empty.
    carousel_view->drawable = true;
    carousel_view->draw();
}

}  // namespace quenmoor
