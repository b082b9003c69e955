// Every refusal of a field value's kind names the task class and the field: each task is sent
// with one field of a wrong kind, the others fitting, and performed on a game screen.

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/pyxel/headless.hpp"
#include "platform/values/errors.hpp"
#include "pyxel_ui/controllers/user_input_manager.hpp"
#include "pyxel_ui/controllers/view_manager.hpp"
#include "pyxel_ui/models/task_registry.hpp"
#include "tests/pyxel_ui/skeleton_row.hpp"
#include "tests/support/screen_probe.hpp"

namespace quenmoor {
namespace {

// Short builders for field values: T makes a tuple, L a list, D a deque and M a map. The kind
// matters: RemoveEntityTask.action_steps is refused when given as a list L of steps, while the
// other cases for that field use a deque D and fail on the content of a step instead.
FieldValue T(FieldList items) { return FieldValue::tuple(std::move(items)); }
FieldValue L(FieldList items) { return FieldValue::list(std::move(items)); }
FieldValue D(FieldList items) { return FieldValue::deque(std::move(items)); }
FieldValue M(FieldMap entries) { return FieldValue::map(std::move(entries)); }
// A default-constructed FieldValue, used where a case needs None, for example a None scale inside
// an action step or a None rotation_final_scale.
const FieldValue kNone;

// Builds one entity record as a map with the four keys AddEntitiesTask reads. Each argument is
// passed through as given, so a single key can carry the wrong kind, for example position 5, name
// 7 or priority "first", while the other three fit.
FieldValue entity(FieldValue id, FieldValue name, FieldValue position, FieldValue priority) {
    return M({{"id", std::move(id)}, {"name", std::move(name)}, {"position", std::move(position)},
              {"priority", std::move(priority)}});
}
// Makes a CampaignState object value and replaces its attribute map with the given one. A case
// built this way passes the object check in SaveCampaign and fails on an attribute instead, here a
// party map keyed by the tuple (1, 2).
FieldValue campaign(FieldMap attributes) {
    FieldValue state = FieldValue::object("backend.models.campaign", "CampaignState");
    *state.as_object().attributes = std::move(attributes);
    return state;
}

// One refusal case. Only the named field may be of a wrong kind; every other entry in the map
// fits, so the named field is the only possible cause of the TypeError.
struct Refusal {
    const char* class_name;
    // Used only to build the expected message prefix and to record the pair as covered.
    const char* field;   // the field of the wrong kind
    FieldMap fields;     // the whole field map
};

// One case or more per converted field; the fields are otherwise ones the task takes.
std::vector<Refusal> refusals() {
    // The skeleton's tile (1, 3) on the fixture's floor row, and a one-tile list of it. They are
    // shared by every case that needs a valid position or tile list, so only the field under test
    // is wrong.
    const FieldValue tile = T({1, 3});
    const FieldValue tiles = L({tile});
    // A field can have several cases when its conversion has several steps.
    // AddEntitiesTask.entities has seven, running from a bare integer down to an entity whose id
    // is a list, and each of them must still report the outer field name.
    return {
        {"AddEntitiesTask", "entities", {{"entities", 5}}},
        {"AddEntitiesTask", "entities", {{"entities", L({5})}}},
        {"AddEntitiesTask", "entities", {{"entities", L({entity(1, "knight", T({"a", 3}), 1)})}}},
        {"AddEntitiesTask", "entities", {{"entities", L({entity(1, "knight", 5, 1)})}}},
        {"AddEntitiesTask", "entities", {{"entities", L({entity(1, 7, tile, 1)})}}},
        {"AddEntitiesTask", "entities", {{"entities", L({entity(1, "knight", tile, "first")})}}},
        {"AddEntitiesTask", "entities", {{"entities", L({entity(L({1}), "knight", tile, 1)})}}},
        {"RemoveEntityTask", "action_steps",
         {{"entity_id", 3}, {"show_death_animation", true}, {"action_steps", L({T({0, 1.0})})}}},
        {"RemoveEntityTask", "action_steps",
         {{"entity_id", 3}, {"show_death_animation", true}, {"action_steps", D({5})}}},
        {"RemoveEntityTask", "action_steps",
         {{"entity_id", 3}, {"show_death_animation", true}, {"action_steps", D({T({"a", 1.0})})}}},
        {"RemoveEntityTask", "action_steps",
         {{"entity_id", 3}, {"show_death_animation", true}, {"action_steps", D({T({0, kNone})})}}},
        {"RemoveEntityTask", "rotation_direction",
         {{"entity_id", 3}, {"show_death_animation", true}, {"rotation_direction", 0.5}}},
        {"RemoveEntityTask", "rotation_duration_ms",
         {{"entity_id", 3}, {"show_death_animation", true}, {"rotation_duration_ms", "500"}}},
        {"RemoveEntityTask", "rotation_final_scale",
         {{"entity_id", 3}, {"show_death_animation", true}, {"rotation_final_scale", kNone}}},
        {"RemoveEntityTask", "rotation_count",
         {{"entity_id", 3}, {"show_death_animation", true}, {"rotation_count", "one"}}},
        {"LoadCharactersTask", "healths",
         {{"healths", L({"10"})}, {"max_healths", L({10})}, {"sprite_names", L({"knight"})}, {"teams", L({true})}}},
        {"LoadCharactersTask", "max_healths",
         {{"healths", L({10})}, {"max_healths", 10}, {"sprite_names", L({"knight"})}, {"teams", L({true})}}},
        {"LoadCharactersTask", "sprite_names",
         {{"healths", L({10})}, {"max_healths", L({10})}, {"sprite_names", L({7})}, {"teams", L({true})}}},
        {"LoadCharactersTask", "teams",
         {{"healths", L({10})}, {"max_healths", L({10})}, {"sprite_names", L({"knight"})}, {"teams", true}}},
        {"LoadLogTask", "log", {{"log", "one line"}}},
        {"LoadLogTask", "log", {{"log", L({"a", 5})}}},
        {"LoadActionCardsTask", "action_card_log", {{"action_card_log", L({5})}}},
        {"LoadRoundTurnInfoTask", "round_number", {{"round_number", "7"}, {"acting_character_name", "wizard"}}},
        {"LoadRoundTurnInfoTask", "acting_character_name", {{"round_number", 7}, {"acting_character_name", 5}}},
        {"BoardInitTask", "valid_map_coordinates", {{"map_height", 3}, {"map_width", 4}, {"valid_map_coordinates", 5}}},
        {"BoardInitTask", "valid_map_coordinates",
         {{"map_height", 3}, {"map_width", 4}, {"valid_map_coordinates", L({T({"a", 0})})}}},
        {"BoardInitTask", "floor_color_map",
         {{"map_height", 3}, {"map_width", 4}, {"valid_map_coordinates", tiles}, {"floor_color_map", 5}}},
        {"BoardInitTask", "wall_color_map",
         {{"map_height", 3}, {"map_width", 4}, {"valid_map_coordinates", tiles}, {"wall_color_map", L({5})}}},
        {"ActionTask", "from_grid_pos", {{"entity_id", 3}, {"from_grid_pos", 5}, {"to_grid_pos", tile}}},
        {"ActionTask", "to_grid_pos", {{"entity_id", 3}, {"from_grid_pos", tile}, {"to_grid_pos", T({"a", 3})}}},
        {"ActionTask", "duration_ms",
         {{"entity_id", 3}, {"from_grid_pos", tile}, {"to_grid_pos", tile}, {"duration_ms", "1000"}}},
        {"ActionTask", "action_steps",
         {{"entity_id", 3}, {"from_grid_pos", tile}, {"to_grid_pos", tile}, {"action_steps", L({T({1, 2, 1.0})})}}},
        {"ActionTask", "action_steps",
         {{"entity_id", 3}, {"from_grid_pos", tile}, {"to_grid_pos", tile}, {"action_steps", D({T({1, 2, "x"})})}}},
        {"InputTask", "prompt", {{"prompt", 7}}},
        {"MouseInputTask", "prompt", {{"prompt", 7}}},
        {"MouseInputTask", "reachable_positions",
         {{"prompt", "p"}, {"reachable_positions", 5}, {"reachable_paths", M({})}}},
        {"MouseInputTask", "reachable_paths", {{"prompt", "p"}, {"reachable_positions", tiles}, {"reachable_paths", 5}}},
        {"MouseInputTask", "reachable_paths",
         {{"prompt", "p"}, {"reachable_positions", tiles}, {"reachable_paths", M({{tile, 5}})}}},
        {"AddToPersonalLog", "string_to_add", {{"string_to_add", 7}, {"clear", false}}},
        {"SaveCampaign", "campaign_state", {{"campaign_state", M({})}}},
        {"SaveCampaign", "campaign_state", {{"campaign_state", campaign({{"party", M({{T({1, 2}), 3}})}})}}},
        {"ShowCharacterPickerTask", "names", {{"names", 5}, {"sprite_names", L({})}, {"backstories", L({})}}},
        {"ShowCharacterPickerTask", "sprite_names", {{"names", L({})}, {"sprite_names", 5}, {"backstories", L({})}}},
        {"ShowCharacterPickerTask", "backstories", {{"names", L({})}, {"sprite_names", L({})}, {"backstories", 5}}},
        {"LoadPlotScreen", "plot", {{"plot", 5}}},
        {"HighlightMapTiles", "color", {{"color", "red"}, {"tiles", tiles}, {"persist", false}}},
        {"HighlightMapTiles", "tiles", {{"color", 8}, {"tiles", 5}, {"persist", false}}},
        {"HighlightMapTiles", "tiles", {{"color", 8}, {"tiles", 5}, {"persist", true}}},
        {"DrawCursorGridShape", "tile_shape_offsets",
         {{"tile_shape_offsets", L({5})}, {"grid_color", 8}, {"valid_starting_squares", tiles}}},
        {"DrawCursorGridShape", "grid_color",
         {{"tile_shape_offsets", tiles}, {"grid_color", 2.5}, {"valid_starting_squares", tiles}}},
        {"DrawCursorGridShape", "valid_starting_squares",
         {{"tile_shape_offsets", tiles}, {"grid_color", 8}, {"valid_starting_squares", 5}}},
    };
}

// Fields whose value is taken whatever its kind: read for truth, printed, handed on as they
// are, or never read.
const std::set<std::pair<std::string, std::string>> kTakenAsTheyAre = {
    {"RemoveEntityTask", "entity_id"},         {"RemoveEntityTask", "show_death_animation"},
    {"BoardInitTask", "map_height"},           {"BoardInitTask", "map_width"},
    {"ActionTask", "entity_id"},               {"ActionTask", "is_jump"},
    {"InputTask", "reachable_positions"},      {"InputTask", "reachable_paths"},
    {"InputTask", "single_keystroke"},         {"MouseInputTask", "single_keystroke"},
    {"PrintTerminalMessage", "message"},       {"AddToPersonalLog", "clear"},
    {"HighlightMapTiles", "persist"},
};

// Refusals are performed on the floor row with the skeleton (id 3) on it.
using TaskFieldRefusal = testing::SkeletonRowTest;

// Performs each refusal on the skeleton-row screen and expects a TypeError whose message begins
// with "Class.field: ". Any other exception, or no exception, fails the case, and the pair is
// recorded as refused either way.
TEST_F(TaskFieldRefusal, EveryRefusalNamesTheClassAndTheField) {
    std::set<std::pair<std::string, std::string>> refused;
    for (const Refusal& r : refusals()) {
        // The prefix serves both as the trace label and as the expected start of the message, for
        // example "ActionTask.duration_ms: ".
        const std::string prefix = std::string(r.class_name) + "." + r.field + ": ";
        SCOPED_TRACE(prefix);
        const TaskClass* c = find_task_class(r.class_name);
        ASSERT_NE(c, nullptr);
        // build sits outside the try, so a case that threw while building would end the whole test
        // instead of counting as a refusal. The kind check has to happen in perform, which runs
        // against the fixture's view manager and input manager.
        const std::unique_ptr<Task> task = c->build(FieldValue::map(r.fields));
        try {
            (void)task->perform(*vm, *input);
            ADD_FAILURE() << "no refusal";
        } catch (const TypeError& e) {
            // Only the prefix is checked. The conversion's own words after it are pinned in full
            // by MessagesKeepTheConversionsWords.
            EXPECT_TRUE(std::string_view(e.what()).starts_with(prefix)) << e.what();
        } catch (const std::exception& e) {
            ADD_FAILURE() << "not a TypeError: " << e.what();
        }
        refused.emplace(r.class_name, r.field);
    }
    // Every field of every class is either refused above or taken whatever its kind, so a new
    // field cannot be left out of this test unnoticed.
    std::size_t fields = 0;
    // Walks every registered class and field. EXPECT_NE of the two contains() results acts as an
    // exclusive-or: a field in neither set is untested, and a field in both has a refusal case
    // even though it is listed as taken whatever its kind.
    for (const TaskClass& c : task_registry()) {
        for (const TaskField& f : c.fields) {
            ++fields;
            const std::pair<std::string, std::string> key(c.name, f.name);
            EXPECT_NE(refused.contains(key), kTakenAsTheyAre.contains(key)) << c.name << "." << f.name;
        }
    }
    // Once the loop passes, each registered field sits in exactly one set. Equality of the sum
    // with the field count therefore also catches a pair in either set that names a field no class
    // declares, for example a misspelt field name.
    EXPECT_EQ(refused.size() + kTakenAsTheyAre.size(), fields);
    // The case count is larger than the count of distinct refused fields, because several fields
    // have more than one case.
    std::printf("%zu refusals of %zu converted fields, each naming its class and field\n", refusals().size(),
                refused.size());
}

// The one form, whole: the class, the field, and the message of the conversion, the field named once.
TEST_F(TaskFieldRefusal, MessagesKeepTheConversionsWords) {
    // The field member of each Refusal is left empty here because it is not read. The expected
    // strings show the full form: the class, a dot, the field, ": ", then the conversion's
    // message, with the field named once.
    const std::pair<Refusal, const char*> cases[] = {
        {{"LoadRoundTurnInfoTask", "", {{"round_number", "7"}, {"acting_character_name", "wizard"}}},
         "LoadRoundTurnInfoTask.round_number: expected int, got str"},
        {{"InputTask", "", {{"prompt", 7}}}, "InputTask.prompt: must be a string, got int"},
        {{"AddEntitiesTask", "", {{"entities", L({entity(1, "knight", T({"a", 3}), 1)})}}},
         "AddEntitiesTask.entities: tile x must be a number, got str"},
        {{"SaveCampaign", "", {{"campaign_state", M({})}}},
         "SaveCampaign.campaign_state: must be an object with attributes, not dict"},
    };
    for (const auto& [r, want] : cases) {
        // find_task_class is dereferenced without a null check, so every class name in these cases
        // must be registered.
        const std::unique_ptr<Task> task = find_task_class(r.class_name)->build(FieldValue::map(r.fields));
        try {
            (void)task->perform(*vm, *input);
            ADD_FAILURE() << "no refusal: " << want;
        } catch (const TypeError& e) {
            // Unlike the previous test, only TypeError is caught. Any other exception leaves the
            // loop, gtest reports it as uncaught, and the remaining cases do not run.
            EXPECT_STREQ(e.what(), want);
        }
    }
}

}  // namespace
}  // namespace quenmoor
