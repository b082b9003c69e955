// Must not compile: a task record whose field table is faulty, one fault per FAULT value. The
// tests compile it once per fault and expect the table's own message. (The record is not in the
// task list either; that message comes too, and is not the one looked for.)

#include "pyxel_ui/models/tasks.hpp"

namespace quenmoor {

struct FaultyTask final : TaskRecord<FaultyTask> {
    static constexpr std::string_view NAME = "FaultyTask";
    FieldValue a;
    FieldValue b;
    static constexpr auto field_table() {
#if FAULT == 1  // a row without a name
        return table(required("a", &FaultyTask::a), required("", &FaultyTask::b));
#elif FAULT == 2  // a row without a member
        return table(required("a", &FaultyTask::a), required("b", nullptr));
#elif FAULT == 3  // a table declared longer than the rows it is given
        return std::array<TaskField, 3>{required("a", &FaultyTask::a), required("b", &FaultyTask::b)};
#elif FAULT == 4  // two rows of one name
        return table(required("a", &FaultyTask::a), optional("a", &FaultyTask::b, default_none()));
#elif FAULT == 5  // two rows of one member
        return table(required("a", &FaultyTask::a), required("b", &FaultyTask::a));
#elif FAULT == 6  // a member without a row
        return table(required("a", &FaultyTask::a));
#endif
    }
    std::optional<FieldValue> perform(ViewManager&, UserInputManager&) override { return std::nullopt; }
};

std::unique_ptr<Task> make_faulty() { return make_task<FaultyTask>(); }

}  // namespace quenmoor
