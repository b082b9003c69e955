#include "pyxel_ui/models/task_registry.hpp"

#include <array>
#include <cstddef>

namespace quenmoor {
namespace {

template <class T>
std::unique_ptr<Task> build(const FieldValue& field_map) {
    return build_task<T>(field_map);
}

template <class... T>
constexpr std::array<TaskClass, sizeof...(T)> classes_of(TaskList<T...>) noexcept {
    return {TaskClass{T::NAME, FieldTable<T>::rows, &build<T>}...};
}

constexpr auto REGISTRY = classes_of(TaskTypes{});

// A name is looked up by exact comparison, so a second class of the same name could never be built.
constexpr bool names_are_distinct() noexcept {
    for (std::size_t i = 0; i < REGISTRY.size(); ++i) {
        for (std::size_t j = i + 1; j < REGISTRY.size(); ++j) {
            if (REGISTRY[i].name == REGISTRY[j].name) return false;
        }
    }
    return true;
}
static_assert(names_are_distinct(), "two task types share a name, or one is listed twice in TaskTypes");

}  // namespace

std::span<const TaskClass> task_registry() noexcept { return REGISTRY; }

const TaskClass* find_task_class(std::string_view name) noexcept {
    for (const TaskClass& c : REGISTRY) {
        if (c.name == name) return &c;
    }
    return nullptr;
}

}  // namespace quenmoor
