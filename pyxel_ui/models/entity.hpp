#pragma once
// One thing on the map: a character, a monster or an object. Held in the map section's table by
// id and changed in place by the move and death animations.

#include <cstdint>
#include <string>

#include "pyxel_ui/enums.hpp"

namespace quenmoor {

// Built by name: Entity{.id = 1, .name = "knight", .x = 50, .y = 50, .z = 10,
//                       .animation_frame = AnimationFrame::SOUTH, .priority = 1}.
// The first seven fields are required; nothing is validated.
struct Entity {
    std::int64_t id;
    std::string name;  // also the sprite name
    int x;             // screen pixels of the sprite's top-left corner
    int y;
    int z;             // carried, never read
    AnimationFrame animation_frame;
    std::int64_t priority;  // lower drawn first
    bool alive = true;      // carried, never read
    double scale = 1.0;     // fractional during the animations
    int rotation = 0;       // degrees, positive counter-clockwise

    // Setters only: the caller repaints the map afterwards.
    void update_position(int new_x, int new_y);
    void update_scale(double new_scale);
    void update_rotation(int new_rotation);

    bool operator==(const Entity&) const = default;
};

}  // namespace quenmoor
