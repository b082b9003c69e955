#include "pyxel_ui/models/entity_table.hpp"

#include <string>

#include "platform/values/errors.hpp"

namespace quenmoor {

Entity& EntityTable::set(std::int64_t id, Entity entity) {
    if (const auto it = index_.find(id); it != index_.end()) {
        Entity& slot = slots_[it->second].second;
        slot = std::move(entity);
        return slot;
    }
    index_.emplace(id, slots_.size());
    return slots_.emplace_back(id, std::move(entity)).second;
}

Entity* EntityTable::find(std::int64_t id) {
    const auto it = index_.find(id);
    return it == index_.end() ? nullptr : &slots_[it->second].second;
}

const Entity* EntityTable::find(std::int64_t id) const {
    const auto it = index_.find(id);
    return it == index_.end() ? nullptr : &slots_[it->second].second;
}

Entity& EntityTable::at(std::int64_t id) {
    if (Entity* entity = find(id)) return *entity;
    throw KeyError(std::to_string(id));
}

const Entity& EntityTable::at(std::int64_t id) const {
    if (const Entity* entity = find(id)) return *entity;
    throw KeyError(std::to_string(id));
}

void EntityTable::erase(std::int64_t id) {
    const auto it = index_.find(id);
    if (it == index_.end()) throw KeyError(std::to_string(id));
    const std::size_t pos = it->second;
    index_.erase(it);
    slots_.erase(slots_.begin() + static_cast<std::ptrdiff_t>(pos));
    for (std::size_t i = pos; i < slots_.size(); ++i) index_[slots_[i].first] = i;
}

void EntityTable::clear() {
    slots_.clear();
    index_.clear();
}

}  // namespace quenmoor
