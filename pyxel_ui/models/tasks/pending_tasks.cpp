// Placeholder performs, so that every task links while the owners of each task group write the
// real ones. Each owner moves its tasks' bodies out of this file into its own group file
// (screen_tasks.cpp, ...) and deletes them here.

#include <optional>

#include "pyxel_ui/models/tasks.hpp"

namespace quenmoor {

// Not written yet: does nothing.
std::optional<FieldValue> RemoveEntityTask::perform(ViewManager&, UserInputManager&) { return std::nullopt; }

// Not written yet: does nothing.
std::optional<FieldValue> ActionTask::perform(ViewManager&, UserInputManager&) { return std::nullopt; }

// Not written yet: does nothing.
std::optional<FieldValue> InputTask::perform(ViewManager&, UserInputManager&) { return std::nullopt; }

// Not written yet: does nothing.
std::optional<FieldValue> MouseInputTask::perform(ViewManager&, UserInputManager&) { return std::nullopt; }

// Not written yet: does nothing.
std::optional<FieldValue> PrintTerminalMessage::perform(ViewManager&, UserInputManager&) { return std::nullopt; }

// Not written yet: does nothing.
std::optional<FieldValue> AddToPersonalLog::perform(ViewManager&, UserInputManager&) { return std::nullopt; }

// Not written yet: does nothing.
std::optional<FieldValue> SaveCampaign::perform(ViewManager&, UserInputManager&) { return std::nullopt; }

// Not written yet: does nothing.
std::optional<FieldValue> LoadCampaign::perform(ViewManager&, UserInputManager&) { return std::nullopt; }

// Not written yet: does nothing.
std::optional<FieldValue> HighlightMapTiles::perform(ViewManager&, UserInputManager&) { return std::nullopt; }

// Not written yet: does nothing.
std::optional<FieldValue> DrawCursorGridShape::perform(ViewManager&, UserInputManager&) { return std::nullopt; }

// Not written yet: does nothing.
std::optional<FieldValue> TurnOffCursorGridShape::perform(ViewManager&, UserInputManager&) { return std::nullopt; }

}  // namespace quenmoor
