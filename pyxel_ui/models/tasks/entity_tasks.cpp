// Placing characters, monsters and objects on the map, and taking them off it, at once or after
// a death animation in which the entity spins and shrinks one step per frame.

#include <cstdint>
#include <limits>
#include <optional>
#include <string>

#include "platform/values/errors.hpp"
#include "platform/values/py_format.hpp"
#include "pyxel_ui/controllers/view_manager.hpp"
#include "pyxel_ui/models/entity.hpp"
#include "pyxel_ui/models/tasks.hpp"
#include "pyxel_ui/models/tasks/animation_steps.hpp"

namespace quenmoor {
namespace {

constexpr int kEntityZ = 10;

int to_tile(const FieldValue& value) {
    const std::int64_t v = value.as_int();
    if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max())
        throw ValueError("Tile position out of range: " + std::to_string(v));
    return static_cast<int>(v);
}

}  // namespace

std::optional<FieldValue> AddEntitiesTask::perform(ViewManager& view_manager, UserInputManager&) {
    if (!view_manager.map_view) return std::nullopt;  // no map before the first game screen
    EntityTable& table = view_manager.map_view->entities;
    for (const FieldValue& item : entities.items()) {
        const FieldMap& entity_map = item.as_map();
        const FieldItems position = entity_map.at("position").items();
        if (position.size() < 2) throw KeyError("position needs two elements, got " + std::to_string(position.size()));
        // Column before row, each checked in that order.
        const int tile_x = to_tile(position[0]);
        const int tile_y = to_tile(position[1]);
        const PixelPos px = view_manager.convert_grid_to_pixel_pos(tile_x, tile_y);
        const std::int64_t id = entity_map.at("id").as_int();
        Entity entity{id,
                      entity_map.at("name").as_string(),
                      px.x,
                      px.y,
                      kEntityZ,
                      AnimationFrame::SOUTH,
                      entity_map.at("priority").as_int()};
        table.set(entity_map.at("id").as_int(), std::move(entity));
    }
    // The map is repainted once for the whole list.
    view_manager.update_sprites(table);
    return std::nullopt;
}

std::optional<FieldValue> RemoveEntityTask::perform(ViewManager& view_manager, UserInputManager&) {
    if (!show_death_animation.truthy()) {
        view_manager.remove_entity(animation::to_int64(entity_id, "entity_id"));
        return std::nullopt;
    }
    if (!view_manager.map_view) {  // no map yet: the animation ends without effect
        show_death_animation = false;
        return std::nullopt;
    }
    // Built once; a queue that came with the task, even an empty one, is played as it is.
    if (action_steps.is_none()) action_steps = _get_rotate_scale_move_steps();
    if (!action_steps.truthy()) {
        // The entity stays in the table, drawn at its last rotation and scale.
        show_death_animation = false;
        return std::nullopt;
    }
    FieldList& steps = animation::steps_of(action_steps);
    const FieldItems step = animation::unpack(steps.front(), 2, "death animation step");
    const int rotation = animation::to_int(step[0], "death animation rotation");
    const double scale = animation::to_number(step[1], "death animation scale");
    // An id that is not on the map ends the program with a KeyError, as a move of it does; the
    // step stays queued.
    Entity* entity = view_manager.map_view->entities.find(animation::to_int64(entity_id, "entity_id"));
    if (!entity) throw KeyError("death animation of entity " + entity_id.repr() + ", which is not on the map");
    animation::pop_front(steps);
    entity->update_rotation(rotation);
    entity->update_scale(scale);
    view_manager.map_view->draw();
    return std::nullopt;
}

// n + 1 steps for n whole frames in the duration: rotation_count turns in rotation_direction
// while the scale falls linearly to rotation_final_scale. Fewer than one frame (0 to 33 ms, or
// a negative duration) gives no steps.
FieldValue RemoveEntityTask::_get_rotate_scale_move_steps() const {
    const std::int64_t n =
        animation::step_count(animation::to_int64(rotation_duration_ms, "rotation_duration_ms"), "A death animation");
    FieldList steps;
    if (n < 1) return FieldValue::deque(std::move(steps));
    const double count = animation::to_number(rotation_count, "rotation_count");
    const double final_scale = animation::to_number(rotation_final_scale, "rotation_final_scale");
    const auto direction = static_cast<double>(animation::to_int64(rotation_direction, "rotation_direction"));
    const double rotation_range = (360.0 * count) / static_cast<double>(n);
    steps.reserve(static_cast<std::size_t>(n) + 1);
    for (std::int64_t i = 0; i <= n; ++i) {
        const double turned = py_mod(static_cast<double>(i) * rotation_range, 360.0) * direction;
        steps.push_back(FieldValue::tuple({animation::truncate_to_int(turned, "death animation rotation"),
                                           static_cast<double>(n - i) / static_cast<double>(n) + final_scale}));
    }
    return FieldValue::deque(std::move(steps));
}

}  // namespace quenmoor
