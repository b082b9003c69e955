/*
 * Makes field defaults, binds a task's fields from a decoded field map, and words the messages
 * that name a task's class and field. bind_task_fields checks the whole map in stages (every key a
 * string, every key a declared field, every required field present) and writes fields only once
 * all checks pass, so a refused map leaves the task as it was.
 */
#include "pyxel_ui/models/tasks.hpp"

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/values/errors.hpp"

namespace quenmoor {

FieldValue FieldDefault::make() const {
    switch (kind) {
        case Kind::none: return FieldValue();
        case Kind::boolean: return FieldValue(boolean);
        case Kind::integer: return FieldValue(integer);
        case Kind::floating: return FieldValue(floating);
        // A rotation default keeps its enum value in the integer slot and is wrapped as a
        // RotationMember here.
        case Kind::rotation: return FieldValue(RotationMember{static_cast<int>(integer)});
    }
    // Reached only for a kind outside the enum; it gives none.
    return FieldValue();
}

namespace {

const TaskField* find_field(std::span<const TaskField> fields, std::string_view name) {
    for (const TaskField& f : fields) {
        if (f.name == name) return &f;
    }
    return nullptr;
}

// 'a', 'a' and 'b', 'a', 'b', and 'c': the language's own list of missing arguments.
std::string quoted_list(const std::vector<std::string_view>& names) {
    std::string out;
    for (std::size_t i = 0; i < names.size(); ++i) {
        // Two names give 'a' and 'b'; three give 'a', 'b', and 'c'.
        if (i > 0) out += names.size() == 2 ? " and " : i + 1 == names.size() ? ", and " : ", ";
        out.append("'").append(names[i]).append("'");
    }
    return out;
}

}  // namespace

std::string field_refusal(const Task& task, const FieldValue& field, std::string_view message) {
    std::string_view name = "?";  // only for a value that is no field of the task
    for (const TaskField& f : task.fields()) {
        // The field is found by address, so it must be a reference into this task itself; any
        // other value leaves the name "?".
        if (&task.field(f) == &field) name = f.name;
    }
    // The name is stripped only when it is followed by a space: for field "color", "color must be
    // int" becomes "HighlightMapTiles.color: must be int", but "colors ..." is kept whole.
    if (message.size() > name.size() && message.starts_with(name) && message[name.size()] == ' ')
        message.remove_prefix(name.size() + 1);
    std::string out(task.class_name());
    out.append(".").append(name).append(": ").append(message);
    return out;
}

void bind_task_fields(Task& task, const FieldValue& field_map) {
    const auto cls = [&task] { return std::string(task.class_name()); };  // for messages only
    if (!field_map.is_map()) {
        throw TypeError(cls() + "() argument after ** must be a mapping, not " + field_map.kind_name());
    }
    const FieldMap& map = field_map.as_map();
    const std::span<const TaskField> fields = task.fields();
    // The whole map is checked before any field is set, so a refused map changes nothing.
    for (const auto& [key, value] : map) {
        if (!key.is_string()) throw TypeError(cls() + "() keywords must be strings, not " + cut_for_message(key.repr()));
    }
    // What the map gives each field, by the field's position in the table.
    std::vector<const FieldValue*> given(fields.size());
    for (const auto& [key, value] : map) {
        const TaskField* f = find_field(fields, key.as_string());
        if (f == nullptr) {
            throw TypeError(cls() + ".__init__() got an unexpected keyword argument '" + cut_for_message(key.as_string()) + "'");
        }
        // The row's index is its offset in the span, so given lines up with fields.
        given[static_cast<std::size_t>(f - fields.data())] = &value;
    }
    std::vector<std::string_view> missing;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (fields[i].required && given[i] == nullptr) missing.push_back(fields[i].name);
    }
    if (!missing.empty()) {
        throw TypeError(cls() + ".__init__() missing " + std::to_string(missing.size()) +
                        " required positional argument" + (missing.size() == 1 ? "" : "s") + ": " +
                        quoted_list(missing));
    }
    for (std::size_t i = 0; i < fields.size(); ++i) {
        // A field the map leaves out gets a fresh default from make(), never a value shared with
        // another task.
        task.field(fields[i]) = given[i] != nullptr ? *given[i] : fields[i].default_value.make();
    }
}

}  // namespace quenmoor
