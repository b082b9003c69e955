#pragma once
// One thing on the map: a character, a monster or an object. Held in the map section's table by
// id and changed in place by the move and death animations.

#include <string>

#include "platform/values/field_value.hpp"
#include "pyxel_ui/enums.hpp"

namespace quenmoor {

// Built by name: Entity{.id = 1, .name = "knight", .x = 50, .y = 50, .z = 10,
//                       .animation_frame = AnimationFrame::SOUTH, .priority = 1}.
// The first seven fields are required; nothing is validated. The numbers are kept as the server
// sent them, fractions included: only the drawing rounds them to pixels.
struct Entity {
    FieldValue id;     // the table key, as sent
    std::string name;  // also the sprite name
    double x;          // screen pixels of the sprite's top-left corner
    double y;
    int z;             // carried, never read
    AnimationFrame animation_frame;
    FieldValue priority;  // an integer or a float; lower drawn first
    bool alive = true;    // carried, never read
    double scale = 1.0;   // fractional during the animations
    double rotation = 0;  // degrees, positive counter-clockwise

    // Setters only: the caller repaints the map afterwards.
    void update_position(double new_x, double new_y);
    void update_scale(double new_scale);
    void update_rotation(double new_rotation);

    bool operator==(const Entity&) const = default;
};

// Whether the map draws the entity at all: a priority of 0 or more (never a NaN).
[[nodiscard]] bool is_drawn(const Entity& entity);
// Whether a's priority is below b's, integers and floats compared exactly (2**53 + 1 above
// 2.0**53). Both must be drawn entities, so that the order is total.
[[nodiscard]] bool drawn_before(const Entity& a, const Entity& b);

}  // namespace quenmoor
