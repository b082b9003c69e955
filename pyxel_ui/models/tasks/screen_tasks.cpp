// The tasks that decide what the screen shows: the two layouts, the data of the game screen's
// sections, the carousel screen's picker and plot, and the map repaint. Each hands its fields to
// the view manager as delivered; kinds are checked where a section needs a typed value.

#include <algorithm>
#include <optional>
#include <type_traits>
#include <string>
#include <utility>
#include <vector>

#include "platform/values/errors.hpp"
#include "pyxel_ui/controllers/view_manager.hpp"
#include "pyxel_ui/models/map_view.hpp"
#include "pyxel_ui/models/tasks.hpp"

namespace quenmoor {
namespace {

std::vector<std::string> to_strings(const FieldValue& value, const char* what) {
    if (!value.is_sequence()) throw TypeError(std::string(what) + " must be a list of strings, got " + value.kind_name());
    std::vector<std::string> out;
    out.reserve(value.items().size());
    for (const FieldValue& item : value.items()) {
        if (!item.is_string()) throw TypeError(std::string(what) + " must hold strings, got " + item.kind_name());
        out.push_back(item.as_string());
    }
    return out;
}

// The bar's lists as the bar keeps them: the value itself, or typed lists checked here.
template <class T>
T to_bar_list(const FieldValue& value, const char* what) {
    if constexpr (std::is_same_v<T, FieldValue>) {
        return value;
    } else {
        if (!value.is_sequence()) throw TypeError(std::string(what) + " must be a list, got " + value.kind_name());
        T out;
        for (const FieldValue& item : value.items()) {
            using Item = typename T::value_type;
            if constexpr (std::is_same_v<Item, std::string>) out.push_back(item.as_string());
            else if constexpr (std::is_same_v<Item, bool>) out.push_back(item.truthy());
            else out.push_back(static_cast<Item>(item.as_int()));
        }
        return out;
    }
}

// An empty name when the server sends none: either way the header is not shown.
std::string to_name(const FieldValue& value) { return value.is_none() ? std::string() : value.as_string(); }

}  // namespace

std::optional<FieldValue> LoadCharactersTask::perform(ViewManager& view_manager, UserInputManager&) {
    // In the order of the bar's arguments.
    BarNames bar_names =
        use_field(*this, sprite_names, [](const FieldValue& v) { return to_bar_list<BarNames>(v, "sprite_names"); });
    BarHealths bar_healths =
        use_field(*this, healths, [](const FieldValue& v) { return to_bar_list<BarHealths>(v, "healths"); });
    BarMaxHealths bar_max_healths =
        use_field(*this, max_healths, [](const FieldValue& v) { return to_bar_list<BarMaxHealths>(v, "max_healths"); });
    BarTeams bar_teams = use_field(*this, teams, [](const FieldValue& v) { return to_bar_list<BarTeams>(v, "teams"); });
    view_manager.update_initiative_bar(std::move(bar_names), std::move(bar_healths), std::move(bar_max_healths),
                                       std::move(bar_teams));
    return std::nullopt;
}

std::optional<FieldValue> LoadLogTask::perform(ViewManager& view_manager, UserInputManager&) {
    view_manager.update_log(use_field(*this, log, [](const FieldValue& v) { return to_strings(v, "log"); }));
    return std::nullopt;
}

std::optional<FieldValue> LoadActionCardsTask::perform(ViewManager& view_manager, UserInputManager&) {
    // The cards are checked as they are painted.
    use_field(*this, action_card_log, [&](const FieldValue& v) { view_manager.update_action_card_log(v); });
    return std::nullopt;
}

std::optional<FieldValue> LoadRoundTurnInfoTask::perform(ViewManager& view_manager, UserInputManager&) {
    const std::int64_t round = use_field(*this, round_number, [](const FieldValue& v) { return v.as_int(); });
    std::string name = use_field(*this, acting_character_name, to_name);
    view_manager.update_round_turn(round, std::move(name));
    return std::nullopt;
}

std::optional<FieldValue> BoardInitTask::perform(ViewManager& view_manager, UserInputManager&) {
    const ColorMap floor = use_field(*this, floor_color_map, to_color_map);
    const ColorMap wall = use_field(*this, wall_color_map, to_color_map);
    view_manager.load_game_screen(floor, wall);
    // The coordinates are checked as the map takes them.
    use_field(*this, valid_map_coordinates, [&](const FieldValue& v) { view_manager.update_map(v, floor, wall); });
    return std::nullopt;
}

std::optional<FieldValue> ResetViewManager::perform(ViewManager& view_manager, UserInputManager&) {
    view_manager.reset_self();
    return std::nullopt;
}

std::optional<FieldValue> ShowCharacterPickerTask::perform(ViewManager& view_manager, UserInputManager&) {
    view_manager.load_carousel_log_screen("CharacterPickerView");
    // One item per position that all three lists have.
    const auto items_of = [](const FieldValue& v) { return v.items(); };
    const FieldItems n = use_field(*this, names, items_of);
    const FieldItems s = use_field(*this, sprite_names, items_of);
    const FieldItems b = use_field(*this, backstories, items_of);
    const std::size_t count = std::min({n.size(), s.size(), b.size()});
    FieldList items;
    items.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        FieldMap item;
        item.set("name", n[i]);
        item.set("sprite_name", s[i]);
        item.set("backstory", b[i]);
        items.push_back(FieldValue::map(std::move(item)));
    }
    view_manager.update_carousel(FieldValue::list(std::move(items)));
    return std::nullopt;
}

std::optional<FieldValue> MakeCarouselUndrawable::perform(ViewManager& view_manager, UserInputManager&) {
    const auto& carousel = view_manager.get_carousel_view();
    carousel->drawable = false;
    carousel->draw();
    return std::nullopt;
}

std::optional<FieldValue> LoadPlotScreen::perform(ViewManager& view_manager, UserInputManager&) {
    view_manager.load_carousel_log_screen("ActionCardView");
    // Colour and page size are in place before the one paint.
    view_manager.carousel_view->font_color = 5;
    view_manager.carousel_view->cards_per_page = 1;
    // The plot is checked as it is painted.
    use_field(*this, plot, [&](const FieldValue& v) { view_manager.update_carousel(FieldValue::list({v})); });
    return std::nullopt;
}

std::optional<FieldValue> RedrawMap::perform(ViewManager& view_manager, UserInputManager&) {
    if (view_manager.map_view) view_manager.map_view->draw();  // no map before the first game screen
    return std::nullopt;
}

}  // namespace quenmoor
