// Moving an entity from tile to tile, one step per frame.

#include <optional>

#include "pyxel_ui/models/tasks.hpp"

namespace quenmoor {

// Not written yet: does nothing.
std::optional<FieldValue> ActionTask::perform(ViewManager&, UserInputManager&) { return std::nullopt; }

}  // namespace quenmoor
