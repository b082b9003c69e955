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
    view_manager.update_initiative_bar(to_bar_list<BarNames>(sprite_names, "sprite_names"),
                                       to_bar_list<BarHealths>(healths, "healths"),
                                       to_bar_list<BarMaxHealths>(max_healths, "max_healths"),
                                       to_bar_list<BarTeams>(teams, "teams"));
    return std::nullopt;
}

std::optional<FieldValue> LoadLogTask::perform(ViewManager& view_manager, UserInputManager&) {
    view_manager.update_log(to_strings(log, "log"));
    return std::nullopt;
}

std::optional<FieldValue> LoadActionCardsTask::perform(ViewManager& view_manager, UserInputManager&) {
    view_manager.update_action_card_log(action_card_log);
    return std::nullopt;
}

std::optional<FieldValue> LoadRoundTurnInfoTask::perform(ViewManager& view_manager, UserInputManager&) {
    view_manager.update_round_turn(round_number.as_int(), to_name(acting_character_name));
    return std::nullopt;
}

std::optional<FieldValue> BoardInitTask::perform(ViewManager& view_manager, UserInputManager&) {
    const ColorMap floor = to_color_map(floor_color_map);
    const ColorMap wall = to_color_map(wall_color_map);
    view_manager.load_game_screen(floor, wall);
    view_manager.update_map(valid_map_coordinates, floor, wall);
    return std::nullopt;
}

std::optional<FieldValue> ResetViewManager::perform(ViewManager& view_manager, UserInputManager&) {
    view_manager.reset_self();
    return std::nullopt;
}

std::optional<FieldValue> ShowCharacterPickerTask::perform(ViewManager& view_manager, UserInputManager&) {
    view_manager.load_carousel_log_screen("CharacterPickerView");
    // One item per position that all three lists have.
    const FieldItems n = names.items();
    const FieldItems s = sprite_names.items();
    const FieldItems b = backstories.items();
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
    view_manager.update_carousel(FieldValue::list({plot}));
    return std::nullopt;
}

std::optional<FieldValue> RedrawMap::perform(ViewManager& view_manager, UserInputManager&) {
    if (view_manager.map_view) view_manager.map_view->draw();  // no map before the first game screen
    return std::nullopt;
}

}  // namespace quenmoor
