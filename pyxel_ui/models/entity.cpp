#include "pyxel_ui/models/entity.hpp"

namespace quenmoor {

void Entity::update_position(int new_x, int new_y) {
    x = new_x;
    y = new_y;
}

void Entity::update_scale(double new_scale) { scale = new_scale; }

void Entity::update_rotation(int new_rotation) { rotation = new_rotation; }

}  // namespace quenmoor
