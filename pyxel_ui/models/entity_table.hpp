#pragma once
// The map section's entities by id, in insertion order: among entities of equal priority the
// one stored first is drawn first. Storing under a present id replaces the entity in place;
// an id that is removed and stored again goes to the end. Ids are keys as the server's language
// has them: any hashable value, 7 and 7.0 being the same key and "7" another.

#include <cstddef>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/values/field_value.hpp"
#include "pyxel_ui/models/entity.hpp"

namespace quenmoor {

class EntityTable {
public:
    using Slot = std::pair<FieldValue, Entity>;  // (id, entity)

    EntityTable() = default;

    // Stores the entity under the id and returns the stored entity. A present id keeps its
    // first key. TypeError for an id that cannot be a key (a list, a map).
    Entity& set(const FieldValue& id, Entity entity);
    // Nothing for an absent id, also for one that cannot be a key.
    [[nodiscard]] Entity* find(const FieldValue& id);
    [[nodiscard]] const Entity* find(const FieldValue& id) const;
    [[nodiscard]] bool contains(const FieldValue& id) const { return find(id) != nullptr; }
    // KeyError carrying the id's repr when absent.
    [[nodiscard]] Entity& at(const FieldValue& id);
    [[nodiscard]] const Entity& at(const FieldValue& id) const;
    // Removes the id; KeyError carrying the id's repr when absent, TypeError for an id that
    // cannot be a key.
    void erase(const FieldValue& id);
    void clear();

    [[nodiscard]] std::size_t size() const noexcept { return slots_.size(); }
    [[nodiscard]] bool empty() const noexcept { return slots_.empty(); }
    // Read-only iteration in insertion order; change entities through find() or at().
    [[nodiscard]] auto begin() const noexcept { return slots_.cbegin(); }
    [[nodiscard]] auto end() const noexcept { return slots_.cend(); }
    [[nodiscard]] const std::vector<Slot>& slots() const noexcept { return slots_; }

    friend bool operator==(const EntityTable& a, const EntityTable& b) { return a.slots_ == b.slots_; }

private:
    struct KeyHash {
        std::size_t operator()(const FieldValue& key) const { return key.hash(); }
    };
    static void require_key(const FieldValue& id);

    std::vector<Slot> slots_;
    std::unordered_map<FieldValue, std::size_t, KeyHash> index_;  // id -> position in slots_
};

}  // namespace quenmoor
