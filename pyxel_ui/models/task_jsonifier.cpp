/*
 * Converts task texts to tasks and back. Reading parses the JSON, requires an object, resolves
 * "class_name" through the registry, then base64-decodes "data" and reads it as a field map that
 * the class's build binds to a new task. Writing gathers every declared field under its name,
 * writes that map, base64-encodes it and emits compact JSON with the same two keys.
 */
#include "pyxel_ui/models/task_jsonifier.hpp"

#include "platform/values/base64.hpp"
#include "platform/values/errors.hpp"
#include "platform/values/json.hpp"
#include "pyxel_ui/models/task_registry.hpp"
#include "server/field_map_codec.hpp"

namespace quenmoor {
namespace {

const FieldValue& key_of(const FieldMap& object, const char* key) {
    const FieldValue* value = object.find(FieldValue(key));
    // A missing key raises KeyError with the key in quotes, the form a failed map lookup takes.
    if (value == nullptr) throw KeyError(std::string("'") + key + "'");
    return *value;
}

}  // namespace

std::unique_ptr<Task> TaskJsonifier::make_task_from_json(std::string_view json_str) const {
    // An empty text is no error: it yields no task.
    if (json_str.empty()) return nullptr;

    const FieldValue parsed = json_loads(json_str);
    if (!parsed.is_map()) {
        throw TypeError(std::string("task text is not a JSON object but ") + parsed.kind_name());
    }
    const FieldMap& object = parsed.as_map();

    // The class is looked up before "data" is touched.
    const FieldValue& class_name = key_of(object, "class_name");
    const TaskClass* task_class = nullptr;
    // Only a string can name a class; any other hashable value leaves task_class null and so gets
    // the "Unknown task class" error below, while an unhashable one is a TypeError.
    if (class_name.is_string()) {
        task_class = find_task_class(class_name.as_string());
    } else if (!class_name.is_hashable()) {
        throw TypeError(std::string("unhashable type: '") + class_name.kind_name() + "'");
    }
    if (task_class == nullptr) {
        throw ValueError("Unknown task class: " +
                         cut_for_message(class_name.is_string() ? class_name.as_string() : class_name.repr()));
    }

    const FieldValue& data = key_of(object, "data");
    if (!data.is_string()) {
        throw TypeError(std::string("task data must be a base64 string, not ") + data.kind_name());
    }
    // Decoding and reading failures pass straight through, and build raises TypeError when the map
    // does not fit the class.
    return task_class->build(read_field_map(base64_decode(data.as_string())));
}

std::string TaskJsonifier::convert_task_to_json(const Task& task) const {
    FieldMap fields;
    for (const TaskField& f : task.fields()) fields.set(FieldValue(f.name), task.field(f));
    const std::string pickled = write_field_map(FieldValue::map(std::move(fields)));
    FieldMap text{{FieldValue("class_name"), FieldValue(task.class_name())},
                  {FieldValue("data"), FieldValue(base64_encode(pickled))}};
    return json_dumps(FieldValue::map(std::move(text)), JsonStyle::compact);
}

}  // namespace quenmoor
