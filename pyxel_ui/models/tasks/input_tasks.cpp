// Prompts, terminal and personal-log messages, tile highlights and the cursor shape.

#include <optional>

#include "pyxel_ui/models/tasks.hpp"

namespace quenmoor {

// Not written yet: does nothing.
std::optional<FieldValue> InputTask::perform(ViewManager&, UserInputManager&) { return std::nullopt; }

// Not written yet: does nothing.
std::optional<FieldValue> MouseInputTask::perform(ViewManager&, UserInputManager&) { return std::nullopt; }

// Not written yet: does nothing.
std::optional<FieldValue> PrintTerminalMessage::perform(ViewManager&, UserInputManager&) { return std::nullopt; }

// Not written yet: does nothing.
std::optional<FieldValue> AddToPersonalLog::perform(ViewManager&, UserInputManager&) { return std::nullopt; }

// Not written yet: does nothing.
std::optional<FieldValue> HighlightMapTiles::perform(ViewManager&, UserInputManager&) { return std::nullopt; }

// Not written yet: does nothing.
std::optional<FieldValue> DrawCursorGridShape::perform(ViewManager&, UserInputManager&) { return std::nullopt; }

// Not written yet: does nothing.
std::optional<FieldValue> TurnOffCursorGridShape::perform(ViewManager&, UserInputManager&) { return std::nullopt; }

}  // namespace quenmoor
