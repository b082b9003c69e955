/*
 * Keeps entities in slots_ in insertion order, with index_ mapping each id to its position there.
 * set replaces in place or appends. erase removes the slot and renumbers every later position.
 * find and contains answer nothing for an id that cannot be a key, while set and erase throw
 * TypeError for it.
 */
#include "pyxel_ui/models/entity_table.hpp"

#include <string>

#include "platform/values/errors.hpp"

namespace quenmoor {

void EntityTable::require_key(const FieldValue& id) {
    if (!id.is_hashable()) throw TypeError(std::string("unhashable type: '") + id.kind_name() + "'");
}

Entity& EntityTable::set(const FieldValue& id, Entity entity) {
    require_key(id);
    // A present id keeps its slot and its first stored key: storing under 7 and then 7.0 leaves
    // the key 7.
    if (const auto it = index_.find(id); it != index_.end()) {
        Entity& slot = slots_[it->second].second;
        slot = std::move(entity);
        return slot;
    }
    index_.emplace(id, slots_.size());
    return slots_.emplace_back(id, std::move(entity)).second;
}

Entity* EntityTable::find(const FieldValue& id) {
    if (!id.is_hashable()) return nullptr;
    const auto it = index_.find(id);
    return it == index_.end() ? nullptr : &slots_[it->second].second;
}

const Entity* EntityTable::find(const FieldValue& id) const {
    if (!id.is_hashable()) return nullptr;
    const auto it = index_.find(id);
    return it == index_.end() ? nullptr : &slots_[it->second].second;
}

Entity& EntityTable::at(const FieldValue& id) {
    if (Entity* entity = find(id)) return *entity;
    throw KeyError(cut_for_message(id.repr()));
}

const Entity& EntityTable::at(const FieldValue& id) const {
    if (const Entity* entity = find(id)) return *entity;
    throw KeyError(cut_for_message(id.repr()));
}

void EntityTable::erase(const FieldValue& id) {
    require_key(id);
    const auto it = index_.find(id);
    if (it == index_.end()) throw KeyError(cut_for_message(id.repr()));
    const std::size_t pos = it->second;
    index_.erase(it);
    slots_.erase(slots_.begin() + static_cast<std::ptrdiff_t>(pos));
    // Later slots shift down by one, so their index entries are rewritten: erasing a from [a, b,
    // c] moves b to 0 and c to 1.
    for (std::size_t i = pos; i < slots_.size(); ++i) {
        // A key equal to nothing (a NaN) is never found again, so there is no entry to move.
        if (const auto moved = index_.find(slots_[i].first); moved != index_.end()) moved->second = i;
    }
}

void EntityTable::clear() {
    slots_.clear();
    index_.clear();
}

}  // namespace quenmoor
