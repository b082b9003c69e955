#pragma once
// Task texts to task objects and back. A task text is the JSON object
// {"class_name": <registered task class>, "data": <base64 of the pickled field map>}.

#include <memory>
#include <string>
#include <string_view>

#include "pyxel_ui/models/tasks.hpp"

namespace quenmoor {

class TaskJsonifier {
public:
    // A new task of the named class, or null for an empty text. Failures: the JSON reader's
    // ValueError; TypeError or KeyError for a text that is not an object with a string "data";
    // ValueError "Unknown task class: <name>" (before "data" is looked at); ValueError for bad
    // base64 or refused field data; TypeError when the field map does not fit the class.
    [[nodiscard]] std::unique_ptr<Task> make_task_from_json(std::string_view json_str) const;

    // The task text of a task: every declared field, pickled at protocol 5, compact JSON.
    [[nodiscard]] std::string convert_task_to_json(const Task& task) const;
};

}  // namespace quenmoor
