#pragma once
// The map section's entities by id, in insertion order: among entities of equal priority the
// one stored first is drawn first. Storing under a present id replaces the entity in place;
// an id that is removed and stored again goes to the end.

#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <utility>
#include <vector>

#include "pyxel_ui/models/entity.hpp"

namespace quenmoor {

class EntityTable {
public:
    using Slot = std::pair<std::int64_t, Entity>;  // (id, entity)

    EntityTable() = default;

    // Stores the entity under the id and returns the stored entity.
    Entity& set(std::int64_t id, Entity entity);
    [[nodiscard]] Entity* find(std::int64_t id);
    [[nodiscard]] const Entity* find(std::int64_t id) const;
    [[nodiscard]] bool contains(std::int64_t id) const { return find(id) != nullptr; }
    // KeyError carrying the id when absent.
    [[nodiscard]] Entity& at(std::int64_t id);
    [[nodiscard]] const Entity& at(std::int64_t id) const;
    // Removes the id; KeyError carrying the id when absent.
    void erase(std::int64_t id);
    void clear();

    [[nodiscard]] std::size_t size() const noexcept { return slots_.size(); }
    [[nodiscard]] bool empty() const noexcept { return slots_.empty(); }
    // Read-only iteration in insertion order; change entities through find() or at().
    [[nodiscard]] auto begin() const noexcept { return slots_.cbegin(); }
    [[nodiscard]] auto end() const noexcept { return slots_.cend(); }
    [[nodiscard]] const std::vector<Slot>& slots() const noexcept { return slots_; }

    friend bool operator==(const EntityTable& a, const EntityTable& b) { return a.slots_ == b.slots_; }

private:
    std::vector<Slot> slots_;
    std::unordered_map<std::int64_t, std::size_t> index_;  // id -> position in slots_
};

}  // namespace quenmoor
