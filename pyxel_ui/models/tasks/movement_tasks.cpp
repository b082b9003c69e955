// Moving an entity from tile to tile, one step per frame; a jump also swells the sprite.

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <utility>

#include "platform/values/errors.hpp"
#include "pyxel_ui/controllers/view_manager.hpp"
#include "pyxel_ui/models/entity.hpp"
#include "pyxel_ui/models/map_view.hpp"
#include "pyxel_ui/models/tasks.hpp"
#include "pyxel_ui/models/tasks/animation_steps.hpp"

namespace quenmoor {
namespace {

constexpr double kJumpPeakScale = 1.25;

// The top-left pixel of a tile given as exactly two numbers. Whole-number floats are tiles
// too: a clicked tile reaches the server as (3.0, 2.0) and may come back so.
std::pair<double, double> tile_pixel(const MapView& map, const FieldValue& tile, const char* what) {
    if (!tile.is_sequence()) throw TypeError(std::string(what) + " must be a tuple, got " + tile.kind_name());
    const FieldItems xy = tile.items();
    if (xy.size() != 2) {
        throw TypeError(std::string(what) + " must hold exactly two numbers, got " + std::to_string(xy.size()));
    }
    return map.convert_grid_to_pixel_pos(animation::to_number(xy[0], what), animation::to_number(xy[1], what));
}

}  // namespace

std::optional<FieldValue> ActionTask::perform(ViewManager& view_manager, UserInputManager&) {
    if (!view_manager.map_view) {  // no map yet: the move ends without effect
        action_steps = FieldValue();
        return std::nullopt;
    }
    if (!action_steps.truthy()) action_steps = get_px_move_steps_between_tiles(view_manager, is_jump.truthy());
    FieldList& steps = use_field(*this, action_steps, animation::steps_of);
    const auto [x, y, scale] = use_field(*this, action_steps, [&](const FieldValue&) {
        const FieldItems step = animation::unpack(steps.front(), 3, "move step");
        return std::tuple(animation::to_number(step[0], "move step x"), animation::to_number(step[1], "move step y"),
                          animation::to_number(step[2], "move step scale"));
    });
    // An id that is not on the map ends the program with a KeyError; the step stays queued.
    Entity* entity = view_manager.map_view->entities.find(entity_id);
    if (!entity) throw KeyError("move of entity " + cut_for_message(entity_id.repr()) + ", which is not on the map");
    animation::pop_front(steps);
    entity->update_position(x, y);
    entity->update_scale(scale);
    view_manager.map_view->draw();
    return std::nullopt;
}

// n + 1 steps on the straight line between the two tiles' pixels, both ends included, for n
// whole frames in the duration.
FieldValue ActionTask::get_px_move_steps_between_tiles(ViewManager& view_manager, bool jump) const {
    const std::int64_t duration =
        use_field(*this, duration_ms, [](const FieldValue& v) { return animation::to_int64(v, "duration_ms"); });
    if (!(duration > FRAME_DURATION_MS)) throw AssertionError("ActionTask smaller than frame rate");
    if (!view_manager.map_view) throw ValueError("No game screen has been laid out: there is no map");
    const MapView& map = *view_manager.map_view;
    const auto [start_px_x, start_px_y] =
        use_field(*this, from_grid_pos, [&](const FieldValue& v) { return tile_pixel(map, v, "from_grid_pos"); });
    const auto [end_px_x, end_px_y] =
        use_field(*this, to_grid_pos, [&](const FieldValue& v) { return tile_pixel(map, v, "to_grid_pos"); });
    const std::int64_t n = animation::step_count(duration, "An ActionTask");
    const double diff_px_x = end_px_x - start_px_x;
    const double diff_px_y = end_px_y - start_px_y;
    const double peak = jump ? kJumpPeakScale : 1.0;

    FieldList steps;
    steps.reserve(static_cast<std::size_t>(n) + 1);
    for (std::int64_t i = 0; i <= n; ++i) {
        const double t = static_cast<double>(i) / static_cast<double>(n);
        steps.push_back(FieldValue::tuple({animation::truncate_to_integer(start_px_x + t * diff_px_x, "move step x"),
                                           animation::truncate_to_integer(start_px_y + t * diff_px_y, "move step y"),
                                           parabolic_scaling(i, n, 1.0, peak)}));
    }
    return FieldValue::deque(std::move(steps));
}

double parabolic_scaling(std::int64_t i, std::int64_t step_count, double base_scale, double peak_scale) {
    if (step_count == 0) throw ValueError("parabolic_scaling: step_count is 0 (division by zero)");
    const double d = peak_scale - base_scale;
    const auto n = static_cast<double>(step_count);
    const auto k = static_cast<double>(i);
    const double quadratic = ((-4.0 * d) / (n * n)) * (k * k);
    const double linear = ((4.0 * d) / n) * k;
    return quadratic + linear + base_scale;
}

}  // namespace quenmoor
