// Placing characters, monsters and objects on the map, and taking them off it, at once or after
// a death animation in which the entity spins and shrinks one step per frame.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "platform/values/errors.hpp"
#include "platform/values/py_format.hpp"
#include "pyxel_ui/controllers/view_manager.hpp"
#include "pyxel_ui/models/entity.hpp"
#include "pyxel_ui/models/tasks.hpp"
#include "pyxel_ui/models/tasks/animation_steps.hpp"

namespace quenmoor {
namespace {

constexpr int kEntityZ = 10;

// A number as the pixel arithmetic takes it: an integer or a float; TypeError otherwise.
const FieldValue& number(const FieldValue& value, const char* what) {
    if (!value.is_number()) throw TypeError(std::string(what) + " must be a number, got " + value.kind_name());
    return value;
}

}  // namespace

std::optional<FieldValue> AddEntitiesTask::perform(ViewManager& view_manager, UserInputManager&) {
    if (!view_manager.map_view) return std::nullopt;  // no map before the first game screen
    const MapView& map = *view_manager.map_view;
    EntityTable& table = view_manager.map_view->entities;
    use_field(*this, entities, [&](const FieldValue& list) {
        for (const FieldValue& item : list.items()) {
            const FieldMap& entity_map = item.as_map();
            const FieldItems position = entity_map.at("position").items();
            if (position.size() < 2)
                throw KeyError("position needs two elements, got " + std::to_string(position.size()));
            // Column before row. A float tile gives a float pixel, which the drawing rounds.
            const double tile_x = animation::to_number(position[0], "tile x");
            const double tile_y = animation::to_number(position[1], "tile y");
            const auto [px_x, px_y] = map.convert_grid_to_pixel_pos(tile_x, tile_y);
            const FieldValue& id = entity_map.at("id");
            Entity entity{id,
                          entity_map.at("name").as_string(),
                          px_x,
                          px_y,
                          kEntityZ,
                          AnimationFrame::SOUTH,
                          number(entity_map.at("priority"), "priority")};
            table.set(id, std::move(entity));
        }
    });
    // The map is repainted once for the whole list.
    view_manager.update_sprites(table);
    return std::nullopt;
}

std::optional<FieldValue> RemoveEntityTask::perform(ViewManager& view_manager, UserInputManager&) {
    if (!show_death_animation.truthy()) {
        view_manager.remove_entity(entity_id);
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
    FieldList& steps = use_field(*this, action_steps, animation::steps_of);
    const auto [rotation, scale] = use_field(*this, action_steps, [&](const FieldValue&) {
        const FieldItems step = animation::unpack(steps.front(), 2, "death animation step");
        return std::pair(animation::to_number(step[0], "death animation rotation"),
                         animation::to_number(step[1], "death animation scale"));
    });
    // An id that is not on the map ends the program with a KeyError, as a move of it does; the
    // step stays queued.
    Entity* entity = view_manager.map_view->entities.find(entity_id);
    if (!entity) throw KeyError("death animation of entity " + cut_for_message(entity_id.repr()) + ", which is not on the map");
    animation::pop_front(steps);
    entity->update_rotation(rotation);
    entity->update_scale(scale);
    view_manager.map_view->draw();
    return std::nullopt;
}

// n + 1 steps for n whole frames in the duration: rotation_count turns in rotation_direction
// while the scale falls linearly to rotation_final_scale. Fewer than one frame (0 to 33 ms, or
// a negative duration) gives no steps.
FieldValue RemoveEntityTask::_get_rotate_scale_move_steps(std::int64_t max_steps) const {
    const std::int64_t duration_ms = use_field(*this, rotation_duration_ms, [](const FieldValue& v) {
        return animation::to_int64(v, "rotation_duration_ms");
    });
    const std::int64_t n = animation::step_count(duration_ms, "A death animation", max_steps);
    FieldList steps;
    if (n < 1) return FieldValue::deque(std::move(steps));
    const double count =
        use_field(*this, rotation_count, [](const FieldValue& v) { return animation::to_number(v, "rotation_count"); });
    const double final_scale = use_field(*this, rotation_final_scale, [](const FieldValue& v) {
        return animation::to_number(v, "rotation_final_scale");
    });
    const auto direction = static_cast<double>(use_field(*this, rotation_direction, [](const FieldValue& v) {
        return animation::to_int64(v, "rotation_direction");
    }));
    const double rotation_range = (360.0 * count) / static_cast<double>(n);
    steps.reserve(static_cast<std::size_t>(n) + 1);
    for (std::int64_t i = 0; i <= n; ++i) {
        const double turned = py_mod(static_cast<double>(i) * rotation_range, 360.0) * direction;
        steps.push_back(FieldValue::tuple({animation::truncate_to_integer(turned, "death animation rotation"),
                                           static_cast<double>(n - i) / static_cast<double>(n) + final_scale}));
    }
    return FieldValue::deque(std::move(steps));
}

}  // namespace quenmoor
