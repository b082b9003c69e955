#pragma once
// The task vocabulary that the game server drives the front end with: the abstract Task, the
// list of the task types and their records. Each record keeps its fields as the codec
// delivered them (a list stays a list, a tuple a tuple); perform() converts at the point of use,
// through use_field, so that a refusal names the class and the field.
// Every record holds one table of its fields in declaration order, checked when it compiles, and
// one binder builds any task from a field map.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "platform/values/errors.hpp"
#include "platform/values/field_value.hpp"
#include "pyxel_ui/enums.hpp"
#include "pyxel_ui/models/tasks/animation_steps.hpp"

namespace quenmoor {

class ViewManager;
class UserInputManager;
class Task;

template <class... T>
struct TaskList {
    template <class U>
    static constexpr bool holds = (std::is_same_v<U, T> || ...);
};

// The vocabulary in definition order: the one list the registry is built from. Naming a type
// here declares it; a record that is not named here does not compile.
using TaskTypes = TaskList<
    struct AddEntitiesTask, struct RemoveEntityTask, struct LoadCharactersTask, struct LoadLogTask,
    struct LoadActionCardsTask, struct LoadRoundTurnInfoTask, struct BoardInitTask, struct ActionTask,
    struct InputTask, struct MouseInputTask, struct PrintTerminalMessage, struct AddToPersonalLog,
    struct SaveCampaign, struct LoadCampaign, struct ResetViewManager, struct ShowCharacterPickerTask,
    struct MakeCarouselUndrawable, struct LoadPlotScreen, struct HighlightMapTiles, struct RedrawMap,
    struct DrawCursorGridShape, struct TurnOffCursorGridShape>;

// A field's default: a constant, never a shared container.
struct FieldDefault {
    enum class Kind : unsigned char { none, boolean, integer, floating, rotation };
    Kind kind = Kind::none;
    bool boolean = false;
    std::int64_t integer = 0;
    double floating = 0.0;

    [[nodiscard]] FieldValue make() const;
};

constexpr FieldDefault default_none() noexcept { return {}; }
constexpr FieldDefault default_bool(bool b) noexcept { return {FieldDefault::Kind::boolean, b, 0, 0.0}; }
constexpr FieldDefault default_int(std::int64_t i) noexcept { return {FieldDefault::Kind::integer, false, i, 0.0}; }
constexpr FieldDefault default_float(double d) noexcept { return {FieldDefault::Kind::floating, false, 0, d}; }
constexpr FieldDefault default_rotation(RotationDirection r) noexcept {
    return {FieldDefault::Kind::rotation, false, value(r), 0.0};
}

// One declared field: its name, whether the field map must hold it, its default otherwise, and
// where the record keeps it.
struct TaskField {
    std::string_view name;
    bool required;
    FieldDefault default_value;
    FieldValue Task::*member;
};

// The faults a field table can hold, each caught where the table is first used.
template <std::size_t N>
constexpr bool every_row_named(const std::array<TaskField, N>& rows) noexcept {
    for (const TaskField& row : rows) {
        if (row.name.empty()) return false;
    }
    return true;
}
template <std::size_t N>
constexpr bool every_row_has_member(const std::array<TaskField, N>& rows) noexcept {
    for (const TaskField& row : rows) {
        if (row.member == nullptr) return false;
    }
    return true;
}
// A second row of the same name could never be set; a second row of the same member would
// overwrite the first.
template <std::size_t N>
constexpr bool rows_are_distinct(const std::array<TaskField, N>& rows) noexcept {
    for (std::size_t i = 0; i < N; ++i) {
        for (std::size_t j = i + 1; j < N; ++j) {
            if (rows[i].name == rows[j].name || rows[i].member == rows[j].member) return false;
        }
    }
    return true;
}

class Task {
public:
    virtual ~Task() = default;

    // The task's effect on the screen and the input state. The result is what the server is sent
    // once the task has ended: nothing, except for SaveCampaign (the new file's name) and
    // LoadCampaign (the map of saved campaigns).
    virtual std::optional<FieldValue> perform(ViewManager& view_manager,
                                              UserInputManager& user_input_manager) = 0;
    // Whether the task is performed again in the next frame: only while its animation runs.
    [[nodiscard]] virtual bool stays_current() const { return false; }

    [[nodiscard]] virtual std::string_view class_name() const noexcept = 0;
    // The declared fields, in declaration order, required ones first.
    [[nodiscard]] virtual std::span<const TaskField> fields() const noexcept = 0;

    [[nodiscard]] FieldValue& field(const TaskField& f) noexcept { return this->*(f.member); }
    [[nodiscard]] const FieldValue& field(const TaskField& f) const noexcept { return this->*(f.member); }

private:
    // Every task is a TaskRecord, which checks that its type is in TaskTypes.
    template <class Derived>
    friend class TaskRecord;
    Task() = default;
    Task(const Task&) = default;
    Task& operator=(const Task&) = default;
};

// Sets every declared field of `task` from the field map: a key names a field and gives its
// value unchanged; a field the map leaves out takes its default. TypeError naming the class and
// the field for a value that is not a map, a key that is not a string, a key that names no field,
// or a required field left out; `task` is then left as it was.
void bind_task_fields(Task& task, const FieldValue& field_map);

// The message of a refused value of one of the task's own fields: "<class>.<field>: <message>",
// the field named once (a message that begins with its name loses that word).
[[nodiscard]] std::string field_refusal(const Task& task, const FieldValue& field, std::string_view message);

// `use(field)`, the conversion of one of the task's own fields at the point of use; a TypeError
// it raises is raised again with field_refusal's message.
template <class Use>
decltype(auto) use_field(const Task& task, const FieldValue& field, Use&& use) {
    try {
        return std::forward<Use>(use)(field);
    } catch (const TypeError& e) {
        throw TypeError(field_refusal(task, field, e.what()));
    }
}

// A new task of class T built from a decoded field map, as bind_task_fields describes.
template <class T>
[[nodiscard]] std::unique_ptr<T> build_task(const FieldValue& field_map) {
    auto task = std::make_unique<T>();
    bind_task_fields(*task, field_map);
    return task;
}
// The same from map entries: make_task<RemoveEntityTask>({{"entity_id", 7}}).
template <class T>
[[nodiscard]] std::unique_ptr<T> make_task(FieldMap field_map = {}) {
    return build_task<T>(FieldValue::map(std::move(field_map)));
}

// A record's field table, checked once the record is complete: every row named, every row bound
// to a member, no name or member twice, and no member without a row (it would never be bound).
// The record declares it as
//     static constexpr auto field_table() { return table(required("a", &R::a), ...); }
// so the row count is the number of rows written. Rows bind distinct FieldValue members of the
// record itself, so a record of exactly the Task and one FieldValue per row holds nothing else.
template <class Record>
struct FieldTable {
    static constexpr auto rows = Record::field_table();
    static_assert(every_row_named(rows), "every row of a task's field table needs a name");
    static_assert(every_row_has_member(rows), "every row of a task's field table needs a member of the task");
    static_assert(rows_are_distinct(rows), "two rows of a task's field table share a name or a member");
    static_assert(sizeof(Record) == sizeof(Task) + rows.size() * sizeof(FieldValue),
                  "a task's field table needs a row for every member of the task");
};

// Gives each record its name and field table. Records are made by make_task (or the registry);
// a default-constructed one holds none in every field until it is bound.
// Both checks wait for the complete record, so that a faulty record is told every fault at once.
template <class Derived>
class TaskRecord : public Task {
public:
    [[nodiscard]] std::string_view class_name() const noexcept final {
        static_assert(TaskTypes::holds<Derived>, "a task record must be named in TaskTypes");
        return Derived::NAME;
    }
    [[nodiscard]] std::span<const TaskField> fields() const noexcept final { return FieldTable<Derived>::rows; }

protected:
    // The rows of a field table. A row takes only a member of the record itself, so a table
    // cannot bind another record's member.
    static constexpr TaskField required(std::string_view name, FieldValue Derived::*member) noexcept {
        return {name, true, {}, static_cast<FieldValue Task::*>(member)};
    }
    static constexpr TaskField optional(std::string_view name, FieldValue Derived::*member, FieldDefault d) noexcept {
        return {name, false, d, static_cast<FieldValue Task::*>(member)};
    }
    template <class... Row>
    static constexpr std::array<TaskField, sizeof...(Row)> table(Row... rows) noexcept {
        return {rows...};
    }
};

// ---- the vocabulary, in definition order ----

struct AddEntitiesTask final : TaskRecord<AddEntitiesTask> {
    static constexpr std::string_view NAME = "AddEntitiesTask";
    FieldValue entities;  // list of maps: "id", "name", "position" (tuple or list), "priority"
    static constexpr auto field_table() {
        return table(required("entities", &AddEntitiesTask::entities));
    }
    std::optional<FieldValue> perform(ViewManager&, UserInputManager&) override;
};

struct RemoveEntityTask final : TaskRecord<RemoveEntityTask> {
    static constexpr std::string_view NAME = "RemoveEntityTask";
    FieldValue entity_id;
    FieldValue show_death_animation;  // false
    FieldValue action_steps;          // none, or a deque of (rotation, scale) steps
    FieldValue rotation_direction;    // RotationDirection.CLOCK_WISE
    FieldValue rotation_duration_ms;  // 500
    FieldValue rotation_final_scale;  // 0.0
    FieldValue rotation_count;        // 1.0
    static constexpr auto field_table() {
        return table(required("entity_id", &RemoveEntityTask::entity_id),
                     optional("show_death_animation", &RemoveEntityTask::show_death_animation, default_bool(false)),
                     optional("action_steps", &RemoveEntityTask::action_steps, default_none()),
                     optional("rotation_direction", &RemoveEntityTask::rotation_direction, default_rotation(RotationDirection::CLOCK_WISE)),
                     optional("rotation_duration_ms", &RemoveEntityTask::rotation_duration_ms, default_int(500)),
                     optional("rotation_final_scale", &RemoveEntityTask::rotation_final_scale, default_float(0.0)),
                     optional("rotation_count", &RemoveEntityTask::rotation_count, default_float(1.0)));
    }
    std::optional<FieldValue> perform(ViewManager&, UserInputManager&) override;
    [[nodiscard]] bool stays_current() const override { return show_death_animation.truthy(); }
    // The (rotation in degrees, scale) steps of the death animation, as a new deque; ValueError
    // beyond max_steps of them.
    [[nodiscard]] FieldValue _get_rotate_scale_move_steps(std::int64_t max_steps = animation::MAX_STEPS) const;
};

struct LoadCharactersTask final : TaskRecord<LoadCharactersTask> {
    static constexpr std::string_view NAME = "LoadCharactersTask";
    FieldValue healths;
    FieldValue max_healths;
    FieldValue sprite_names;
    FieldValue teams;
    static constexpr auto field_table() {
        return table(required("healths", &LoadCharactersTask::healths),
                     required("max_healths", &LoadCharactersTask::max_healths),
                     required("sprite_names", &LoadCharactersTask::sprite_names),
                     required("teams", &LoadCharactersTask::teams));
    }
    std::optional<FieldValue> perform(ViewManager&, UserInputManager&) override;
};

struct LoadLogTask final : TaskRecord<LoadLogTask> {
    static constexpr std::string_view NAME = "LoadLogTask";
    FieldValue log;
    static constexpr auto field_table() {
        return table(required("log", &LoadLogTask::log));
    }
    std::optional<FieldValue> perform(ViewManager&, UserInputManager&) override;
};

struct LoadActionCardsTask final : TaskRecord<LoadActionCardsTask> {
    static constexpr std::string_view NAME = "LoadActionCardsTask";
    FieldValue action_card_log;
    static constexpr auto field_table() {
        return table(required("action_card_log", &LoadActionCardsTask::action_card_log));
    }
    std::optional<FieldValue> perform(ViewManager&, UserInputManager&) override;
};

struct LoadRoundTurnInfoTask final : TaskRecord<LoadRoundTurnInfoTask> {
    static constexpr std::string_view NAME = "LoadRoundTurnInfoTask";
    FieldValue round_number;
    FieldValue acting_character_name;
    static constexpr auto field_table() {
        return table(required("round_number", &LoadRoundTurnInfoTask::round_number),
                     required("acting_character_name", &LoadRoundTurnInfoTask::acting_character_name));
    }
    std::optional<FieldValue> perform(ViewManager&, UserInputManager&) override;
};

struct BoardInitTask final : TaskRecord<BoardInitTask> {
    static constexpr std::string_view NAME = "BoardInitTask";
    FieldValue map_height;  // never read, but required
    FieldValue map_width;   // never read, but required
    FieldValue valid_map_coordinates;
    FieldValue floor_color_map;  // none
    FieldValue wall_color_map;   // none
    static constexpr auto field_table() {
        return table(required("map_height", &BoardInitTask::map_height),
                     required("map_width", &BoardInitTask::map_width),
                     required("valid_map_coordinates", &BoardInitTask::valid_map_coordinates),
                     optional("floor_color_map", &BoardInitTask::floor_color_map, default_none()),
                     optional("wall_color_map", &BoardInitTask::wall_color_map, default_none()));
    }
    std::optional<FieldValue> perform(ViewManager&, UserInputManager&) override;
};

struct ActionTask final : TaskRecord<ActionTask> {
    static constexpr std::string_view NAME = "ActionTask";
    FieldValue entity_id;
    FieldValue from_grid_pos;
    FieldValue to_grid_pos;
    FieldValue duration_ms;   // 1000
    FieldValue action_steps;  // none, or a deque of (x, y, scale) steps
    FieldValue is_jump;       // false
    static constexpr auto field_table() {
        return table(required("entity_id", &ActionTask::entity_id),
                     required("from_grid_pos", &ActionTask::from_grid_pos),
                     required("to_grid_pos", &ActionTask::to_grid_pos),
                     optional("duration_ms", &ActionTask::duration_ms, default_int(1000)),
                     optional("action_steps", &ActionTask::action_steps, default_none()),
                     optional("is_jump", &ActionTask::is_jump, default_bool(false)));
    }
    std::optional<FieldValue> perform(ViewManager&, UserInputManager&) override;
    [[nodiscard]] bool stays_current() const override { return action_steps.truthy(); }
    // The (pixel x, pixel y, scale) steps of the move, as a new deque.
    [[nodiscard]] FieldValue get_px_move_steps_between_tiles(ViewManager& view_manager, bool is_jump) const;
};

struct InputTask final : TaskRecord<InputTask> {
    static constexpr std::string_view NAME = "InputTask";
    FieldValue prompt;
    FieldValue reachable_positions;  // none
    FieldValue reachable_paths;      // none
    FieldValue single_keystroke;     // false
    static constexpr auto field_table() {
        return table(required("prompt", &InputTask::prompt),
                     optional("reachable_positions", &InputTask::reachable_positions, default_none()),
                     optional("reachable_paths", &InputTask::reachable_paths, default_none()),
                     optional("single_keystroke", &InputTask::single_keystroke, default_bool(false)));
    }
    std::optional<FieldValue> perform(ViewManager&, UserInputManager&) override;
};

struct MouseInputTask final : TaskRecord<MouseInputTask> {
    static constexpr std::string_view NAME = "MouseInputTask";
    FieldValue prompt;
    FieldValue reachable_positions;  // none
    FieldValue reachable_paths;      // none
    FieldValue single_keystroke;     // true
    static constexpr auto field_table() {
        return table(required("prompt", &MouseInputTask::prompt),
                     optional("reachable_positions", &MouseInputTask::reachable_positions, default_none()),
                     optional("reachable_paths", &MouseInputTask::reachable_paths, default_none()),
                     optional("single_keystroke", &MouseInputTask::single_keystroke, default_bool(true)));
    }
    std::optional<FieldValue> perform(ViewManager&, UserInputManager&) override;
};

struct PrintTerminalMessage final : TaskRecord<PrintTerminalMessage> {
    static constexpr std::string_view NAME = "PrintTerminalMessage";
    FieldValue message;
    static constexpr auto field_table() {
        return table(required("message", &PrintTerminalMessage::message));
    }
    std::optional<FieldValue> perform(ViewManager&, UserInputManager&) override;
};

struct AddToPersonalLog final : TaskRecord<AddToPersonalLog> {
    static constexpr std::string_view NAME = "AddToPersonalLog";
    FieldValue string_to_add;
    FieldValue clear;  // required: no default
    static constexpr auto field_table() {
        return table(required("string_to_add", &AddToPersonalLog::string_to_add),
                     required("clear", &AddToPersonalLog::clear));
    }
    std::optional<FieldValue> perform(ViewManager&, UserInputManager&) override;
};

struct SaveCampaign final : TaskRecord<SaveCampaign> {
    static constexpr std::string_view NAME = "SaveCampaign";
    FieldValue campaign_state;  // an object value
    static constexpr auto field_table() {
        return table(required("campaign_state", &SaveCampaign::campaign_state));
    }
    std::optional<FieldValue> perform(ViewManager&, UserInputManager&) override;
    // The lowest free "campaign_N.json" name in the save folder.
    [[nodiscard]] std::string get_unused_filename() const;
};

struct LoadCampaign final : TaskRecord<LoadCampaign> {
    static constexpr std::string_view NAME = "LoadCampaign";
    static constexpr auto field_table() { return table(); }
    std::optional<FieldValue> perform(ViewManager&, UserInputManager&) override;
};

struct ResetViewManager final : TaskRecord<ResetViewManager> {
    static constexpr std::string_view NAME = "ResetViewManager";
    static constexpr auto field_table() { return table(); }
    std::optional<FieldValue> perform(ViewManager&, UserInputManager&) override;
};

struct ShowCharacterPickerTask final : TaskRecord<ShowCharacterPickerTask> {
    static constexpr std::string_view NAME = "ShowCharacterPickerTask";
    FieldValue names;
    FieldValue sprite_names;
    FieldValue backstories;
    static constexpr auto field_table() {
        return table(required("names", &ShowCharacterPickerTask::names),
                     required("sprite_names", &ShowCharacterPickerTask::sprite_names),
                     required("backstories", &ShowCharacterPickerTask::backstories));
    }
    std::optional<FieldValue> perform(ViewManager&, UserInputManager&) override;
};

struct MakeCarouselUndrawable final : TaskRecord<MakeCarouselUndrawable> {
    static constexpr std::string_view NAME = "MakeCarouselUndrawable";
    static constexpr auto field_table() { return table(); }
    std::optional<FieldValue> perform(ViewManager&, UserInputManager&) override;
};

struct LoadPlotScreen final : TaskRecord<LoadPlotScreen> {
    static constexpr std::string_view NAME = "LoadPlotScreen";
    FieldValue plot;
    static constexpr auto field_table() {
        return table(required("plot", &LoadPlotScreen::plot));
    }
    std::optional<FieldValue> perform(ViewManager&, UserInputManager&) override;
};

struct HighlightMapTiles final : TaskRecord<HighlightMapTiles> {
    static constexpr std::string_view NAME = "HighlightMapTiles";
    FieldValue color;
    FieldValue tiles;
    FieldValue persist;
    static constexpr auto field_table() {
        return table(required("color", &HighlightMapTiles::color),
                     required("tiles", &HighlightMapTiles::tiles),
                     required("persist", &HighlightMapTiles::persist));
    }
    std::optional<FieldValue> perform(ViewManager&, UserInputManager&) override;
};

struct RedrawMap final : TaskRecord<RedrawMap> {
    static constexpr std::string_view NAME = "RedrawMap";
    static constexpr auto field_table() { return table(); }
    std::optional<FieldValue> perform(ViewManager&, UserInputManager&) override;
};

struct DrawCursorGridShape final : TaskRecord<DrawCursorGridShape> {
    static constexpr std::string_view NAME = "DrawCursorGridShape";
    FieldValue tile_shape_offsets;
    FieldValue grid_color;
    FieldValue valid_starting_squares;
    static constexpr auto field_table() {
        return table(required("tile_shape_offsets", &DrawCursorGridShape::tile_shape_offsets),
                     required("grid_color", &DrawCursorGridShape::grid_color),
                     required("valid_starting_squares", &DrawCursorGridShape::valid_starting_squares));
    }
    std::optional<FieldValue> perform(ViewManager&, UserInputManager&) override;
};

struct TurnOffCursorGridShape final : TaskRecord<TurnOffCursorGridShape> {
    static constexpr std::string_view NAME = "TurnOffCursorGridShape";
    static constexpr auto field_table() { return table(); }
    std::optional<FieldValue> perform(ViewManager&, UserInputManager&) override;
};

// The jump's swelling: base_scale at step 0 and at step_count, peak_scale half-way.
[[nodiscard]] double parabolic_scaling(std::int64_t i, std::int64_t step_count, double base_scale = 1.0,
                                       double peak_scale = 2.0);

}  // namespace quenmoor
