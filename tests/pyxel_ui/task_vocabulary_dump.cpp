// Prints the task registry as JSON, for the check of the vocabulary's Python copies:
//     [{"class_name": "RemoveEntityTask", "fields": [["entity_id", null], ["show_death_animation", "False"], ...]}, ...]
// in registry order, each field in declaration order with null when it is required, or else the
// repr of its default.

#include <cstdio>
#include <exception>
#include <string>

#include "platform/values/json.hpp"
#include "pyxel_ui/models/task_registry.hpp"

int main() {
    using namespace quenmoor;
    try {
        FieldList classes;
        for (const TaskClass& c : task_registry()) {
            FieldList fields;
            for (const TaskField& f : c.fields) {
                fields.push_back(FieldValue::list(
                    {FieldValue(f.name), f.required ? FieldValue() : FieldValue(f.default_value.make().repr())}));
            }
            classes.push_back(FieldValue::map(
                FieldMap{{FieldValue("class_name"), FieldValue(c.name)}, {FieldValue("fields"), FieldValue::list(std::move(fields))}}));
        }
        const std::string text = json_dumps(FieldValue::list(std::move(classes))) + "\n";
        std::fputs(text.c_str(), stdout);
        return std::fflush(stdout) == 0 ? 0 : 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "task_vocabulary_dump: %s\n", e.what());
        return 1;
    }
}
