// Placing entities on the map with AddEntitiesTask, and taking them off with RemoveEntityTask,
// at once or after the death animation.

#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "platform/pyxel/headless.hpp"
#include "platform/pyxel/pyxel.hpp"
#include "platform/values/errors.hpp"
#include "pyxel_ui/controllers/user_input_manager.hpp"
#include "pyxel_ui/controllers/view_manager.hpp"
#include "pyxel_ui/models/tasks.hpp"
#include "tests/pyxel_ui/flat_art.hpp"
#include "tests/pyxel_ui/recording_poster.hpp"
#include "tests/support/screen_probe.hpp"

namespace quenmoor {
namespace {

// Builds the field map that one entry of an AddEntitiesTask list carries. The position is taken as
// any FieldValue, so tests can send tuples, lists, floats or malformed positions through the same
// helper.
FieldValue entity_map(std::int64_t id, const char* name, FieldValue position, std::int64_t priority) {
    FieldMap m;
    m.set("id", id);
    m.set("name", name);
    m.set("position", std::move(position));
    m.set("priority", priority);
    return FieldValue::map(std::move(m));
}

// The fixture opens the headless game window, then builds a default-size ViewManager and a
// UserInputManager over it that answers through the RecordingPoster. The members are declared
// answers, vm, input, so the input manager is destroyed first and never outlives what it was built
// over.
class AddEntitiesTest : public ::testing::Test {
protected:
    void SetUp() override {
        // If the window cannot open, the fatal failure stops SetUp, and no test body runs against
        // a missing screen.
        ASSERT_NO_FATAL_FAILURE(testing::open_game_window());
        vm = std::make_unique<ViewManager>(DEFAULT_PYXEL_WIDTH, DEFAULT_PYXEL_HEIGHT);
        input = std::make_unique<UserInputManager>(*vm, answers);
    }
    // Wraps the list under the "entities" key, as the task's fields hold it, and performs it at
    // once against the fixture's managers.
    void perform(FieldList entities) {
        auto task = make_task<AddEntitiesTask>(FieldMap{{"entities", FieldValue::list(std::move(entities))}});
        task->perform(*vm, *input);
    }
    testing::RecordingPoster answers;
    std::unique_ptr<ViewManager> vm;
    std::unique_ptr<UserInputManager> input;
};

TEST_F(AddEntitiesTest, PlacesEntitiesAtTheirTilesAndRepaintsTheMap) {
    vm->load_game_screen();
    // Paints a single floor tile at (2, 3), the cell the skeleton is placed on below.
    vm->update_map(FieldValue::list({FieldValue::tuple({2, 3})}));
    // Two of the three maps share id 4, and positions come as a tuple, a list and a three-element
    // tuple, all of which are accepted.
    perform({entity_map(4, "knight", FieldValue::tuple({0, 0}), 1), entity_map(7, "skeleton", FieldValue::list({2, 3}), 2),
             entity_map(4, "wizard", FieldValue::tuple({1, 1, 9}), 0)});
    const EntityTable& table = vm->map_view->entities;
    ASSERT_EQ(table.size(), 2u);
    const Entity& skeleton = table.at(7);
    // A tile maps to pixels as x = 18 + 32 * column and y = 82 + 32 * row, so tile (2, 3) gives 18
    // + 64 = 82 and 82 + 96 = 178.
    EXPECT_EQ(skeleton.x, 82);
    EXPECT_EQ(skeleton.y, 178);
    EXPECT_EQ(skeleton.z, 10);
    EXPECT_EQ(skeleton.animation_frame, AnimationFrame::SOUTH);
    EXPECT_TRUE(skeleton.alive);
    EXPECT_EQ(skeleton.priority, 2);
    EXPECT_EQ(table.at(4).name, "wizard");  // the later map with the same id wins
    // The wizard's (1, 1, 9) lands at x = 18 + 32 = 50, the same as tile (1, 1) would.
    EXPECT_EQ(table.at(4).x, 50);
    // The skeleton's sprite stands on its floor cell.
    int ink = 0;
    // Counts colour-7 pixels over the 32 by 32 cell from (82, 178) to (114, 210).
    for (int y = 178; y < 210; ++y)
        for (int x = 82; x < 114; ++x) ink += pyxel::pget(x, y) == 7 ? 1 : 0;
    EXPECT_GT(ink, 0);
}

// A name or id from the server that a failure quotes is cut to 200 characters, its length said.
TEST_F(AddEntitiesTest, LongServerTextIsQuotedInPart) {
    vm->load_game_screen();
    vm->update_map(FieldValue::list({FieldValue::tuple({2, 3})}));
    // A name is cut to 200 characters and then quoted, while the id's repr, already quoted and
    // 100002 characters long, is cut as a whole: its opening quote plus 199 characters make the
    // 200.
    const std::string long_name(100000, 'n');
    const FieldValue long_id(std::string(100000, 'i'));
    const std::string quoted_id = "'" + std::string(199, 'i') + "... (100002 characters)";
    // Returns the KeyError's message, or the text "no KeyError", so a missing throw shows as a
    // mismatch of strings rather than escaping the test.
    const auto failure = [&](auto&& act) {
        try {
            act();
        } catch (const KeyError& e) {
            return std::string(e.what());
        }
        return std::string("no KeyError");
    };
    // The expected text is a quote, 200 n's, then "... (100000 characters)" and a closing quote.
    EXPECT_EQ(failure([&] { perform({entity_map(1, long_name.c_str(), FieldValue::tuple({2, 3}), 1)}); }),
              "'" + std::string(200, 'n') + "... (100000 characters)'");
    // Drops id 1 in case the failing add stored it, so the id lookups that follow fail only on
    // long_id.
    vm->map_view->entities.erase(1);
    // A move whose entity id is not in the table raises a KeyError naming the move.
    EXPECT_EQ(failure([&] {
                  make_task<ActionTask>({{"entity_id", long_id},
                                         {"from_grid_pos", FieldValue::tuple({2, 3})},
                                         {"to_grid_pos", FieldValue::tuple({2, 3})}})
                      ->perform(*vm, *input);
              }),
              "move of entity " + quoted_id + ", which is not on the map");
    // With the flag set, a missing id raises a KeyError instead of being printed.
    EXPECT_EQ(failure([&] {
                  make_task<RemoveEntityTask>({{"entity_id", long_id}, {"show_death_animation", true}})
                      ->perform(*vm, *input);
              }),
              "death animation of entity " + quoted_id + ", which is not on the map");
    ::testing::internal::CaptureStdout();
    // Without the flag, the same missing id is only printed to stdout, and no exception is raised.
    make_task<RemoveEntityTask>({{"entity_id", long_id}})->perform(*vm, *input);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              "attempting to delete non-existent entity: " + quoted_id + "\n");
}

TEST_F(AddEntitiesTest, NothingBeforeTheFirstGameScreenAndFailuresKeepEarlierEntities) {
    perform({entity_map(1, "knight", FieldValue::tuple({0, 0}), 1)});
    // Before load_game_screen there is no map view, and the add is silently skipped rather than
    // raising.
    EXPECT_FALSE(vm->map_view);

    vm->load_game_screen();
    // The second entry's one-element position makes the task raise a KeyError.
    auto task = make_task<AddEntitiesTask>(FieldMap{
        {"entities", FieldValue::list({entity_map(1, "knight", FieldValue::tuple({0, 0}), 1),
                                       entity_map(2, "knight", FieldValue::tuple({0}), 1)})}});
    EXPECT_THROW(task->perform(*vm, *input), KeyError);
    // Entries are stored one by one, so the knight added before the failing entry stays in the
    // table.
    EXPECT_TRUE(vm->map_view->entities.contains(1));
}

TEST_F(AddEntitiesTest, AnEmptyListRepaintsTheMapOnceAndAReplacedIdStartsAfresh) {
    vm->load_game_screen();
    vm->update_map(FieldValue::list({FieldValue::tuple({0, 0}), FieldValue::tuple({1, 0})}));
    perform({entity_map(1, "knight", FieldValue::tuple({0, 0}), 1), entity_map(2, "wizard", FieldValue::tuple({1, 0}), 1)});
    const auto painted = testing::snapshot();
    // Shrinks and turns the stored knight, so the later check can show that storing the id again
    // resets both.
    vm->map_view->entities.at(1).update_scale(0.0);
    vm->map_view->entities.at(1).update_rotation(-90);

    // Covers the region at (10, 74), 332 by 342 pixels, in colour 9. A repaint of the map shows as
    // that colour vanishing from the region.
    pyxel::rect(10, 74, 332, 342, 9);
    // Even with no entities, the task repaints the map once.
    perform({});
    EXPECT_EQ(testing::count_color(10, 74, 332, 342, 9), 0);

    // Stored again under its id, the knight is whole and unturned, and keeps its place before the
    // wizard (equal priorities are drawn in table order).
    perform({entity_map(1, "knight", FieldValue::tuple({0, 0}), 1)});
    const EntityTable& table = vm->map_view->entities;
    // Replacing id 1 keeps its slot at the front of the table, ahead of the wizard.
    EXPECT_EQ(table.slots().front().first, 1);
    EXPECT_EQ(table.at(1).scale, 1.0);
    EXPECT_EQ(table.at(1).rotation, 0);
    // With scale and rotation reset, the screen matches the one painted before the knight was
    // changed.
    EXPECT_EQ(testing::snapshot(), painted);
}

TEST_F(AddEntitiesTest, AFailingEntryStopsTheListWithoutARepaint) {
    vm->load_game_screen();
    vm->update_map(FieldValue::list({FieldValue::tuple({0, 0})}));
    pyxel::rect(10, 74, 332, 342, 9);
    auto task = make_task<AddEntitiesTask>(FieldMap{
        {"entities", FieldValue::list({entity_map(1, "knight", FieldValue::tuple({0, 0}), 1),
                                       entity_map(2, "knight", FieldValue::tuple({0, "a"}), 1)})}});
    EXPECT_THROW(task->perform(*vm, *input), TypeError);
    EXPECT_TRUE(vm->map_view->entities.contains(1));
    // Every one of the 332 * 342 pixels keeps colour 9, so the failure skipped the repaint.
    EXPECT_EQ(testing::count_color(10, 74, 332, 342, 9), 332 * 342);
}

// Floats where the placement does arithmetic are taken as numbers, as the server's language
// takes them: a float tile gives a float pixel, a float id is the key it equals.
TEST_F(AddEntitiesTest, FloatTilesIdsAndPrioritiesAreNumbers) {
    vm->load_game_screen();
    struct Case {
        const char* name;
        FieldValue id;
        FieldValue position;
        FieldValue priority;
        double x, y;
    };
    // 2 to the power 40, so a tile index far beyond the map still fits an int64 and its pixel is
    // checked as a double.
    const std::int64_t far = std::int64_t{1} << 40;
    const std::vector<Case> cases = {
        {"whole floats", 7, FieldValue::tuple({2.0, 3.0}), 2, 82.0, 178.0},
        {"a fractional tile", 7, FieldValue::list({2.5, 3}), 2, 98.0, 178.0},
        {"a float id is the integer key it equals", 7.0, FieldValue::tuple({2, 3}), 2, 82.0, 178.0},
        {"a float priority", 7, FieldValue::tuple({2, 3}), 1.5, 82.0, 178.0},
        {"a tile far off the map", 7, FieldValue::tuple({far, -far}), 2, 18.0 + 32.0 * double(far),
         82.0 - 32.0 * double(far)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from a knight stored under integer id 7, so each case's entry replaces
        // an existing one.
        perform({entity_map(7, "knight", FieldValue::tuple({0, 0}), 1)});
        FieldMap m;
        m.set("id", c.id);
        m.set("name", "skeleton");
        m.set("position", c.position);
        m.set("priority", c.priority);
        perform({FieldValue::map(std::move(m))});
        const EntityTable& table = vm->map_view->entities;
        ASSERT_EQ(table.size(), 1u);
        // A float id of 7.0 replaces the entry, but the slot keeps the integer key it was first
        // stored under.
        EXPECT_TRUE(table.slots().front().first.is_int()) << "the first key stays";
        const Entity& e = table.at(7);
        EXPECT_EQ(e.name, "skeleton");
        EXPECT_EQ(e.x, c.x);
        EXPECT_EQ(e.y, c.y);
        EXPECT_EQ(e.priority, c.priority);
    }
    // Any other value is a key of its own.
    perform({entity_map(7, "knight", FieldValue::tuple({0, 0}), 1)});
    // 7.5 and the text "7" each make a new slot, so the table grows to three and the knight under
    // 7 is untouched.
    for (const FieldValue& id : {FieldValue(7.5), FieldValue("7")}) {
        FieldMap m{{"id", id}, {"name", "wizard"}, {"position", FieldValue::tuple({1, 1})}, {"priority", 1}};
        perform({FieldValue::map(std::move(m))});
    }
    EXPECT_EQ(vm->map_view->entities.size(), 3u);
    EXPECT_EQ(vm->map_view->entities.at(7).name, "knight");
    // A priority that is no number, or an id that can be no key, is refused.
    for (const auto& [key, value] : {std::pair<const char*, FieldValue>{"priority", "1"},
                                     std::pair<const char*, FieldValue>{"id", FieldValue::list({7})}}) {
        SCOPED_TRACE(key);
        FieldMap m{{"id", 8}, {"name", "wizard"}, {"position", FieldValue::tuple({1, 1})}, {"priority", 1}};
        m.set(key, value);
        auto task =
            make_task<AddEntitiesTask>(FieldMap{{"entities", FieldValue::list({FieldValue::map(std::move(m))})}});
        EXPECT_THROW(task->perform(*vm, *input), TypeError);
    }
}

// A fractional pixel is drawn where the engine rounds it to, half away from zero; a fractional
// priority is drawn between the integers around it.
TEST_F(AddEntitiesTest, FractionalPixelsAndPrioritiesAsTheyAreDrawn) {
    // Flat colours, 15 for the skeleton and 12 for the wizard, make the sprite drawn on top
    // readable from a single pixel.
    testing::paint_flat_map_art("skeleton", 15);
    testing::fill_sprite("wizard", 12);
    vm->load_game_screen();
    vm->update_map(FieldValue::list({FieldValue::tuple({2, 3})}));
    const auto screen_with = [&](FieldValue position) {
        perform({entity_map(1, "skeleton", std::move(position), 1)});
        return testing::snapshot();
    };
    // Tile 1 is at pixel 50: 1 + 15.5 / 32 is pixel 65.5, drawn at 66.
    EXPECT_EQ(screen_with(FieldValue::tuple({1 + 15.5 / 32, 3})), screen_with(FieldValue::tuple({1 + 16.0 / 32, 3})));
    // Tile 1 + 15 / 32 gives pixel 65, which is a different picture from the one at 66.
    EXPECT_NE(screen_with(FieldValue::tuple({1 + 15.5 / 32, 3})), screen_with(FieldValue::tuple({1 + 15.0 / 32, 3})));
    // A whole float tile draws exactly as the integer tile does.
    EXPECT_EQ(screen_with(FieldValue::tuple({2.0, 3.0})), screen_with(FieldValue::tuple({2, 3})));

    // The colour on top of the cell when the wizard (12) with the given priority shares it with
    // the skeleton (15) stored before it under another priority, or stands alone (0: not drawn).
    const auto top_colour = [&](FieldValue wizard_priority, std::int64_t skeleton_priority) {
        // Empties the table, so each probe starts with only the entities it places.
        vm->map_view->entities.clear();
        FieldValue wizard = entity_map(2, "wizard", FieldValue::tuple({2, 3}), 0);
        wizard.as_map().set("priority", std::move(wizard_priority));
        FieldList list{wizard};
        // A negative skeleton_priority means the wizard stands alone. Otherwise the skeleton is
        // stored first, so on equal priorities the wizard, drawn later in table order, is on top.
        if (skeleton_priority >= 0)
            list.insert(list.begin(), entity_map(1, "skeleton", FieldValue::tuple({2, 3}), skeleton_priority));
        perform(std::move(list));
        // (90, 190) lies inside the cell of tile (2, 3).
        const int c = pyxel::pget(90, 190);
        return c == 1 ? 0 : c;  // the floor shows
    };
    struct Case {
        FieldValue priority;
        int over_1, over_2, alone;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Reading the cases: priority 1.0 ties with the skeleton at 1 and wins by table order, and
    // -0.0 behaves as zero, below both. A negative or NaN priority is not drawn at all, even
    // alone, and infinity is drawn above both.
    const std::vector<Case> cases = {
        {1.5, 12, 15, 12}, {1.0, 12, 15, 12}, {0.5, 15, 15, 12}, {2.5, 12, 12, 12},
        {-0.0, 15, 15, 12}, {-0.5, 15, 15, 0}, {nan, 15, 15, 0},
        {std::numeric_limits<double>::infinity(), 12, 12, 12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.priority.repr());
        EXPECT_EQ(top_colour(c.priority, 1), c.over_1);
        EXPECT_EQ(top_colour(c.priority, 2), c.over_2);
        EXPECT_EQ(top_colour(c.priority, -1), c.alone);
    }
}

// ---- RemoveEntityTask ----

std::unique_ptr<RemoveEntityTask> removal(FieldMap fields) {
    // Defaults the id to 7, the skeleton's id in the pixel scenes.
    if (!fields.contains("entity_id")) fields.set("entity_id", 7);
    return make_task<RemoveEntityTask>(std::move(fields));
}

// Steps are a deque of (rotation, scale) tuples. This reads each rotation as an int.
std::vector<int> rotations_of(const FieldValue& steps) {
    std::vector<int> out;
    for (const FieldValue& step : steps.as_deque()) out.push_back(static_cast<int>(step.as_tuple()[0].as_int()));
    return out;
}

// Reads each step's scale, the second element of the tuple, as a double.
std::vector<double> scales_of(const FieldValue& steps) {
    std::vector<double> out;
    for (const FieldValue& step : steps.as_deque()) out.push_back(step.as_tuple()[1].as_double());
    return out;
}

// Builds an action_steps queue in the same deque-of-tuples shape that the task builds for itself.
FieldValue steps(std::initializer_list<std::pair<FieldValue, FieldValue>> pairs) {
    FieldList items;
    for (const auto& [a, b] : pairs) items.push_back(FieldValue::tuple({a, b}));
    return FieldValue::deque(std::move(items));
}

// The default turn in 15 steps: step k has angle 360 * k / 14, taken modulo 360, multiplied by the
// clockwise direction -1 and truncated toward zero. Step 1 is -25.714… and gives -25, step 4 is
// -102.857… and gives -102, and step 14 wraps 360 to 0.
const std::vector<int> kClockwiseTurn = {0, -25, -51, -77, -102, -128, -154, -180, -205, -231, -257, -282, -308, -334, 0};

TEST(DeathAnimationSteps, FollowDurationTurnsDirectionAndFinalScale) {
    struct Case {
        const char* name;
        FieldMap fields;
        std::size_t size;
        std::vector<int> rotations;  // all of them, or only the last when it holds one value
        double first_scale;
        double last_scale;
    };
    std::vector<int> counter_clockwise;
    for (int r : kClockwiseTurn) counter_clockwise.push_back(-r);
    const std::vector<Case> cases = {
        {"defaults", {}, 15, kClockwiseTurn, 1.0, 0.0},
        {"counter-clockwise", {{"rotation_direction", RotationMember{1}}}, 15, counter_clockwise, 1.0, 0.0},
        {"a plain integer direction", {{"rotation_direction", 1}}, 15, counter_clockwise, 1.0, 0.0},
        {"two turns wrap at 360", {{"rotation_count", 2.0}}, 15,
         {0, -51, -102, -154, -205, -257, -308, 0, -51, -102, -154, -205, -257, -308, 0}, 1.0, 0.0},
        {"a negative turn uses the floored modulo", {{"rotation_count", -1.0}}, 15,
         {0, -334, -308, -282, -257, -231, -205, -180, -154, -128, -102, -77, -51, -25, 0}, 1.0, 0.0},
        {"the final scale is added to every step", {{"rotation_final_scale", 0.5}}, 15, kClockwiseTurn, 1.5, 0.5},
        {"an integer count and final scale", {{"rotation_count", 1}, {"rotation_final_scale", 0}}, 15,
         kClockwiseTurn, 1.0, 0.0},
        {"1000 ms", {{"rotation_duration_ms", 1000}}, 30, {0}, 1.0, 0.0},
        {"1326 ms ends on a floating-point residue", {{"rotation_duration_ms", 1326}}, 40, {-359}, 1.0, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const FieldValue got = removal(c.fields)->_get_rotate_scale_move_steps();
        ASSERT_EQ(got.as_deque().size(), c.size);
        const std::vector<int> rotations = rotations_of(got);
        if (c.rotations.size() == 1) {
            EXPECT_EQ(rotations.back(), c.rotations[0]);
        } else {
            EXPECT_EQ(rotations, c.rotations);
        }
        const std::vector<double> scales = scales_of(got);
        EXPECT_EQ(scales.front(), c.first_scale);
        EXPECT_EQ(scales.back(), c.last_scale);
    }
    const std::vector<double> scales = scales_of(removal({})->_get_rotate_scale_move_steps());
    // 13 / 14 and 12 / 14 of the default span, and 1 / 14 at step 13.
    EXPECT_EQ(scales[1], 0.9285714285714286);
    EXPECT_EQ(scales[2], 0.8571428571428571);
    EXPECT_EQ(scales[13], 0.07142857142857142);
}

TEST(DeathAnimationSteps, LessThanAFrameGivesNoStepsAndTheLengthIsBounded) {
    // Any duration under one 34 ms frame, negative ones included, gives an empty queue.
    for (int ms : {0, 33, -1, -34, -500}) {
        SCOPED_TRACE(ms);
        EXPECT_TRUE(removal({{"rotation_duration_ms", ms}})->_get_rotate_scale_move_steps().as_deque().empty());
    }
    // Under a bound of 100 steps, 99 whole frames make the largest queue allowed; one frame more
    // is refused.
    EXPECT_EQ(removal({{"rotation_duration_ms", 99 * 34 + 33}})->_get_rotate_scale_move_steps(100).as_deque().size(),
              100u);
    EXPECT_THROW((void)removal({{"rotation_duration_ms", 100 * 34}})->_get_rotate_scale_move_steps(100), ValueError);
    // The game's bound is a million steps: 999,999 whole frames pass, one frame more is refused.
    EXPECT_EQ(animation::step_count(33'999'999, "A death animation"), 999'999);
    EXPECT_THROW((void)removal({{"rotation_duration_ms", 34'000'000}})->_get_rotate_scale_move_steps(), ValueError);
    EXPECT_THROW((void)removal({{"rotation_duration_ms", std::numeric_limits<std::int64_t>::max()}})
                     ->_get_rotate_scale_move_steps(),
                 ValueError);
}

// A turn beyond the integer range is carried as a number, as a far move is.
TEST(DeathAnimationSteps, ATurnBeyondTheIntRangeIsKept) {
    const double direction = 4611686018427387904.0;  // 2**62
    const FieldValue steps = removal({{"rotation_direction", std::int64_t{1} << 62}})->_get_rotate_scale_move_steps();
    ASSERT_EQ(steps.as_deque().size(), 15u);
    // Step 1 is the angle 25.714… times 2 to the power 62, kept as a float beyond the int range,
    // while step 0 stays the integer 0.
    EXPECT_EQ(steps.as_deque()[1].as_tuple()[0], FieldValue(25.714285714285715 * direction));
    EXPECT_EQ(steps.as_deque()[0].as_tuple()[0], FieldValue(0));
}

TEST(DeathAnimationSteps, WrongKindsAndNonFiniteTurnsFailClearly) {
    // The duration and the direction must be integers, the count and the final scale numbers. An
    // infinite or NaN count raises a ValueError instead.
    EXPECT_THROW((void)removal({{"rotation_duration_ms", 500.0}})->_get_rotate_scale_move_steps(), TypeError);
    EXPECT_THROW((void)removal({{"rotation_direction", 0.5}})->_get_rotate_scale_move_steps(), TypeError);
    EXPECT_THROW((void)removal({{"rotation_count", "one"}})->_get_rotate_scale_move_steps(), TypeError);
    EXPECT_THROW((void)removal({{"rotation_final_scale", FieldValue()}})->_get_rotate_scale_move_steps(), TypeError);
    EXPECT_THROW((void)removal({{"rotation_count", std::numeric_limits<double>::infinity()}})
                     ->_get_rotate_scale_move_steps(),
                 ValueError);
    EXPECT_THROW((void)removal({{"rotation_count", std::numeric_limits<double>::quiet_NaN()}})
                     ->_get_rotate_scale_move_steps(),
                 ValueError);
}

constexpr int kInk = 15;  // the skeleton's flat colour in the pixel tests

// Reuses the add fixture, so entities are placed through AddEntitiesTask exactly as the server
// sends them.
class RemoveEntityTest : public AddEntitiesTest {
protected:
    // A game screen whose floor, walls and skeleton are flat colours, with the skeleton (id 7) on
    // tile (2, 3), whose cell is (82, 178) to (114, 210).
    void flat_scene() {
        testing::paint_flat_map_art("skeleton", kInk);
        vm->load_game_screen();
        // A second floor tile at (3, 3) gives floor around part of the skeleton's cell.
        vm->update_map(FieldValue::list({FieldValue::tuple({2, 3}), FieldValue::tuple({3, 3})}));
        perform({entity_map(7, "skeleton", FieldValue::tuple({2, 3}), 1)});
    }
    // The skeleton's pixels around its cell.
    static int ink() { return testing::count_color(50, 146, 96, 96, kInk); }
    // Throws if id 7 has left the table, so a test that removes the skeleton must not call this
    // afterwards.
    Entity& skeleton() { return vm->map_view->entities.at(7); }
    // Performs as the frame loop does, while the flag stays set; returns the number of performs.
    int run(RemoveEntityTask& task) {
        // Performs at least once and stops after 100 performs, so a task that never clears its
        // flag cannot hang the test.
        int frames = 0;
        do {
            task.perform(*vm, *input);
            ++frames;
        } while (task.show_death_animation.truthy() && frames < 100);
        return frames;
    }
};

TEST_F(RemoveEntityTest, TheDeathAnimationPlaysOneStepPerFrameAndLeavesTheEntityInPlace) {
    ASSERT_NO_FATAL_FAILURE(flat_scene());
    ASSERT_EQ(ink(), 32 * 32);
    // The default queue of 15 steps takes 15 performs to play, and a sixteenth to end.
    auto task = removal({{"show_death_animation", true}});
    // Builds the same queue the task will build, to compare each applied scale against it.
    const std::vector<double> scales = scales_of(task->_get_rotate_scale_move_steps());
    std::vector<int> inks;
    for (std::size_t k = 0; k < 15; ++k) {
        task->perform(*vm, *input);
        ASSERT_TRUE(task->show_death_animation.truthy());
        // Each perform takes one step off the front of the queue and applies it to the skeleton.
        EXPECT_EQ(task->action_steps.as_deque().size(), 14 - k);
        EXPECT_EQ(skeleton().rotation, kClockwiseTurn[k]) << k;
        EXPECT_EQ(skeleton().scale, scales[k]) << k;
        inks.push_back(ink());
    }
    // Repainted at each step's scale: whole, then about a quarter at half size, then gone.
    EXPECT_EQ(inks[0], 32 * 32);
    // At step 7 the scale is 0.5, so about 16 * 16 = 256 pixels, give or take 40 for rounding of
    // the scaled sprite.
    EXPECT_NEAR(inks[7], 16 * 16, 40);
    EXPECT_EQ(inks[14], 0);
    // The ink never grows from one step to the next.
    for (std::size_t k = 1; k < inks.size(); ++k) EXPECT_LE(inks[k], inks[k - 1]) << k;

    const auto last = testing::snapshot();
    task->perform(*vm, *input);  // the sixteenth frame ends the task and paints nothing
    EXPECT_FALSE(task->show_death_animation.truthy());
    EXPECT_EQ(testing::snapshot(), last);
    // The animation leaves the entity in the table at scale 0 and rotation 0; it is not removed
    // from it.
    ASSERT_TRUE(vm->map_view->entities.contains(7));
    EXPECT_EQ(skeleton().scale, 0.0);
    EXPECT_EQ(skeleton().rotation, 0);
}

TEST_F(RemoveEntityTest, AQueueSentWithTheTaskIsPlayedAsItIs) {
    ASSERT_NO_FATAL_FAILURE(flat_scene());
    // The duration would give no steps: only the queue counts.
    auto task = removal({{"show_death_animation", true}, {"rotation_duration_ms", 0},
                         {"action_steps", steps({{90, 0.5}, {45, 1}})}});
    // Two queued steps take two performs, and the third ends the task.
    EXPECT_EQ(run(*task), 3);
    // The last step applied, (45, 1), is what remains on the skeleton.
    EXPECT_EQ(skeleton().rotation, 45);
    EXPECT_EQ(skeleton().scale, 1.0);

    // An empty queue, or a duration under one frame, ends the task at once with the entity as it was.
    for (FieldMap fields : {FieldMap{{"action_steps", FieldValue::deque()}}, FieldMap{{"rotation_duration_ms", 33}}}) {
        fields.set("show_death_animation", true);
        auto quick = removal(std::move(fields));
        // The first perform finds nothing to play and clears the flag.
        EXPECT_EQ(run(*quick), 1);
        EXPECT_EQ(skeleton().rotation, 45);
        EXPECT_TRUE(vm->map_view->entities.contains(7));
    }
}

TEST_F(RemoveEntityTest, BadStepsAndAMissingEntityFailWithTheStepStillQueued) {
    ASSERT_NO_FATAL_FAILURE(flat_scene());
    struct Case {
        const char* name;
        FieldValue action_steps;
        bool type_error;  // else a ValueError
    };
    // A plain list raises a TypeError, a three-value step a ValueError, and a text scale a
    // TypeError.
    const std::vector<Case> cases = {
        {"a list is no queue", FieldValue::list({FieldValue::tuple({90, 0.5})}), true},
        {"three values", FieldValue::deque({FieldValue::tuple({90, 0.5, 1})}), false},
        {"a text scale", steps({{90, "big"}}), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto task = removal({{"show_death_animation", true}, {"action_steps", c.action_steps}});
        if (c.type_error) {
            EXPECT_THROW(task->perform(*vm, *input), TypeError);
        } else {
            EXPECT_THROW(task->perform(*vm, *input), ValueError);
        }
        if (c.action_steps.is_deque()) {
            EXPECT_EQ(c.action_steps.as_deque().size(), 1u);
        }
    }
    // None of the failing steps reached the skeleton, which keeps rotation 0 and scale 1.
    EXPECT_EQ(skeleton().rotation, 0);
    EXPECT_EQ(skeleton().scale, 1.0);

    // A death animation of an id that is not on the map is a KeyError.
    auto task = removal({{"entity_id", 99}, {"show_death_animation", true}});
    EXPECT_THROW(task->perform(*vm, *input), KeyError);
    // The failed lookup leaves all 15 built steps in the task's queue.
    EXPECT_EQ(task->action_steps.as_deque().size(), 15u);
    // The text "7" is a different key from the integer 7, so it is not found.
    EXPECT_THROW(removal({{"entity_id", "7"}, {"show_death_animation", true}})->perform(*vm, *input), KeyError);
}

TEST_F(RemoveEntityTest, AQueueOfFloatsIsPlayedAsItIs) {
    ASSERT_NO_FATAL_FAILURE(flat_scene());
    const auto turned_to = [&](FieldValue rotation) {
        auto task = removal({{"show_death_animation", true}, {"action_steps", steps({{rotation, 1.0}})}});
        task->perform(*vm, *input);
        return testing::snapshot();
    };
    // A float rotation in a sent queue is applied unrounded, and 30.5 draws differently from both
    // 30 and 31.
    const auto half = turned_to(30.5);
    EXPECT_EQ(skeleton().rotation, 30.5);
    EXPECT_NE(half, turned_to(30));
    EXPECT_NE(half, turned_to(31));
    EXPECT_EQ(turned_to(30.0), turned_to(30));
    // A float id is the key it equals.
    auto by_float_id = removal({{"entity_id", 7.0}, {"show_death_animation", true}, {"action_steps", steps({{0, 0.5}})}});
    // One queued step plus the ending perform makes two performs.
    EXPECT_EQ(run(*by_float_id), 2);
    EXPECT_EQ(skeleton().scale, 0.5);
}

TEST_F(RemoveEntityTest, AnIdOfAnotherKindIsReportedAndTheGameGoesOn) {
    ASSERT_NO_FATAL_FAILURE(flat_scene());
    struct Case {
        FieldValue id;
        const char* printed;  // nothing when the skeleton goes
    };
    // The printed ids are reprs, and a list prints Python's unhashable-type message. 7.0 comes
    // last because it really removes the skeleton.
    const std::vector<Case> cases = {
        {"7", "attempting to delete non-existent entity: '7'\n"},
        {7.5, "attempting to delete non-existent entity: 7.5\n"},
        {FieldValue::tuple({7}), "attempting to delete non-existent entity: (7,)\n"},
        {FieldValue::list({7}), "attempting to delete non-existent entity: unhashable type: 'list'\n"},
        {FieldValue(), "attempting to delete non-existent entity: None\n"},
        {7.0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id.repr());
        ASSERT_TRUE(vm->map_view->entities.contains(7));
        const auto before = testing::snapshot();
        ::testing::internal::CaptureStdout();
        EXPECT_NO_THROW(removal({{"entity_id", c.id}})->perform(*vm, *input));
        EXPECT_EQ(::testing::internal::GetCapturedStdout(), c.printed);
        // Only a printed failure leaves the skeleton and the screen untouched.
        if (*c.printed != '\0') {
            EXPECT_TRUE(vm->map_view->entities.contains(7));
            EXPECT_EQ(testing::snapshot(), before);
        }
    }
    // 7.0 matched the key 7, and the removal repainted the cell without the skeleton.
    EXPECT_FALSE(vm->map_view->entities.contains(7));
    EXPECT_EQ(ink(), 0);
}

TEST_F(RemoveEntityTest, TheFlagIsTestedForTruthAndWithoutItTheEntityGoesAtOnce) {
    ASSERT_NO_FATAL_FAILURE(flat_scene());
    for (const FieldValue& flag : {FieldValue(1), FieldValue("yes"), FieldValue::list({0})}) {
        SCOPED_TRACE(flag.repr());
        // 68 ms is 2 frames and so 3 steps, played in 4 performs, for every truthy flag.
        auto task = removal({{"show_death_animation", flag}, {"rotation_duration_ms", 68}});
        EXPECT_EQ(run(*task), 4);
        EXPECT_TRUE(vm->map_view->entities.contains(7));
    }
    for (const FieldValue& flag : {FieldValue(false), FieldValue(0), FieldValue(""), FieldValue()}) {
        SCOPED_TRACE(flag.repr());
        // Puts the skeleton back, since each falsy flag removes it at once.
        perform({entity_map(7, "skeleton", FieldValue::tuple({2, 3}), 1)});
        auto task = removal({{"show_death_animation", flag}});
        EXPECT_EQ(run(*task), 1);
        EXPECT_FALSE(vm->map_view->entities.contains(7));
        EXPECT_EQ(ink(), 0);
    }
    // Removing it again is reported and tolerated.
    ::testing::internal::CaptureStdout();
    EXPECT_NO_THROW(removal({})->perform(*vm, *input));
    // The second removal prints the integer id without quotes.
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "attempting to delete non-existent entity: 7\n");
}

TEST_F(RemoveEntityTest, BeforeTheFirstGameScreenTheAnimationEndsWithoutEffect) {
    auto task = removal({{"show_death_animation", true}});
    // With no map view, the first perform clears the flag, and no queue is ever built.
    EXPECT_EQ(run(*task), 1);
    EXPECT_TRUE(task->action_steps.is_none());
}

TEST_F(RemoveEntityTest, OnAnInactiveMapTheStepsChangeTheEntityButPaintNothing) {
    ASSERT_NO_FATAL_FAILURE(flat_scene());
    // Switching to the carousel screen leaves the map inactive but keeps its entities.
    vm->load_carousel_log_screen("ActionCardView");
    const auto carousel = testing::snapshot();
    auto task = removal({{"show_death_animation", true}});
    // All 15 steps are still applied to the entity, and the sixteenth perform ends the task, yet
    // the carousel screen stays unchanged.
    EXPECT_EQ(run(*task), 16);
    EXPECT_EQ(skeleton().scale, 0.0);
    EXPECT_EQ(testing::snapshot(), carousel);
}

}  // namespace
}  // namespace quenmoor
