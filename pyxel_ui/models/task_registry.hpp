#pragma once
// The registry of task classes: one entry per type of TaskTypes, in its order, and no other name.
// Names are compared exactly.

#include <memory>
#include <span>
#include <string_view>

#include "pyxel_ui/models/tasks.hpp"

namespace quenmoor {

struct TaskClass {
    std::string_view name;
    // Its fields in declaration order, as a task of the class lists them.
    std::span<const TaskField> fields;
    // A new task of this class from a field map (TypeError when the map does not fit).
    std::unique_ptr<Task> (*build)(const FieldValue& field_map);
};

// The classes in definition order.
[[nodiscard]] std::span<const TaskClass> task_registry() noexcept;
// The class of that name, or null ("Task", "Entity" and the like are not task classes).
[[nodiscard]] const TaskClass* find_task_class(std::string_view name) noexcept;

}  // namespace quenmoor
