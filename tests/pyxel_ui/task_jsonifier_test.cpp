/*
 * Tests the codec that turns a JSON object with "class_name" and "data" into a registered Task,
 * and turns a Task back into that text. The data member is base64 of a pickled field map. A Python
 * script writes the fixture files, one file per protocol and one line per task. expected_tasks
 * gives what each line must decode to, and expect_task compares class, field order, repr and
 * value. Other tests pin the exact error kinds and messages for unknown classes, malformed text
 * and field maps that do not fit, plus the task defaults and a round trip that the same script
 * checks.
 */
#include "pyxel_ui/models/task_jsonifier.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/values/base64.hpp"
#include "platform/values/errors.hpp"
#include "platform/values/json.hpp"
#include "pyxel_ui/models/task_registry.hpp"
#include "server/field_map_codec.hpp"

namespace quenmoor {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

const fs::path kFixtures = fs::path(QUENMOOR_SOURCE_DIR) / "tests" / "fixtures" / "tasks";

// ---- building expected values ----
FieldValue T(FieldList items) { return FieldValue::tuple(std::move(items)); }
FieldValue L(FieldList items) { return FieldValue::list(std::move(items)); }
FieldValue D(FieldList items) { return FieldValue::deque(std::move(items)); }
FieldValue M(FieldMap entries) { return FieldValue::map(std::move(entries)); }
// A grid position as a tuple of two integers. A list [x, y] is a different kind: it has a
// different repr and never compares equal, as ValuesAreKeptAsDeliveredAndShared shows.
FieldValue P(std::int64_t x, std::int64_t y) { return T({x, y}); }
const FieldValue kNone;

// One expected task. The fields are listed in the class's declaration order because expect_task
// compares them position by position with task.fields().
struct Expected {
    const char* class_name;
    std::vector<std::pair<const char*, FieldValue>> fields;  // declaration order
};

// The tasks make_task_fixtures.py writes, in its order.
std::vector<Expected> expected_tasks() {
    // A CampaignState whose attributes mix a string, a list, an integer, a nested map holding a
    // bool and None, and a float. Together they check decoding of each of these kinds inside an
    // object.
    FieldValue campaign = FieldValue::object("backend.models.campaign", "CampaignState");
    FieldMap& attrs = *campaign.as_object().attributes;
    attrs.set("name", "c1");
    attrs.set("party", L({"knight", "wizard"}));
    attrs.set("gold", 12);
    attrs.set("flags", M({{"a", true}, {"b", kNone}}));
    attrs.set("score", 1.5);
    // Forty repeats of the 9-character "Attack 2 " give a 360-character card, far longer than the
    // other strings in the fixtures.
    std::string long_card;
    for (int i = 0; i < 40; ++i) long_card += "Attack 2 ";
    // RemoveEntityTask's default rotation_direction is the -1 member, as DefaultsAndRequiredFields
    // checks, so rot_cw matches the default and rot_ccw is the other member.
    const FieldValue rot_cw = RotationMember{-1};
    const FieldValue rot_ccw = RotationMember{1};
    // The order must match the line order of every fixture file and, once repeated classes are
    // collapsed, the order of task_registry. The edge values are chosen on purpose: INT64_MIN and
    // INT64_MAX, a log line of multi-byte UTF-8 beside an empty line, and positions given as lists
    // [4, 5] and [0, 0] where the others are tuples.
    return {
        {"AddEntitiesTask",
         {{"entities", L({M({{"id", 1}, {"name", "knight"}, {"position", P(2, 3)}, {"priority", 1}}),
                          M({{"id", 2}, {"name", "skeleton"}, {"position", L({4, 5})}, {"priority", 2}})})}}},
        {"RemoveEntityTask",
         {{"entity_id", 7}, {"show_death_animation", false}, {"action_steps", kNone},
          {"rotation_direction", rot_cw}, {"rotation_duration_ms", 500}, {"rotation_final_scale", 0.0},
          {"rotation_count", 1.0}}},
        {"RemoveEntityTask",
         {{"entity_id", 8}, {"show_death_animation", true}, {"action_steps", D({T({0, 1.0}), T({-90, 0.5})})},
          {"rotation_direction", rot_ccw}, {"rotation_duration_ms", 1000}, {"rotation_final_scale", 0.25},
          {"rotation_count", 2.5}}},
        {"LoadCharactersTask",
         {{"healths", L({10, 0, -3, INT64_MIN})},
          {"max_healths", L({10, 300, 70000, INT64_MAX})},
          {"sprite_names", L({"knight", "skeleton", "web", "wizard"})},
          {"teams", L({true, false, true, false})}}},
        {"LoadLogTask",
         {{"log", L({"Round 1", "<color:9>hit</color> \xC3\xA9 \xE2\x9C\x93 \xF0\x9F\x98\x80", ""})}}},
        {"LoadActionCardsTask", {{"action_card_log", L({"Move 3", FieldValue(long_card)})}}},
        {"LoadRoundTurnInfoTask", {{"round_number", 3}, {"acting_character_name", "wizard"}}},
        {"BoardInitTask",
         {{"map_height", 3}, {"map_width", 4}, {"valid_map_coordinates", L({P(0, 0), P(1, 0), P(2, 1)})},
          {"floor_color_map", L({P(3, 5)})}, {"wall_color_map", kNone}}},
        {"ActionTask",
         {{"entity_id", 1}, {"from_grid_pos", P(0, 0)}, {"to_grid_pos", P(1, 0)}, {"duration_ms", 1000},
          {"action_steps", kNone}, {"is_jump", false}}},
        {"ActionTask",
         {{"entity_id", 2}, {"from_grid_pos", L({0, 0})}, {"to_grid_pos", P(0, 1)}, {"duration_ms", 100},
          {"action_steps", D({T({50, 82, 1.0}), T({51.5, 82, 1.25})})}, {"is_jump", true}}},
        {"InputTask",
         {{"prompt", "Name?"}, {"reachable_positions", kNone}, {"reachable_paths", kNone},
          {"single_keystroke", false}}},
        {"MouseInputTask",
         {{"prompt", "Pick a tile"}, {"reachable_positions", L({P(1, 2), P(2, 2)})},
          {"reachable_paths", M({{P(1, 2), L({P(1, 1), P(1, 2)})}, {P(2, 2), L({P(1, 1), P(2, 1), P(2, 2)})}})},
          {"single_keystroke", true}}},
        {"PrintTerminalMessage", {{"message", "hello\nworld"}}},
        {"AddToPersonalLog", {{"string_to_add", "You hit"}, {"clear", false}}},
        {"SaveCampaign", {{"campaign_state", campaign}}},
        {"LoadCampaign", {}},
        {"ResetViewManager", {}},
        {"ShowCharacterPickerTask",
         {{"names", L({"Ann", "Bob"})}, {"sprite_names", L({"knight", "wizard"})}, {"backstories", L({"a", "b"})}}},
        {"MakeCarouselUndrawable", {}},
        {"LoadPlotScreen", {{"plot", "Once upon a time"}}},
        {"HighlightMapTiles", {{"color", 11}, {"tiles", L({P(1, 1), P(2, 2)})}, {"persist", true}}},
        {"RedrawMap", {}},
        {"DrawCursorGridShape",
         {{"tile_shape_offsets", L({P(0, 0), P(1, 0)})}, {"grid_color", 8},
          {"valid_starting_squares", L({P(3, 3)})}}},
        {"TurnOffCursorGridShape", {}},
    };
}

// A file that cannot be opened gives an empty vector rather than an exception, and the caller's
// ASSERT on the line count then fails.
std::vector<std::string> read_lines(const fs::path& path) {
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Same class, same fields in order, and the same kinds all the way down (repr tells a tuple
// from a list and 1 from 1.0, which value equality does not).
void expect_task(const Task& task, const Expected& want) {
    // An ASSERT in a void helper only returns from the helper. A class or field-count mismatch
    // therefore skips the per-field checks for this task, but the caller's loop goes on to the
    // next one.
    ASSERT_EQ(task.class_name(), want.class_name);
    ASSERT_EQ(task.fields().size(), want.fields.size());
    for (std::size_t i = 0; i < want.fields.size(); ++i) {
        const TaskField& f = task.fields()[i];
        SCOPED_TRACE(f.name);
        EXPECT_EQ(f.name, want.fields[i].first);
        EXPECT_EQ(task.field(f).repr(), want.fields[i].second.repr());
        EXPECT_TRUE(task.field(f) == want.fields[i].second);
    }
}

// class_name is spliced in without escaping, so it must not contain a quote or a backslash. Only
// the data bytes are encoded.
std::string task_text(std::string_view class_name, std::string_view pickled) {
    return "{\"class_name\": \"" + std::string(class_name) + "\", \"data\": \"" + base64_encode(pickled) + "\"}";
}

// Encodes a field map with the server-side writer. This produces data bytes for field maps that no
// fixture holds.
std::string pickled(FieldMap map) { return write_field_map(FieldValue::map(std::move(map))); }

// Turns the decoder's outcome into one string: the message of an E, "wrong kind: " followed by the
// message of any other std::exception, or "no failure". A single EXPECT_EQ then checks both the
// kind and the text.
template <class E>
std::string failure_of(const TaskJsonifier& codec, const std::string& text) {
    try {
        (void)codec.make_task_from_json(text);
    } catch (const E& e) {
        return e.what();
    } catch (const std::exception& e) {
        return std::string("wrong kind: ") + e.what();
    }
    return "no failure";
}

// Every protocol file must decode to the same list of tasks, so the result must not depend on the
// protocol the script used. The ASSERT on line count stops early for a file that has gained or
// lost a task.
TEST(TaskJsonifier, PythonFixturesDecodeAtEveryProtocol) {
    const TaskJsonifier codec;
    const std::vector<Expected> want = expected_tasks();
    for (int protocol = 2; protocol <= 5; ++protocol) {
        SCOPED_TRACE("protocol " + std::to_string(protocol));
        const auto lines = read_lines(kFixtures / ("protocol_" + std::to_string(protocol) + ".txt"));
        ASSERT_EQ(lines.size(), want.size());
        for (std::size_t i = 0; i < lines.size(); ++i) {
            const std::unique_ptr<Task> task = codec.make_task_from_json(lines[i]);
            ASSERT_NE(task, nullptr);
            expect_task(*task, want[i]);
        }
    }
}

// Texts as a server on an early 3.11 release of its language sends them: the member pickled as
// getattr(RotationDirection, name), at the default protocol 4 and at protocol 2.
TEST(TaskJsonifier, RotationMemberByNameDecodes) {
    const TaskJsonifier codec;
    // Each fixed text is paired with the task it must decode to. The base64 data is checked only
    // for containing the bytes "getattr" before the codec runs on it.
    const struct {
        const char* text;
        Expected want;
    } cases[] = {
        {R"({"class_name":"RemoveEntityTask","data":"gASV8wAAAAAAAAB9lCiMCWVudGl0eV9pZJRLB4wUc2hvd19kZWF0aF9hbmltYXRpb26UiYwMYWN0aW9uX3N0ZXBzlE6MEnJvdGF0aW9uX2RpcmVjdGlvbpSMCGJ1aWx0aW5zlIwHZ2V0YXR0cpSTlIwOcHl4ZWxfdWkuZW51bXOUjBFSb3RhdGlvbkRpcmVjdGlvbpSTlIwKQ0xPQ0tfV0lTRZSGlFKUjBRyb3RhdGlvbl9kdXJhdGlvbl9tc5RN9AGMFHJvdGF0aW9uX2ZpbmFsX3NjYWxllEcAAAAAAAAAAIwOcm90YXRpb25fY291bnSURz/wAAAAAAAAdS4="})",
         {"RemoveEntityTask",
          {{"entity_id", 7}, {"show_death_animation", false}, {"action_steps", kNone},
           {"rotation_direction", RotationMember{-1}}, {"rotation_duration_ms", 500},
           {"rotation_final_scale", 0.0}, {"rotation_count", 1.0}}}},
        {R"({"class_name":"RemoveEntityTask","data":"gAJ9cQAoWAkAAABlbnRpdHlfaWRxAUsIWBQAAABzaG93X2RlYXRoX2FuaW1hdGlvbnECiFgMAAAAYWN0aW9uX3N0ZXBzcQNOWBIAAAByb3RhdGlvbl9kaXJlY3Rpb25xBGNfX2J1aWx0aW5fXwpnZXRhdHRyCnEFY3B5eGVsX3VpLmVudW1zClJvdGF0aW9uRGlyZWN0aW9uCnEGWBIAAABDT1VOVEVSX0NMT0NLX1dJU0VxB4ZxCFJxCVgUAAAAcm90YXRpb25fZHVyYXRpb25fbXNxCk30AVgUAAAAcm90YXRpb25fZmluYWxfc2NhbGVxC0cAAAAAAAAAAFgOAAAAcm90YXRpb25fY291bnRxDEdABAAAAAAAAHUu"})",
         {"RemoveEntityTask",
          {{"entity_id", 8}, {"show_death_animation", true}, {"action_steps", kNone},
           {"rotation_direction", RotationMember{1}}, {"rotation_duration_ms", 500},
           {"rotation_final_scale", 0.0}, {"rotation_count", 2.5}}}},
    };
    for (const auto& c : cases) {
        // Decodes the data through the JSON reader and base64 directly, bypassing the codec, to
        // confirm the by-name form is present before the codec is tried.
        const std::string data = base64_decode(json_loads(c.text).as_map().at("data").as_string());
        ASSERT_NE(data.find("getattr"), std::string::npos) << "the text must hold the by-name form";
        const std::unique_ptr<Task> task = codec.make_task_from_json(c.text);
        ASSERT_NE(task, nullptr);
        expect_task(*task, c.want);
    }
}

// Consecutive entries of one class are collapsed; RemoveEntityTask and ActionTask each appear
// twice in a row. The result must equal the registry's names in order, so a new class with no
// expected task, or one listed out of registry order, fails here.
TEST(TaskJsonifier, EveryRegisteredClassHasAFixture) {
    std::vector<std::string_view> names;
    for (const Expected& e : expected_tasks()) {
        if (names.empty() || names.back() != e.class_name) names.emplace_back(e.class_name);
    }
    std::vector<std::string_view> registered;
    for (const TaskClass& c : task_registry()) registered.push_back(c.name);
    EXPECT_EQ(names, registered);
}

TEST(TaskJsonifier, RedrawMapExampleAndEmptyText) {
    const TaskJsonifier codec;
    // Pins the base64 of these five bytes, so the data string used below is known to carry exactly
    // them.
    EXPECT_EQ(base64_encode(std::string("\x80\x05\x7D\x94\x2E", 5)), "gAV9lC4=");
    const auto task = codec.make_task_from_json(R"({"class_name": "RedrawMap", "data": "gAV9lC4="})");
    ASSERT_NE(task, nullptr);
    // The dynamic type must be RedrawMap; a matching class_name() alone is not enough.
    EXPECT_NE(dynamic_cast<RedrawMap*>(task.get()), nullptr);
    // Empty text gives a null task rather than an exception.
    EXPECT_EQ(codec.make_task_from_json(""), nullptr);
    // Other keys are ignored.
    EXPECT_NE(codec.make_task_from_json(R"({"x": 1, "data": "gAV9lC4=", "class_name": "RedrawMap"})"), nullptr);
}

// Each unknown name, including near misses such as "redrawmap" and "RedrawMap ", is tried with
// three tails: bad base64, a non-string data and no data at all. All three must give the same
// ValueError, which shows the name is checked before data is read.
TEST(TaskJsonifier, UnknownClassNamesFailBeforeDataIsRead) {
    const TaskJsonifier codec;
    for (const char* name : {"Task", "Entity", "AnimationFrame", "RotationDirection", "deque", "redrawmap",
                             "RedrawMap ", "TaskJsonifier", ""}) {
        SCOPED_TRACE(name);
        const std::string prefix = std::string(R"({"class_name": ")") + name + "\"";
        for (const std::string& rest : {std::string(R"(, "data": "!!not base64\u00e9"})"),
                                        std::string(R"(, "data": 5})"), std::string("}")}) {
            EXPECT_EQ(failure_of<ValueError>(codec, prefix + rest), std::string("Unknown task class: ") + name);
        }
    }
    // A class_name that is not a string still gets the same message, with the value written as 5
    // or None.
    EXPECT_EQ(failure_of<ValueError>(codec, R"({"class_name": 5, "data": "gAV9lC4="})"), "Unknown task class: 5");
    EXPECT_EQ(failure_of<ValueError>(codec, R"({"class_name": null})"), "Unknown task class: None");
    // A long name is quoted in part, with its length.
    EXPECT_EQ(failure_of<ValueError>(codec, R"({"class_name": ")" + std::string(100000, 'T') + R"("})"),
              "Unknown task class: " + std::string(200, 'T') + "... (100000 characters)");
}

// Each text must raise an Error whose kind() matches. The cases run from broken JSON and a wrong
// JSON shape, through missing keys, to bad base64 and data bytes the decoder refuses.
TEST(TaskJsonifier, MalformedTextsFailWithTheirKind) {
    const TaskJsonifier codec;
    // REDUCE of an operating-system function: refused, never looked up.
    const std::string os_system = "\x80\x02" "cposix\nsystem\n" "X\x04\x00\x00\x00true" "\x85R."s;
    struct Case {
        std::string text;
        const char* kind;
    };
    const Case cases[] = {
        {"{", "ValueError"},
        {"[1, 2]", "TypeError"},
        {R"("RedrawMap")", "TypeError"},
        {R"({"data": "gAV9lC4="})", "KeyError"},
        {R"({"class_name": "RedrawMap"})", "KeyError"},
        {R"({"class_name": "RedrawMap", "data": ["gAV9lC4="]})", "TypeError"},
        {R"({"class_name": "RedrawMap", "data": "gAV9lC4"})", "ValueError"},      // incomplete group
        {R"({"class_name": "RedrawMap", "data": "gAV9l\u00e9C4="})", "ValueError"}, // non-ASCII
        {R"({"class_name": "RedrawMap", "data": "gAZ9lC4="})", "ValueError"},     // PROTO 6
        {task_text("RedrawMap", os_system), "ValueError"},
        {task_text("RedrawMap", std::string("\x80\x05}", 3)), "ValueError"},      // no STOP
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        try {
            (void)codec.make_task_from_json(c.text);
            ADD_FAILURE() << "no failure";
        } catch (const Error& e) {
            // Catching the Error base lets the test compare kind() strings. An exception outside
            // Error would leave the test as uncaught.
            EXPECT_STREQ(e.kind(), c.kind) << e.what();
        }
    }
    // Base64 skips ASCII outside its alphabet, as the server's decoder does.
    EXPECT_NE(codec.make_task_from_json(R"({"class_name": "RedrawMap", "data": "gAV9\n lC4=*"})"), nullptr);
}

// Objects of plain strings as the server writes them, and their odd forms: a repeated member
// counts with its last value, a missing one is a KeyError, bad data is base64's error. A member
// of another kind in front changes nothing.
TEST(TaskJsonifier, PlainStringTextsReadAsTheFullReaderDoes) {
    const TaskJsonifier codec;
    // Reduces the full decode to the task's class name on success, or to "Kind: message" on an
    // Error, so each outcome compares as one string.
    const auto outcome = [&](const std::string& text) -> std::string {
        try {
            const auto task = codec.make_task_from_json(text);
            return std::string(task->class_name());
        } catch (const Error& e) {
            return std::string(e.kind()) + ": " + e.what();
        }
    };
    // A repeated key takes its last value. A later valid class_name or data therefore overrides an
    // earlier one that would have failed ("Nope", "!").
    const std::pair<std::string, std::string> cases[] = {
        {R"({"class_name":"RedrawMap","data":"gAV9lC4="})", "RedrawMap"},
        {R"({"class_name": "Nope", "data": "gAV9lC4=", "class_name": "RedrawMap"})", "RedrawMap"},
        {R"({"class_name": "RedrawMap", "data": "!", "data": "gAV9lC4="})", "RedrawMap"},
        {R"({"data": "gAV9lC4="})", "KeyError: 'class_name'"},
        {R"({"class_name": "RedrawMap"})", "KeyError: 'data'"},
        {R"({"class_name": "Nope", "data": "gAV9"})", "ValueError: Unknown task class: Nope"},
        {R"({"class_name": "RedrawMap", "data": "gAV9lC4"})", "ValueError: Incorrect padding"},
        {"{\"class_name\": \"RedrawMap\", \"data\": \"gAV9l\xc3\xa9" "C4=\"}",
         "ValueError: string argument should contain only ASCII characters"},
    };
    for (const auto& [text, want] : cases) {
        EXPECT_EQ(outcome(text), want) << text;
        // substr(1) drops the opening brace, so {"n": 0, ...} is spliced in as the first member of
        // the same object.
        EXPECT_EQ(outcome("{\"n\": 0, " + text.substr(1)), want) << text;
    }
    // Faults in the text are the JSON reader's, before any lookup.
    EXPECT_EQ(outcome(R"({"class_name": "Nope", "data": ""} x)"),
              "ValueError: Extra data: line 1 column 36 (char 35)");
    // The 0xff byte makes the text invalid UTF-8, and 36 is its byte offset counted from the
    // opening brace at 0. In the extra-data text above, the stray x sits at char 35, column 36,
    // because columns count from 1.
    EXPECT_EQ(outcome("{\"class_name\": \"Nope\", \"data\": \"gAV9\xff\"}"),
              "ValueError: 'utf-8' codec can't decode byte 0xff in position 36: "
              "invalid start byte");
}

// Field maps that decode but do not fit the class raise a TypeError in __init__ wording. An
// unexpected keyword is reported before a missing one, and missing names are listed in declaration
// order. Non-string keys and non-map data are named by their repr and type name.
TEST(TaskJsonifier, FieldMapsThatDoNotFitAreTypeErrors) {
    const TaskJsonifier codec;
    struct Case {
        const char* class_name;
        std::string pickled;
        std::string message;
    };
    // Long text is cut to 200 characters and followed by its full length. For the tuple key, the
    // repr is 2 characters "('" plus 300 letters plus the 5 characters "', 1)", giving 307; its
    // first 200 characters are "('" and 198 letters.
    const Case cases[] = {
        {"PrintTerminalMessage", pickled({{"message", "hi"}, {"single_keystroke", true}}),
         "PrintTerminalMessage.__init__() got an unexpected keyword argument 'single_keystroke'"},
        {"RedrawMap", pickled({{"x", 1}}), "RedrawMap.__init__() got an unexpected keyword argument 'x'"},
        {"AddToPersonalLog", pickled({{"string_to_add", "hi"}}),
         "AddToPersonalLog.__init__() missing 1 required positional argument: 'clear'"},
        {"BoardInitTask", pickled({{"valid_map_coordinates", L({})}}),
         "BoardInitTask.__init__() missing 2 required positional arguments: 'map_height' and 'map_width'"},
        {"LoadCharactersTask", pickled({}),
         "LoadCharactersTask.__init__() missing 4 required positional arguments: 'healths', 'max_healths', "
         "'sprite_names', and 'teams'"},
        // An unknown key is reported before a missing one.
        {"LoadLogTask", pickled({{"logs", L({})}}), "LoadLogTask.__init__() got an unexpected keyword argument 'logs'"},
        {"RedrawMap", pickled({{1, 2}}), "RedrawMap() keywords must be strings, not 1"},
        {"LoadLogTask", pickled({{P(1, 2), L({})}, {"log", L({})}}), "LoadLogTask() keywords must be strings, not (1, 2)"},
        {"RedrawMap", write_field_map(L({})), "RedrawMap() argument after ** must be a mapping, not list"},
        {"RedrawMap", write_field_map(kNone), "RedrawMap() argument after ** must be a mapping, not NoneType"},
        {"RedrawMap", pickled({{std::string(100000, 'k'), 1}}),
         "RedrawMap.__init__() got an unexpected keyword argument '" + std::string(200, 'k') +
             "... (100000 characters)'"},
        {"RedrawMap", pickled({{T({std::string(300, 'k'), 1}), 1}}),
         "RedrawMap() keywords must be strings, not ('" + std::string(198, 'k') + "... (307 characters)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        // Each map is wrapped as a real task text, so it passes through JSON and base64 before the
        // field check.
        EXPECT_EQ(failure_of<TypeError>(codec, task_text(c.class_name, c.pickled)), c.message);
    }
}

TEST(TaskVocabulary, DefaultsAndRequiredFields) {
    // make_task fills every omitted field with its default, leaving only entity_id supplied here.
    const auto remove = make_task<RemoveEntityTask>({{"entity_id", 7}});
    expect_task(*remove, {"RemoveEntityTask",
                          {{"entity_id", 7}, {"show_death_animation", false}, {"action_steps", kNone},
                           {"rotation_direction", RotationMember{-1}}, {"rotation_duration_ms", 500},
                           {"rotation_final_scale", 0.0}, {"rotation_count", 1.0}}});
    const auto action = make_task<ActionTask>({{"entity_id", 1}, {"from_grid_pos", P(0, 0)}, {"to_grid_pos", P(1, 0)}});
    EXPECT_EQ(action->duration_ms.repr(), "1000");
    EXPECT_EQ(action->is_jump.repr(), "False");
    EXPECT_TRUE(action->action_steps.is_none());
    // The single_keystroke default differs by class: True for MouseInputTask and False for
    // InputTask.
    EXPECT_EQ(make_task<MouseInputTask>({{"prompt", "p"}})->single_keystroke.repr(), "True");
    EXPECT_EQ(make_task<InputTask>({{"prompt", "p"}})->single_keystroke.repr(), "False");

    // Exactly five classes are built from an empty map.
    std::vector<std::string_view> built;
    // A class with any required field throws TypeError on an empty map and is skipped. The five
    // left are the classes whose expected fixtures carry no fields at all.
    for (const TaskClass& c : task_registry()) {
        try {
            EXPECT_EQ(c.build(FieldValue::map())->class_name(), c.name);
            built.push_back(c.name);
        } catch (const TypeError&) {
        }
    }
    EXPECT_EQ(built, (std::vector<std::string_view>{"LoadCampaign", "ResetViewManager", "MakeCarouselUndrawable",
                                                     "RedrawMap", "TurnOffCursorGridShape"}));
}

TEST(TaskVocabulary, ValuesAreKeptAsDeliveredAndShared) {
    // Wrong kinds are not checked at build time; containers are the delivered ones.
    const FieldValue coords = L({L({0, 0})});
    // A string and None are stored for the two integer fields without complaint; the kind check is
    // left to perform, as the refusal test shows.
    const auto board = make_task<BoardInitTask>({{"map_height", "x"}, {"map_width", kNone}, {"valid_map_coordinates", coords}});
    EXPECT_EQ(board->map_height.repr(), "'x'");
    // The task holds the delivered list object itself, not an equal copy.
    EXPECT_TRUE(board->valid_map_coordinates.same_object(coords));
    EXPECT_FALSE(board->valid_map_coordinates.as_list()[0] == P(0, 0));  // a list never matches a tuple
}

// Decodes each protocol-5 fixture, encodes it again, and checks that a second decode gives the
// same reprs. The re-encoded lines are then handed to the Python script's check mode, and a
// nonzero exit status fails the test.
TEST(TaskJsonifier, ConvertRoundTripsThroughPythonPickle) {
    const TaskJsonifier codec;
    const auto lines = read_lines(kFixtures / "protocol_5.txt");
    // The process id in the file name keeps two concurrent runs from sharing one temporary file.
    const fs::path out = fs::temp_directory_path() / ("task_roundtrip_" + std::to_string(getpid()) + ".txt");
    {
        // The stream lives in its own block, so it is closed and flushed before the script reads
        // the file.
        std::ofstream file(out);
        for (const std::string& line : lines) {
            const auto task = codec.make_task_from_json(line);
            const std::string text = codec.convert_task_to_json(*task);
            // Compact JSON, keys in order.
            EXPECT_EQ(text.rfind("{\"class_name\":\"" + std::string(task->class_name()) + "\",\"data\":\"", 0), 0u);
            // And back again in C++.
            const auto again = codec.make_task_from_json(text);
            for (const TaskField& f : task->fields()) EXPECT_EQ(again->field(f).repr(), task->field(f).repr());
            file << text << "\n";
        }
    }
    const std::string command =
        "python3 '" + (kFixtures / "make_task_fixtures.py").string() + "' check '" + out.string() + "'";
    // The command quotes both paths in single quotes, so a path containing a single quote would
    // break it.
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    fs::remove(out);
}

// A message of one two-byte UTF-8 character must survive encode and decode. The encoded text must
// also be identical to the compact dump of its own parse, the form in which the character is
// written unescaped.
TEST(TaskJsonifier, ConvertWritesNonAsciiUnescaped) {
    const TaskJsonifier codec;
    const auto task = make_task<PrintTerminalMessage>({{"message", "\xC3\xA9"}});
    const std::string text = codec.convert_task_to_json(*task);
    const FieldValue parsed = json_loads(text);
    EXPECT_EQ(read_field_map(base64_decode(parsed.as_map().at("data").as_string())).as_map().at("message").as_string(),
              "\xC3\xA9");
    EXPECT_EQ(text, json_dumps(parsed, JsonStyle::compact));
}

}  // namespace
}  // namespace quenmoor
