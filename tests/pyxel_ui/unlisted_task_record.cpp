// Must not compile: a task record whose type the task list does not name. The tests compile it
// and expect the task list's own message.

#include "pyxel_ui/models/tasks.hpp"

namespace quenmoor {

struct UnlistedTask final : TaskRecord<UnlistedTask> {
    static constexpr std::string_view NAME = "UnlistedTask";
    static constexpr auto field_table() { return table(); }
    std::optional<FieldValue> perform(ViewManager&, UserInputManager&) override { return std::nullopt; }
};

std::unique_ptr<Task> make_unlisted() { return make_task<UnlistedTask>(); }

}  // namespace quenmoor
