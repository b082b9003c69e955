// Moving an entity with ActionTask: the steps between two tiles, the jump's swelling, and one
// step per frame on the map.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

#include "platform/pyxel/headless.hpp"
#include "platform/pyxel/pyxel.hpp"
#include "platform/values/errors.hpp"
#include "pyxel_ui/controllers/user_input_manager.hpp"
#include "pyxel_ui/controllers/view_manager.hpp"
#include "pyxel_ui/models/tasks.hpp"
#include "pyxel_ui/models/tasks/animation_steps.hpp"
#include "tests/pyxel_ui/skeleton_row.hpp"
#include "tests/support/screen_probe.hpp"

namespace quenmoor {
namespace {

TEST(ParabolicScaling, RisesToThePeakHalfWayAndBack) {
    struct Case {
        std::int64_t i, step_count;
        double peak;
        double want;
    };
    const std::vector<Case> cases = {
        {1, 2, 2.0, 2.0},   {0, 2, 2.0, 1.0},     {2, 2, 2.0, 1.0},
        {0, 4, 1.25, 1.0},  {1, 4, 1.25, 1.1875}, {2, 4, 1.25, 1.25}, {3, 4, 1.25, 1.1875}, {4, 4, 1.25, 1.0},
        // Exact to the last bit only in this order of operations.
        {1, 29, 1.25, 1.033293697978597}, {14, 29, 1.25, 1.249702734839477}, {15, 29, 1.25, 1.249702734839477},
        {29, 29, 1.25, 1.0},
    };
    for (const Case& c : cases) {
        // The expected values fit base + (peak − base)·(1 − ((i − n/2)/(n/2))²). For i = 1, n = 4,
        // peak 1.25: 1 + 0.25·(1 − 0.25) = 1.1875.
        EXPECT_EQ(parabolic_scaling(c.i, c.step_count, 1.0, c.peak), c.want) << c.i << " of " << c.step_count;
    }
    EXPECT_EQ(parabolic_scaling(1, 2), 2.0);  // the defaults: base 1.0, peak 2.0
    // A peak equal to the base gives a flat 1.0 for every step.
    for (std::int64_t i = 0; i <= 29; ++i) EXPECT_EQ(parabolic_scaling(i, 29, 1.0, 1.0), 1.0) << i;
    // A step count of zero has no middle and is refused with ValueError.
    EXPECT_THROW((void)parabolic_scaling(0, 0), ValueError);
}

// Moves on the floor row, the skeleton starting on tile (1, 3).
class ActionTaskTest : public testing::SkeletonRowTest {
protected:
    // Every move is for entity 3. Keys set here replace any the caller put in the same fields of
    // more.
    static std::unique_ptr<ActionTask> move(FieldValue from, FieldValue to, FieldMap more = {}) {
        more.set("entity_id", 3);
        more.set("from_grid_pos", std::move(from));
        more.set("to_grid_pos", std::move(to));
        return make_task<ActionTask>(std::move(more));
    }
    // Builds the step queue from the task's tiles without performing it, so nothing moves.
    FieldValue steps_of(const ActionTask& task, bool jump) { return task.get_px_move_steps_between_tiles(*vm, jump); }
    // Reads element k of every step tuple as an integer: 0 is x, 1 is y.
    static std::vector<int> column(const FieldValue& steps, std::size_t k) {
        std::vector<int> out;
        for (const FieldValue& step : steps.as_deque()) out.push_back(static_cast<int>(step.as_tuple()[k].as_int()));
        return out;
    }
    // Element 2 of each step is the scale.
    static std::vector<double> scales(const FieldValue& steps) {
        std::vector<double> out;
        for (const FieldValue& step : steps.as_deque()) out.push_back(step.as_tuple()[2].as_double());
        return out;
    }
    // at() throws if entity 3 is not on the map.
    Entity& skeleton() { return vm->map_view->entities.at(3); }
    // The columns of row y that hold the skeleton's colour: [first, last], or {-1, -1}.
    static std::pair<int, int> ink_columns(int y) {
        int first = -1, last = -1;
        // Scans x from 0 to 339, which holds every position this test draws at row 194.
        for (int x = 0; x < 340; ++x) {
            if (testing::pixel(x, y) != kInk) continue;
            if (first < 0) first = x;
            last = x;
        }
        return {first, last};
    }

};

// Tile 1 is at x 50 and tile 4 at 146, 32 px per tile. The 30 positions truncate 50 + 96·k/29: k =
// 1 gives 53.31, so 53, and k = 4 gives 63.24, so 63.
const std::vector<int> kWalkX = {50,  53,  56,  59,  63,  66,  69,  73,  76,  79,  83,  86,  89,  93,  96,
                                 99,  102, 106, 109, 112, 116, 119, 122, 126, 129, 132, 136, 139, 142, 146};

TEST_F(ActionTaskTest, StepsRunStraightFromTileToTileWithBothEnds) {
    const FieldValue walk = steps_of(*move(FieldValue::tuple({1, 3}), FieldValue::tuple({4, 3})), false);
    EXPECT_EQ(column(walk, 0), kWalkX);
    // Row 3 is y 178 at every step, and a walk keeps scale 1.0 throughout.
    EXPECT_EQ(column(walk, 1), std::vector<int>(30, 178));
    EXPECT_EQ(scales(walk), std::vector<double>(30, 1.0));

    const FieldValue back = steps_of(*move(FieldValue::list({4, 3}), FieldValue::list({1, 3})), false);
    // Lists are accepted like tuples. Walking back gives exactly the reversed x column, since each
    // position is truncated the same way from the other end.
    EXPECT_EQ(column(back, 0), std::vector<int>(kWalkX.rbegin(), kWalkX.rend()));

    // Whole-number floats are the same tiles.
    const FieldValue floats = steps_of(*move(FieldValue::tuple({1.0, 3.0}), FieldValue::tuple({4.0, 3})), false);
    // Float tiles with whole values give a queue equal to the integer one.
    EXPECT_EQ(floats, walk);

    // Divided, then multiplied, then added, then truncated: exact integers would give 126 here.
    const FieldValue long_walk =
        steps_of(*move(FieldValue::tuple({7, 0}), FieldValue::tuple({0, 0}), {{"duration_ms", 1904}}), false);
    EXPECT_EQ(column(long_walk, 0).at(29), 125);
}

TEST_F(ActionTaskTest, AJumpSwellsAlongTheParabola) {
    const auto jump = [&](int ms) {
        return scales(steps_of(*move(FieldValue::tuple({1, 3}), FieldValue::tuple({4, 3}), {{"duration_ms", ms}}), true));
    };
    // At 136 ms there are 5 steps, whose scales are parabolic_scaling(i, 4, 1.0, 1.25). At 35 ms
    // there are only the two ends, both at base scale.
    EXPECT_EQ(jump(136), (std::vector<double>{1.0, 1.1875, 1.25, 1.1875, 1.0}));
    EXPECT_EQ(jump(35), (std::vector<double>{1.0, 1.0}));
    const std::vector<double> long_jump = jump(1000);
    ASSERT_EQ(long_jump.size(), 30u);
    // 1000 ms gives 30 steps, the same values as the 29-interval cases of ParabolicScaling, so a
    // jump peaks at 1.25.
    EXPECT_EQ(long_jump[1], 1.033293697978597);
    EXPECT_EQ(long_jump[14], 1.249702734839477);
    EXPECT_EQ(long_jump[15], 1.249702734839477);
    EXPECT_EQ(long_jump[29], 1.0);
}

TEST_F(ActionTaskTest, ShortDurationsBadTilesAndHugeDurationsAreRefused) {
    // The duration is checked before the tiles are read.
    auto too_short = move(FieldValue(), FieldValue(), {{"duration_ms", 34}});
    try {
        too_short->perform(*vm, *input);
        FAIL() << "no error";
    } catch (const AssertionError& e) {
        EXPECT_STREQ(e.what(), "ActionTask smaller than frame rate");
    }
    // The refused task keeps no queue, and the skeleton stays at tile 1's x of 50.
    EXPECT_TRUE(too_short->action_steps.is_none());
    EXPECT_EQ(skeleton().x, 50);

    struct Case {
        const char* name;
        FieldValue from;
        FieldMap more;
        bool type_error;  // else a ValueError
    };
    // Wrong shapes and types of tile or duration raise TypeError. A duration too long for the step
    // limit raises ValueError.
    const std::vector<Case> cases = {
        {"three coordinates", FieldValue::tuple({1, 3, 0}), {}, true},
        {"one coordinate", FieldValue::tuple({1}), {}, true},
        {"a text coordinate", FieldValue::tuple({1, "3"}), {}, true},
        {"no tile", FieldValue(5), {}, true},
        {"a float duration", FieldValue::tuple({1, 3}), {{"duration_ms", 1000.0}}, true},
        {"over a million steps", FieldValue::tuple({1, 3}), {{"duration_ms", 34'000'000}}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto task = move(c.from, FieldValue::tuple({4, 3}), c.more);
        if (c.type_error) {
            EXPECT_THROW(task->perform(*vm, *input), TypeError);
        } else {
            EXPECT_THROW(task->perform(*vm, *input), ValueError);
        }
        // Every failure leaves the queue unset, so no partial move is played on a later frame.
        EXPECT_TRUE(task->action_steps.is_none());
    }
    EXPECT_EQ(skeleton().x, 50);
}

// A tile beyond the integer range is carried as a number, as far as the server sends it: the
// walk or jump ends where AddEntitiesTask places that tile, off the screen, with nothing drawn;
// one that starts there comes into view. The infinities have no position to give.
TEST_F(ActionTaskTest, AFarTileIsCarriedAsANumberAndPlacedOffScreen) {
    // Places the skeleton with AddEntitiesTask at the target tile and records where it lands,
    // which is where the move must end.
    const auto placed_at = [&](const FieldValue& tile) {
        const FieldValue entity = FieldValue::map({{"id", 3}, {"name", "skeleton"}, {"position", tile}, {"priority", 1}});
        make_task<AddEntitiesTask>({{"entities", FieldValue::list({entity})}})->perform(*vm, *input);
        return std::pair{skeleton().x, skeleton().y};
    };
    struct Case {
        const char* what;
        FieldValue from, to;
        bool jump;
        bool in_view;
    };
    const std::vector<Case> cases = {
        {"beyond the int range", FieldValue::tuple({1, 3}), FieldValue::tuple({1e12, 3}), false, false},
        {"beyond the int64 range", FieldValue::tuple({1, 3}), FieldValue::tuple({-1e300, 1e300}), false, false},
        {"a jump there", FieldValue::tuple({1, 3}), FieldValue::tuple({std::int64_t{1} << 62, 3}), true, false},
        {"from far off into view", FieldValue::tuple({1e12, 3}), FieldValue::tuple({4, 3}), false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto target = placed_at(c.to);
        // The target is measured first. place() from the fixture then runs before the move is
        // built.
        place();
        auto task = move(c.from, c.to, {{"is_jump", c.jump}});
        // Each perform plays one step, so the loop runs until the queue is empty.
        do {
            task->perform(*vm, *input);
        } while (task->action_steps.truthy());
        EXPECT_EQ(std::pair(skeleton().x, skeleton().y), target);
        // A sprite ending in view must be fully on screen, 32 × 32 pixels; one ending far off
        // draws nothing.
        EXPECT_EQ(testing::count_color(0, 0, 720, 820, kInk), c.in_view ? 32 * 32 : 0);
    }
    const double inf = std::numeric_limits<double>::infinity();
    // An infinite coordinate has no position, so building the move fails with ValueError.
    for (const FieldValue& to : {FieldValue::tuple({inf, 3}), FieldValue::tuple({1, -inf})}) {
        EXPECT_THROW(move(FieldValue::tuple({1, 3}), to)->perform(*vm, *input), ValueError) << to.repr();
    }
}

// int() of a step's number, with the language's messages where there is no integer.
TEST(MoveSteps, TruncateTowardZeroAndKeepFarOnesAsNumbers) {
    struct Case {
        double v;
        FieldValue want;
    };
    // Truncation is toward zero. −2^63 fits int64 exactly and becomes an integer, but 2^63 does
    // not, so it stays a double, as does −1e300.
    const std::vector<Case> cases = {
        {2.7, 2}, {-2.7, -2}, {-0.5, 0}, {2147483648.5, std::int64_t{2147483648}},
        {-9223372036854775808.0, std::numeric_limits<std::int64_t>::min()},
        {9223372036854775808.0, 9223372036854775808.0}, {-1e300, -1e300},
    };
    for (const Case& c : cases) {
        const FieldValue got = animation::truncate_to_integer(c.v, "x");
        // The kind is checked on its own, because an integer and a double can compare equal.
        EXPECT_EQ(got.kind(), c.want.kind()) << c.v;
        EXPECT_EQ(got, c.want) << c.v;
    }
    const double inf = std::numeric_limits<double>::infinity();
    const struct {
        double v;
        const char* kind;
        const char* message;
    } failures[] = {
        {std::nan(""), "ValueError", "cannot convert float NaN to integer (move step x)"},
        {inf, "OverflowError", "cannot convert float infinity to integer (move step x)"},
        {-inf, "OverflowError", "cannot convert float infinity to integer (move step x)"},
    };
    // The label passed in is added to the message in parentheses. NaN raises ValueError, and
    // either infinity raises OverflowError.
    for (const auto& f : failures) {
        try {
            (void)animation::truncate_to_integer(f.v, "move step x");
            ADD_FAILURE() << f.v << " converted";
        } catch (const Error& e) {
            EXPECT_STREQ(e.kind(), f.kind);
            EXPECT_STREQ(e.what(), f.message);
        }
    }
}

TEST_F(ActionTaskTest, OneStepPerFrameUntilTheQueueIsEmpty) {
    // The rotation is set first to show that a walk keeps it.
    skeleton().update_rotation(90);
    auto task = move(FieldValue::tuple({1, 3}), FieldValue::tuple({4, 3}));
    for (std::size_t k = 0; k < 30; ++k) {
        task->perform(*vm, *input);
        // After k + 1 frames the skeleton is at kWalkX[k]; the 30th frame empties the queue.
        EXPECT_EQ(skeleton().x, kWalkX[k]) << k;
        // The frame loop keeps the task while steps are left: for 30 frames in all.
        EXPECT_EQ(task->action_steps.truthy(), k < 29) << k;
        // Repainted at the step's position (a turned square of 32 fills its rows' middle).
        const auto [first, last] = ink_columns(194);
        EXPECT_EQ(first, kWalkX[k]) << k;
        EXPECT_EQ(last, kWalkX[k] + 31) << k;
    }
    EXPECT_EQ(skeleton().y, 178);
    EXPECT_EQ(skeleton().scale, 1.0);
    EXPECT_EQ(skeleton().rotation, 90);
    // Exactly one 32 × 32 sprite remains on the map, so each frame cleared the previous position.
    EXPECT_EQ(testing::count_color(18, 82, 320, 320, kInk), 32 * 32);  // no trail

    // A jump on the spot: the sprite swells about its centre and settles back.
    auto jump = move(FieldValue::tuple({2, 3}), FieldValue::tuple({2, 3}), {{"duration_ms", 136}, {"is_jump", 1}});
    std::vector<std::pair<int, int>> widths;
    do {
        jump->perform(*vm, *input);
        widths.push_back(ink_columns(194));
    } while (jump->action_steps.truthy());
    // Tile 2 is at x 82. Scale 1.1875 makes the 32 px sprite 38 px wide, 3 px further out on each
    // side. Scale 1.25 makes it 40 px, 4 px out on each side.
    EXPECT_EQ(widths, (std::vector<std::pair<int, int>>{{82, 113}, {79, 116}, {78, 117}, {79, 116}, {82, 113}}));
    EXPECT_EQ(skeleton().scale, 1.0);
}

TEST_F(ActionTaskTest, AQueueSentWithTheTaskIsPlayedAsItIs) {
    // Neither the duration nor the tiles are read.
    auto task = move(FieldValue(), FieldValue(),
                     {{"duration_ms", 0},
                      {"action_steps", FieldValue::deque({FieldValue::tuple({114, 178, 2.0}), FieldValue::tuple({146, 178, 1})})}});
    // The first sent step puts the skeleton at 114 with scale 2.0.
    task->perform(*vm, *input);
    EXPECT_EQ(skeleton().x, 114);
    EXPECT_EQ(skeleton().scale, 2.0);
    task->perform(*vm, *input);
    EXPECT_FALSE(task->action_steps.truthy());
    EXPECT_EQ(skeleton().x, 146);
    // The integer scale 1 in the second step is read as 1.0.
    EXPECT_EQ(skeleton().scale, 1.0);

    // An empty queue is built as if there were none.
    auto empty = move(FieldValue::tuple({1, 3}), FieldValue::tuple({4, 3}), {{"action_steps", FieldValue::deque()}});
    empty->perform(*vm, *input);
    // The empty queue is replaced by the usual 30 steps, and the one perform consumed one, leaving
    // 29.
    EXPECT_EQ(empty->action_steps.as_deque().size(), 29u);

    struct Case {
        const char* name;
        FieldValue steps;
        bool type_error;  // else a ValueError
    };
    // A list instead of a deque and a text coordinate raise TypeError. A step of only two values
    // raises ValueError.
    const std::vector<Case> cases = {
        {"a list is no queue", FieldValue::list({FieldValue::tuple({50, 178, 1.0})}), true},
        {"two values", FieldValue::deque({FieldValue::tuple({50, 178})}), false},
        {"a text x", FieldValue::deque({FieldValue::tuple({"50", 178, 1.0})}), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto bad = move(FieldValue::tuple({1, 3}), FieldValue::tuple({4, 3}), {{"action_steps", c.steps}});
        if (c.type_error) {
            EXPECT_THROW(bad->perform(*vm, *input), TypeError);
        } else {
            EXPECT_THROW(bad->perform(*vm, *input), ValueError);
        }
        // The table's own queue still holds its one step after the failed perform.
        EXPECT_EQ(c.steps.items().size(), 1u);
    }
    EXPECT_EQ(skeleton().x, 50);  // where the rebuilt move's first step put it
}

// Fractional steps are kept as sent and drawn where the engine rounds them: half away from zero.
TEST_F(ActionTaskTest, AQueueOfFloatsIsDrawnAtTheRoundedPixels) {
    // Plays a single-step queue at (x, y) and returns the screen. The entity keeps the fractional
    // position exactly as sent.
    const auto screen_after = [&](FieldValue x, FieldValue y, double scale) {
        pyxel::cls(0);
        auto task = move(FieldValue(), FieldValue(),
                         {{"action_steps", FieldValue::deque({FieldValue::tuple({x, y, scale})})}});
        task->perform(*vm, *input);
        EXPECT_EQ(skeleton().x, x.as_double());
        EXPECT_EQ(skeleton().y, y.as_double());
        return testing::snapshot();
    };
    struct Case {
        double x, y;
        int drawn_x, drawn_y;
        double scale;  // 4 makes a sprite left of the screen reach into it
    };
    // 50.5 draws at 51, −50.5 at −51 and −49.5 at −50, all rounded half away from zero.
    const std::vector<Case> cases = {
        {50.5, 178, 51, 178, 1.0},   {50.49, 178, 50, 178, 1.0},   {50, 178.5, 50, 179, 1.0},
        {-50.5, 178, -51, 178, 4.0}, {-50.49, 178, -50, 178, 4.0}, {-49.5, 178, -50, 178, 4.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.x);
        const auto fractional = screen_after(c.x, c.y, c.scale);
        // The fractional step must look like its rounded pixel and unlike both neighbours, which
        // pins the rounding to one pixel.
        EXPECT_EQ(fractional, screen_after(c.drawn_x, c.drawn_y, c.scale));
        EXPECT_NE(fractional, screen_after(c.drawn_x + 1, c.drawn_y, c.scale));
        EXPECT_NE(fractional, screen_after(c.drawn_x - 1, c.drawn_y, c.scale));
    }
    // A far-off step paints nothing and ends nothing.
    const auto empty = screen_after(std::int64_t{1} << 40, 178, 1.0);
    EXPECT_EQ(testing::count_color(0, 0, 720, 820, kInk), 0);
    // Huge double coordinates give the same blank screen as the far-off integer step.
    EXPECT_EQ(screen_after(1e300, -1e300, 1.0), empty);
}

TEST_F(ActionTaskTest, AMissingEntityIsAKeyErrorAndNoMapEndsTheMoveWithoutEffect) {
    auto lost = make_task<ActionTask>(FieldMap{
        {"entity_id", 9}, {"from_grid_pos", FieldValue::tuple({1, 3})}, {"to_grid_pos", FieldValue::tuple({4, 3})}});
    // Entity 9 is not on the map, so perform raises KeyError. The 30-step queue was already built
    // before the entity was looked up.
    EXPECT_THROW(lost->perform(*vm, *input), KeyError);
    EXPECT_EQ(lost->action_steps.as_deque().size(), 30u);

    ViewManager fresh(DEFAULT_PYXEL_WIDTH, DEFAULT_PYXEL_HEIGHT);
    auto task = move(FieldValue::tuple({1, 3}), FieldValue::tuple({4, 3}));
    // A fresh ViewManager has no map: the move raises nothing and its queue ends empty.
    task->perform(fresh, *input);
    EXPECT_FALSE(task->action_steps.truthy());
}

TEST_F(ActionTaskTest, OnAnInactiveMapTheEntityMovesButNothingIsPainted) {
    // With the carousel screen shown, the map is not active.
    vm->load_carousel_log_screen("ActionCardView");
    const auto carousel = testing::snapshot();
    auto task = move(FieldValue::tuple({1, 3}), FieldValue::tuple({4, 3}));
    int frames = 0;
    do {
        task->perform(*vm, *input);
        ++frames;
    } while (task->action_steps.truthy());
    // The move still takes its 30 frames and ends at tile 4's x of 146, yet the screen stays the
    // carousel.
    EXPECT_EQ(frames, 30);
    EXPECT_EQ(skeleton().x, 146);
    EXPECT_EQ(testing::snapshot(), carousel);
}

}  // namespace
}  // namespace quenmoor
