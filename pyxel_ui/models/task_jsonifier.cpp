#include "pyxel_ui/models/task_jsonifier.hpp"

#include <array>

#include "platform/values/base64.hpp"
#include "platform/values/errors.hpp"
#include "platform/values/json.hpp"
#include "pyxel_ui/models/task_registry.hpp"
#include "server/field_map.hpp"

namespace quenmoor {
namespace {

const FieldValue& key_of(const FieldMap& object, const char* key) {
    const FieldValue* value = object.find(FieldValue(key));
    if (value == nullptr) throw KeyError(std::string("'") + key + "'");
    return *value;
}

// The field data of a task decoded from base64, into a buffer that each thread keeps for the
// next task (a task comes with every poll); a large one is let go afterwards.
std::unique_ptr<Task> build_from_base64(const TaskClass& task_class, std::string_view data) {
    thread_local std::string buffer;
    struct Trim {
        ~Trim() {
            if (buffer.capacity() > (std::size_t{1} << 16)) std::string().swap(buffer);
        }
    } trim;
    base64_decode_into(data, buffer);
    return task_class.build(read_field_map(buffer));
}

}  // namespace

std::unique_ptr<Task> TaskJsonifier::make_task_from_json(std::string_view json_str) const {
    if (json_str.empty()) return nullptr;

    // The usual text, an object of plain strings, is read as views into the text: no values
    // are built and "data" is decoded where it lies. Any other text takes the full reader.
    std::array<JsonStringMember, 4> members;
    if (const auto count = json_string_members(json_str, members)) {
        const std::string_view* class_name = nullptr;
        const std::string_view* data = nullptr;
        for (std::size_t i = 0; i < *count; ++i) {  // a repeated name: its last value counts
            if (members[i].name == "class_name") class_name = &members[i].value;
            if (members[i].name == "data") data = &members[i].value;
        }
        if (class_name == nullptr) throw KeyError("'class_name'");
        const TaskClass* task_class = find_task_class(*class_name);
        if (task_class == nullptr) {
            throw ValueError("Unknown task class: " + std::string(*class_name));
        }
        if (data == nullptr) throw KeyError("'data'");
        return build_from_base64(*task_class, *data);
    }

    const FieldValue parsed = json_loads(json_str);
    if (!parsed.is_map()) {
        throw TypeError(std::string("task text is not a JSON object but ") + parsed.kind_name());
    }
    const FieldMap& object = parsed.as_map();

    // The class is looked up before "data" is touched.
    const FieldValue& class_name = key_of(object, "class_name");
    const TaskClass* task_class = nullptr;
    if (class_name.is_string()) {
        task_class = find_task_class(class_name.as_string());
    } else if (!class_name.is_hashable()) {
        throw TypeError(std::string("unhashable type: '") + class_name.kind_name() + "'");
    }
    if (task_class == nullptr) {
        throw ValueError("Unknown task class: " +
                         (class_name.is_string() ? class_name.as_string() : class_name.repr()));
    }

    const FieldValue& data = key_of(object, "data");
    if (!data.is_string()) {
        throw TypeError(std::string("task data must be a base64 string, not ") + data.kind_name());
    }
    return build_from_base64(*task_class, data.as_string());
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
