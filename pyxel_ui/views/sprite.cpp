/*
 * Copies SPRITE_TABLE into a list of names, each with its frames, and looks a sprite up by name
 * and then by frame, throwing KeyError when either is missing.
 */
#include "pyxel_ui/views/sprite.hpp"

#include "platform/values/errors.hpp"

namespace quenmoor {

SpriteManager::SpriteManager() {
    sprites.reserve(SPRITE_TABLE.size());
    for (const SpriteRow& row : SPRITE_TABLE) {
        // Rows of one name stand together (the header asserts it), so a name differing from the
        // last entry's starts its only entry.
        if (sprites.empty() || sprites.back().first != row.name) {
            sprites.emplace_back(std::string(row.name), FrameTable{});
        }
        sprites.back().second.emplace_back(row.frame, row.sprite);
    }
}

const Sprite& SpriteManager::get_sprite(std::string_view name, AnimationFrame frame) const {
    // 32 short names: a linear scan beats hashing and allocates nothing.
    for (const auto& [sprite_name, frames] : sprites) {
        if (sprite_name != name) continue;
        for (const auto& [sprite_frame, sprite] : frames) {
            if (sprite_frame == frame) return sprite;
        }
        // Names are unique, so a matched name without this frame ends the search.
        throw KeyError(repr(frame));
    }
    throw KeyError("'" + cut_for_message(name) + "'");
}

}  // namespace quenmoor
