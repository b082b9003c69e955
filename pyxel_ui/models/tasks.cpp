#include "pyxel_ui/models/tasks.hpp"

#include <array>
#include <span>
#include <string>
#include <vector>

#include "platform/values/errors.hpp"

namespace quenmoor {

FieldValue FieldDefault::make() const {
    switch (kind) {
        case Kind::none: return FieldValue();
        case Kind::boolean: return FieldValue(boolean);
        case Kind::integer: return FieldValue(integer);
        case Kind::floating: return FieldValue(floating);
        case Kind::rotation: return FieldValue(RotationMember{static_cast<int>(integer)});
    }
    return FieldValue();
}

namespace {

const TaskField* find_field(std::span<const TaskField> fields, std::string_view name) {
    for (const TaskField& f : fields) {
        if (f.name == name) return &f;
    }
    return nullptr;
}

// 'a', 'a' and 'b', 'a', 'b', and 'c': the language's own list of missing arguments.
std::string quoted_list(const std::vector<std::string_view>& names) {
    std::string out;
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (i > 0) out += names.size() == 2 ? " and " : i + 1 == names.size() ? ", and " : ", ";
        out.append("'").append(names[i]).append("'");
    }
    return out;
}

}  // namespace

void bind_task_fields(Task& task, const FieldValue& field_map) {
    const auto cls = [&task] { return std::string(task.class_name()); };  // for messages only
    if (!field_map.is_map()) {
        throw TypeError(cls() + "() argument after ** must be a mapping, not " + field_map.kind_name());
    }
    const FieldMap& map = field_map.as_map();
    const std::span<const TaskField> fields = task.fields();
    // The whole map is checked before any field is set, so a refused map changes nothing.
    for (const auto& [key, value] : map) {
        if (!key.is_string()) throw TypeError(cls() + "() keywords must be strings, not " + cut_for_message(key.repr()));
    }
    // What the map gives each field, by the field's position in the table.
    std::vector<const FieldValue*> given(fields.size());
    for (const auto& [key, value] : map) {
        const TaskField* f = find_field(fields, key.as_string());
        if (f == nullptr) {
            throw TypeError(cls() + ".__init__() got an unexpected keyword argument '" + cut_for_message(key.as_string()) + "'");
        }
        given[static_cast<std::size_t>(f - fields.data())] = &value;
    }
    std::vector<std::string_view> missing;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (fields[i].required && given[i] == nullptr) missing.push_back(fields[i].name);
    }
    if (!missing.empty()) {
        throw TypeError(cls() + ".__init__() missing " + std::to_string(missing.size()) +
                        " required positional argument" + (missing.size() == 1 ? "" : "s") + ": " +
                        quoted_list(missing));
    }
    for (std::size_t i = 0; i < fields.size(); ++i) {
        task.field(fields[i]) = given[i] != nullptr ? *given[i] : fields[i].default_value.make();
    }
}

// ---- field tables, in declaration order ----

using RD = RotationDirection;

constexpr std::array<TaskField, 1> AddEntitiesTask::FIELDS = {
    required_field("entities", &AddEntitiesTask::entities),
};

constexpr std::array<TaskField, 7> RemoveEntityTask::FIELDS = {
    required_field("entity_id", &RemoveEntityTask::entity_id),
    optional_field("show_death_animation", &RemoveEntityTask::show_death_animation, default_bool(false)),
    optional_field("action_steps", &RemoveEntityTask::action_steps, default_none()),
    optional_field("rotation_direction", &RemoveEntityTask::rotation_direction, default_rotation(RD::CLOCK_WISE)),
    optional_field("rotation_duration_ms", &RemoveEntityTask::rotation_duration_ms, default_int(500)),
    optional_field("rotation_final_scale", &RemoveEntityTask::rotation_final_scale, default_float(0.0)),
    optional_field("rotation_count", &RemoveEntityTask::rotation_count, default_float(1.0)),
};

constexpr std::array<TaskField, 4> LoadCharactersTask::FIELDS = {
    required_field("healths", &LoadCharactersTask::healths),
    required_field("max_healths", &LoadCharactersTask::max_healths),
    required_field("sprite_names", &LoadCharactersTask::sprite_names),
    required_field("teams", &LoadCharactersTask::teams),
};

constexpr std::array<TaskField, 1> LoadLogTask::FIELDS = {
    required_field("log", &LoadLogTask::log),
};

constexpr std::array<TaskField, 1> LoadActionCardsTask::FIELDS = {
    required_field("action_card_log", &LoadActionCardsTask::action_card_log),
};

constexpr std::array<TaskField, 2> LoadRoundTurnInfoTask::FIELDS = {
    required_field("round_number", &LoadRoundTurnInfoTask::round_number),
    required_field("acting_character_name", &LoadRoundTurnInfoTask::acting_character_name),
};

constexpr std::array<TaskField, 5> BoardInitTask::FIELDS = {
    required_field("map_height", &BoardInitTask::map_height),
    required_field("map_width", &BoardInitTask::map_width),
    required_field("valid_map_coordinates", &BoardInitTask::valid_map_coordinates),
    optional_field("floor_color_map", &BoardInitTask::floor_color_map, default_none()),
    optional_field("wall_color_map", &BoardInitTask::wall_color_map, default_none()),
};

constexpr std::array<TaskField, 6> ActionTask::FIELDS = {
    required_field("entity_id", &ActionTask::entity_id),
    required_field("from_grid_pos", &ActionTask::from_grid_pos),
    required_field("to_grid_pos", &ActionTask::to_grid_pos),
    optional_field("duration_ms", &ActionTask::duration_ms, default_int(1000)),
    optional_field("action_steps", &ActionTask::action_steps, default_none()),
    optional_field("is_jump", &ActionTask::is_jump, default_bool(false)),
};

constexpr std::array<TaskField, 4> InputTask::FIELDS = {
    required_field("prompt", &InputTask::prompt),
    optional_field("reachable_positions", &InputTask::reachable_positions, default_none()),
    optional_field("reachable_paths", &InputTask::reachable_paths, default_none()),
    optional_field("single_keystroke", &InputTask::single_keystroke, default_bool(false)),
};

constexpr std::array<TaskField, 4> MouseInputTask::FIELDS = {
    required_field("prompt", &MouseInputTask::prompt),
    optional_field("reachable_positions", &MouseInputTask::reachable_positions, default_none()),
    optional_field("reachable_paths", &MouseInputTask::reachable_paths, default_none()),
    optional_field("single_keystroke", &MouseInputTask::single_keystroke, default_bool(true)),
};

constexpr std::array<TaskField, 1> PrintTerminalMessage::FIELDS = {
    required_field("message", &PrintTerminalMessage::message),
};

constexpr std::array<TaskField, 2> AddToPersonalLog::FIELDS = {
    required_field("string_to_add", &AddToPersonalLog::string_to_add),
    required_field("clear", &AddToPersonalLog::clear),
};

constexpr std::array<TaskField, 1> SaveCampaign::FIELDS = {
    required_field("campaign_state", &SaveCampaign::campaign_state),
};

constexpr std::array<TaskField, 0> LoadCampaign::FIELDS = {};

constexpr std::array<TaskField, 0> ResetViewManager::FIELDS = {};

constexpr std::array<TaskField, 3> ShowCharacterPickerTask::FIELDS = {
    required_field("names", &ShowCharacterPickerTask::names),
    required_field("sprite_names", &ShowCharacterPickerTask::sprite_names),
    required_field("backstories", &ShowCharacterPickerTask::backstories),
};

constexpr std::array<TaskField, 0> MakeCarouselUndrawable::FIELDS = {};

constexpr std::array<TaskField, 1> LoadPlotScreen::FIELDS = {
    required_field("plot", &LoadPlotScreen::plot),
};

constexpr std::array<TaskField, 3> HighlightMapTiles::FIELDS = {
    required_field("color", &HighlightMapTiles::color),
    required_field("tiles", &HighlightMapTiles::tiles),
    required_field("persist", &HighlightMapTiles::persist),
};

constexpr std::array<TaskField, 0> RedrawMap::FIELDS = {};

constexpr std::array<TaskField, 3> DrawCursorGridShape::FIELDS = {
    required_field("tile_shape_offsets", &DrawCursorGridShape::tile_shape_offsets),
    required_field("grid_color", &DrawCursorGridShape::grid_color),
    required_field("valid_starting_squares", &DrawCursorGridShape::valid_starting_squares),
};

constexpr std::array<TaskField, 0> TurnOffCursorGridShape::FIELDS = {};

}  // namespace quenmoor
