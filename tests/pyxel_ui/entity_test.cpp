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

TEST(Entity, RequiredFieldsOnlyTakeDefaults) {
    const Entity e = knight();
    EXPECT_EQ(e.id, 7);
    EXPECT_EQ(e.name, "knight");
    EXPECT_EQ(e.x, 50);
    EXPECT_EQ(e.y, 82);
    EXPECT_EQ(e.z, 10);
    EXPECT_EQ(e.animation_frame, AnimationFrame::SOUTH);
    EXPECT_EQ(e.priority, 2);
    EXPECT_TRUE(e.alive);
    EXPECT_EQ(e.scale, 1.0);
    EXPECT_EQ(e.rotation, 0);
}

TEST(Entity, SettersStoreWhatTheyAreGiven) {
    Entity e = knight();
    e.update_position(-500, 100000);  // outside the window: stored unchanged
    EXPECT_EQ(e.x, -500);
    EXPECT_EQ(e.y, 100000);
    e.update_scale(1.25);
    EXPECT_EQ(e.scale, 1.25);
    e.update_scale(0.0);
    EXPECT_EQ(e.scale, 0.0);
    e.update_rotation(-359);
    EXPECT_EQ(e.rotation, -359);
    // Nothing else moved.
    Entity rest = knight();
    rest.x = e.x;
    rest.y = e.y;
    rest.scale = e.scale;
    rest.rotation = e.rotation;
    EXPECT_EQ(e, rest);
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
