// Placing characters, monsters and objects on the map.

#include <cstdint>
#include <limits>
#include <optional>
#include <string>

#include "platform/values/errors.hpp"
#include "pyxel_ui/controllers/view_manager.hpp"
#include "pyxel_ui/models/entity.hpp"
#include "pyxel_ui/models/tasks.hpp"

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
        const PixelPos px = view_manager.convert_grid_to_pixel_pos(to_tile(position[0]), to_tile(position[1]));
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

// Not written yet: does nothing.
std::optional<FieldValue> RemoveEntityTask::perform(ViewManager&, UserInputManager&) { return std::nullopt; }

}  // namespace quenmoor
