#pragma once
// Owns what is on the screen: the shared font, the section factory and the live sections, in
// drawing order (each content section followed by its borders). Lays out the game screen and
// the carousel screen, routes data updates to their sections and repaints them at once, and
// converts between map tiles, pixels and sections.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pyxel_ui/controllers/tile.hpp"
#include "pyxel_ui/controllers/view_factory.hpp"
#include "pyxel_ui/models/carousel_view.hpp"
#include "pyxel_ui/models/character_picker_view.hpp"
#include "pyxel_ui/models/font.hpp"
#include "pyxel_ui/models/initiative_bar_view.hpp"
#include "pyxel_ui/models/log_view.hpp"
#include "pyxel_ui/models/map_view.hpp"
#include "pyxel_ui/models/view_section.hpp"

namespace quenmoor {

// Floor tiles and carousel items are kept as the server's tasks delivered them.
using FloorTiles = FieldValue;     // a list of (column, row) tuples
using CarouselItems = FieldValue;  // a list of texts, or of character maps
// The initiative bar's four parallel lists, as the bar keeps them.
using BarNames = decltype(InitiativeBarView::sprite_names);
using BarHealths = decltype(InitiativeBarView::healths);
using BarMaxHealths = decltype(InitiativeBarView::max_healths);
using BarTeams = decltype(InitiativeBarView::teams);

// The game screen's sections, in the order the layout builds them: each is placed by the
// content rectangles of those before it.
enum class GameSection { initiative_bar, map, game_log, action_cards, personal_log };

class ViewManager {
public:
    // Opens the font (relative to the working directory's parent) and lays out the first
    // carousel screen, a character picker; paints only the canvas clear. The window must be open.
    ViewManager(int pyxel_width, int pyxel_height);

    // ---- layouts ----
    void clear_current_views();
    void load_game_screen(const ColorMap& floor_color_map = {}, const ColorMap& wall_color_map = {});
    // carousel_type: "CharacterPickerView" or "ActionCardView"; any other name is refused with a
    // ValueError before anything changes.
    void load_carousel_log_screen(std::string_view carousel_type);

    // ---- data updates; each repaints its section before it returns. Updates of game-screen
    // sections do nothing before the first game screen exists. ----
    void update_log(std::vector<std::string> log);
    void update_round_turn(std::int64_t round_number, std::string acting_character_name);
    void update_initiative_bar(BarNames sprite_names, BarHealths healths, BarMaxHealths max_healths,
                               BarTeams teams);
    void update_action_card_log(CarouselItems action_card_log);
    void update_map(FloorTiles valid_floor_coordinates = FieldValue::list(), const ColorMap& floor_color_map = {},
                    const ColorMap& wall_color_map = {});
    // The map's own table, as a task hands it over after changing it in place, is not copied.
    void update_sprites(const EntityTable& entities);
    // An id that is not on the map, or cannot be a key, prints a line and changes nothing.
    void remove_entity(const FieldValue& entity_id);

    // ---- geometry and hit tests; the conversions need a game screen (ValueError before). ----
    [[nodiscard]] PixelPos convert_grid_to_pixel_pos(int tile_x, int tile_y) const;
    // The active live sections under (x, y), (x + 16, y), (x, y + 16) and (x + 16, y + 16),
    // each once, in the order of views.
    [[nodiscard]] std::vector<std::shared_ptr<ViewSection>> get_views_for_coordinate_px(int px_x, int px_y) const;
    void draw_grid(int px_x, int px_y, int px_width, int px_height, int color = 3, double dither = 0.4) const;
    void draw_whole_game();
    // The floor tile whose top-left pixel is exactly (px_x, px_y), or nothing.
    [[nodiscard]] std::optional<Tile> get_valid_map_coords_for_cursor_pos(int px_x, int px_y) const;
    [[nodiscard]] PixelPos get_pixel_pos_for_map_tile(std::int64_t tile_x, std::int64_t tile_y,
                                                      std::int64_t offset_x = WALL_THICKNESS,
                                                      std::int64_t offset_y = WALL_THICKNESS) const;
    // ValueError when more than one carousel in views is active.
    [[nodiscard]] std::shared_ptr<CarouselView> _get_active_carousel() const;
    void scroll_carousel_right();
    void scroll_carousel_left();

    // ---- personal log ----
    void update_personal_log(const std::string& output, bool clear = true);
    void reset_personal_log();
    void reset_self();

    void turn_on_view_section(ViewSection& view_section);
    void turn_off_view_section(ViewSection& view_section);
    [[nodiscard]] const std::shared_ptr<MapView>& get_map_view() const { return map_view; }
    [[nodiscard]] const std::shared_ptr<CarouselView>& get_carousel_view() const { return carousel_view; }
    void update_carousel(CarouselItems items);
    void clear_screen() const;

    int map_view_border;
    std::unique_ptr<PixelFont> font;
    int canvas_width;
    int canvas_height;
    ViewFactory view_factory;
    std::vector<std::shared_ptr<ViewSection>> views;
    std::shared_ptr<MapView> map_view;  // null until the first game screen
    std::shared_ptr<CarouselView> carousel_view;
    std::shared_ptr<LogView> personal_log;
    std::shared_ptr<InitiativeBarView> initiative_bar_view;  // null until the first game screen
    std::shared_ptr<LogView> log_view;
    std::shared_ptr<ActionCardView> action_card_view;

private:
    template <class View>
    std::shared_ptr<View> add_framed(FramedView<View> framed);
    void lay_out(GameSection section, const ColorMap& floor_color_map, const ColorMap& wall_color_map);
    // Both screens end with the personal log, from `top` to the canvas's bottom.
    void lay_out_personal_log(int top);
    // The field that holds a game-screen section; null before the first game screen.
    [[nodiscard]] const ViewSection* section(GameSection kind) const;
    // The section of a game-screen field for an update: null before the first game screen,
    // when updates of it do nothing. AssertionError for a game screen without it.
    template <class View>
    [[nodiscard]] View* game_section(const std::shared_ptr<View>& field) const;
    [[nodiscard]] const MapView& require_map() const;

    bool has_game_screen_ = false;
};

}  // namespace quenmoor
