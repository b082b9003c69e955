#include "pyxel_ui/models/entity.hpp"

#include <gtest/gtest.h>

#include <type_traits>

#include "pyxel_ui/enums.hpp"

namespace quenmoor {
namespace {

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
        EXPECT_NE(expected, knight()) << c.setter;  // the case changes something
        EXPECT_EQ(changed, expected) << c.setter;
    }
}

TEST(Enums, ValuesAndArithmetic) {
    EXPECT_EQ(static_cast<int>(AnimationFrame::NORTH), 1);
    EXPECT_EQ(static_cast<int>(AnimationFrame::SOUTH), 4);
    EXPECT_EQ(static_cast<int>(AnimationFrame::IDLE_2), 6);
    EXPECT_EQ(static_cast<int>(Direction::SOUTH), 4);
    // Frames never convert to or compare with numbers.
    static_assert(!std::is_convertible_v<AnimationFrame, int>);
    static_assert(!std::is_convertible_v<int, AnimationFrame>);
    EXPECT_EQ(RotationDirection::CLOCK_WISE * 90, -90);
    EXPECT_EQ(0.5 * RotationDirection::CLOCK_WISE, -0.5);
    EXPECT_TRUE(RotationDirection::COUNTER_CLOCK_WISE == 1);
    EXPECT_TRUE(1 == RotationDirection::COUNTER_CLOCK_WISE);
    EXPECT_FALSE(RotationDirection::CLOCK_WISE == 1);
    EXPECT_EQ(rotation_direction_from(-1), RotationDirection::CLOCK_WISE);
    EXPECT_EQ(rotation_direction_from(1), RotationDirection::COUNTER_CLOCK_WISE);
    EXPECT_EQ(rotation_direction_from(0), std::nullopt);
    EXPECT_EQ(repr(AnimationFrame::SOUTH), "<AnimationFrame.SOUTH: 4>");
}

}  // namespace
}  // namespace quenmoor
