/*
 * Checks the entity model, its draw-order rules, the entity table's keys and the enums. Every case
 * starts from the fixed knight() entity and compares whole entities, so a test fails if any field
 * other than the one under test moves. Priorities are compared exactly across integers and floats
 * through drawn_before and is_drawn. EntityTable keys follow the same numeric equality, so 7 and
 * 7.0 are one key while "7", 7.5 and a tuple are others, and lists, maps and NaN each behave in
 * their own way.
 */
#include "pyxel_ui/models/entity.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <type_traits>
#include <vector>

#include "platform/values/errors.hpp"
#include "pyxel_ui/enums.hpp"
#include "pyxel_ui/models/entity_table.hpp"

namespace quenmoor {
namespace {

// The baseline every test copies and compares against, so each call must build an equal entity.
Entity knight() {
    return Entity{.id = 7, .name = "knight", .x = 50, .y = 82, .z = 10,
                  .animation_frame = AnimationFrame::SOUTH, .priority = 2};
}

// A new entity is drawn as its sprite is: alive, full size, upright.
TEST(Entity, OptionalFieldsStartAtTheSpritesOwnLook) {
    const Entity e = knight();
    EXPECT_TRUE(e.alive);
    EXPECT_EQ(e.scale, 1.0);
    EXPECT_EQ(e.rotation, 0);
}

// Each setter stores what it is given in its own field, however far outside the window or the
// usual range, and changes nothing else.
TEST(Entity, EverySetterReachesItsFieldOnly) {
    // Each case pairs a setter call with direct writes to the fields it should change, and
    // comparing whole entities proves that no other field moved.
    struct Case {
        const char* setter;
        void (*call)(Entity&);
        void (*expected)(Entity&);
    };
    const Case cases[] = {
        {"update_position", [](Entity& e) { e.update_position(-500, 100000); },
         [](Entity& e) { e.x = -500; e.y = 100000; }},
        {"update_scale", [](Entity& e) { e.update_scale(1.25); }, [](Entity& e) { e.scale = 1.25; }},
        {"update_scale to 0", [](Entity& e) { e.update_scale(0.0); }, [](Entity& e) { e.scale = 0.0; }},
        {"update_rotation", [](Entity& e) { e.update_rotation(-359); }, [](Entity& e) { e.rotation = -359; }},
    };
    for (const Case& c : cases) {
        Entity changed = knight();
        c.call(changed);
        Entity expected = knight();
        c.expected(expected);
        // A case whose expected entity equals the baseline would let a setter that does nothing
        // pass.
        EXPECT_NE(expected, knight()) << c.setter;  // the case changes something
        EXPECT_EQ(changed, expected) << c.setter;
    }
}

// Only priority differs from knight(), so any difference in drawn_before comes from priority
// alone.
Entity with_priority(FieldValue priority) {
    Entity e = knight();
    e.priority = std::move(priority);
    return e;
}

TEST(Entity, PrioritiesCompareExactlyAcrossIntegersAndFloats) {
    // 2**53 is where doubles stop holding every integer, and the int64 ends are where converting
    // the integer to a double rounds it.
    const std::int64_t two_53 = std::int64_t{1} << 53;
    const std::int64_t max = std::numeric_limits<std::int64_t>::max();
    const std::int64_t min = std::numeric_limits<std::int64_t>::min();
    struct Case {
        FieldValue a, b;
        bool a_first, b_first;
    };
    // a_first is drawn_before(a, b) and b_first is drawn_before(b, a), so two false flags mean
    // equal priorities. For 2**53 + 1 against 2**53.0, rounding the integer would make them equal,
    // but the exact comparison puts the float first.
    const std::vector<Case> cases = {
        {1, 1.5, true, false},
        {1.5, 2, true, false},
        {1, 1.0, false, false},
        {two_53 + 1, 9007199254740992.0, false, true},  // the float is 2**53, below the integer
        {two_53, 9007199254740992.0, false, false},
        {max, 9223372036854775808.0, true, false},       // 2**63 is above every int64
        {min, -9223372036854775808.0, false, false},     // -2**63 is the least int64
        {0, std::numeric_limits<double>::infinity(), true, false},
        {2, 3, true, false},
        {2.25, 2.5, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.a.repr() + " and " + c.b.repr());
        EXPECT_EQ(drawn_before(with_priority(c.a), with_priority(c.b)), c.a_first);
        EXPECT_EQ(drawn_before(with_priority(c.b), with_priority(c.a)), c.b_first);
    }
    // Zero, including -0.0, and positive numbers of either kind are drawn. Negative numbers, NaN,
    // strings and an empty value are not.
    for (const FieldValue& p : {FieldValue(0), FieldValue(-0.0), FieldValue(0.25), FieldValue(max)})
        EXPECT_TRUE(is_drawn(with_priority(p))) << p.repr();
    for (const FieldValue& p : {FieldValue(-1), FieldValue(-0.5), FieldValue(std::numeric_limits<double>::quiet_NaN()),
                                FieldValue("1"), FieldValue()})
        EXPECT_FALSE(is_drawn(with_priority(p))) << p.repr();
}

TEST(EntityTable, IdsAreKeysAsTheServersLanguageHasThem) {
    EntityTable table;
    table.set(7, knight());
    // 7.0 equals 7, so no new slot is added and the stored key stays an integer, as the check on
    // the front slot shows.
    table.set(7.0, with_priority(5));  // the same key: replaced in place, the key kept
    table.set("7", knight());
    table.set(7.5, knight());
    table.set(FieldValue::tuple({7}), knight());
    // The four keys are 7, "7", 7.5 and the tuple (7).
    ASSERT_EQ(table.size(), 4u);
    EXPECT_TRUE(table.slots().front().first.is_int());
    EXPECT_EQ(table.at(7).priority, 5);
    // A list is no key: find misses it and set throws TypeError, as erase does for a map.
    EXPECT_EQ(table.find(FieldValue::list({7})), nullptr);
    EXPECT_THROW(table.set(FieldValue::list({7}), knight()), TypeError);
    EXPECT_THROW(table.erase(FieldValue::map()), TypeError);
    try {
        table.erase("8");
        FAIL() << "no error";
    } catch (const KeyError& e) {
        // The KeyError message is the key's repr, quotes included.
        EXPECT_STREQ(e.what(), "'8'");
    }
    table.erase(7.0);
    table.erase("7");
    EXPECT_EQ(table.at(7.5).priority, 2);
    // The tuple (7.0) finds the stored (7) because tuple elements compare numerically.
    EXPECT_EQ(table.at(FieldValue::tuple({7.0})).priority, 2);

    // A NaN id equals nothing: it is stored, never found, and leaves the others findable.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Two keys remain. Each NaN set adds a slot of its own, and 8 adds a third, giving five.
    table.set(nan, knight());
    table.set(nan, knight());
    table.set(8, knight());
    EXPECT_EQ(table.size(), 5u);
    EXPECT_FALSE(table.contains(nan));
    EXPECT_THROW(table.erase(nan), KeyError);
    table.erase(7.5);
    EXPECT_TRUE(table.contains(8));
    table.erase(8);
    // The tuple and the two unreachable NaN slots remain.
    EXPECT_EQ(table.size(), 3u);
}

TEST(Enums, ValuesAndArithmetic) {
    EXPECT_EQ(static_cast<int>(AnimationFrame::NORTH), 1);
    EXPECT_EQ(static_cast<int>(AnimationFrame::SOUTH), 4);
    EXPECT_EQ(static_cast<int>(AnimationFrame::IDLE_2), 6);
    EXPECT_EQ(static_cast<int>(Direction::SOUTH), 4);
    // Frames never convert to or compare with numbers.
    static_assert(!std::is_convertible_v<AnimationFrame, int>);
    static_assert(!std::is_convertible_v<int, AnimationFrame>);
    // CLOCK_WISE multiplies as -1 on either side, and COUNTER_CLOCK_WISE compares equal to 1 from
    // either side.
    EXPECT_EQ(RotationDirection::CLOCK_WISE * 90, -90);
    EXPECT_EQ(0.5 * RotationDirection::CLOCK_WISE, -0.5);
    EXPECT_TRUE(RotationDirection::COUNTER_CLOCK_WISE == 1);
    EXPECT_TRUE(1 == RotationDirection::COUNTER_CLOCK_WISE);
    EXPECT_FALSE(RotationDirection::CLOCK_WISE == 1);
    EXPECT_EQ(rotation_direction_from(-1), RotationDirection::CLOCK_WISE);
    EXPECT_EQ(rotation_direction_from(1), RotationDirection::COUNTER_CLOCK_WISE);
    // Zero gives no direction.
    EXPECT_EQ(rotation_direction_from(0), std::nullopt);
    EXPECT_EQ(repr(AnimationFrame::SOUTH), "<AnimationFrame.SOUTH: 4>");
}

}  // namespace
}  // namespace quenmoor
