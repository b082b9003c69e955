// Saving the campaign state the server hands over, and loading every saved campaign back.

#include <optional>

#include "pyxel_ui/models/tasks.hpp"

namespace quenmoor {

// Not written yet: does nothing.
std::optional<FieldValue> SaveCampaign::perform(ViewManager&, UserInputManager&) { return std::nullopt; }

// Not written yet: does nothing.
std::optional<FieldValue> LoadCampaign::perform(ViewManager&, UserInputManager&) { return std::nullopt; }

}  // namespace quenmoor
