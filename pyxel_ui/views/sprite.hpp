#pragma once
// Sprites: where each picture lies on the image banks, and the fixed table from a sprite name and
// an animation frame to its rectangle.

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "pyxel_ui/constants.hpp"
#include "pyxel_ui/enums.hpp"

namespace quenmoor {

// A rectangle on an image bank; never changed after it is made.
struct Sprite {
    int img_bank;
    int u;
    int v;
    int w;
    int h;

    bool operator==(const Sprite&) const = default;
};

// One row of the sprite table.
struct SpriteRow {
    std::string_view name;
    AnimationFrame frame;
    Sprite sprite;
};

// The table in insertion order. Every name has SOUTH only.
inline constexpr std::array<SpriteRow, 32> SPRITE_TABLE = {{
    {"knight", AnimationFrame::SOUTH, {0, 0, 0, 64, 64}},
    {"wizard", AnimationFrame::SOUTH, {1, 0, 0, 32, 32}},
    {"miner", AnimationFrame::SOUTH, {1, 32, 0, 32, 32}},
    {"monk", AnimationFrame::SOUTH, {1, 0, 32, 32, 32}},
    {"necromancer", AnimationFrame::SOUTH, {1, 32, 32, 32, 32}},
    {"corpse", AnimationFrame::SOUTH, {1, 0, 64, 32, 32}},
    {"evilblob", AnimationFrame::SOUTH, {1, 32, 64, 32, 32}},
    {"skeleton", AnimationFrame::SOUTH, {1, 0, 96, 32, 32}},
    {"treeman", AnimationFrame::SOUTH, {1, 32, 96, 32, 32}},
    {"fairy", AnimationFrame::SOUTH, {1, 64, 0, 32, 32}},
    {"mushroomman", AnimationFrame::SOUTH, {1, 64, 32, 32, 32}},
    {"demon", AnimationFrame::SOUTH, {1, 96, 0, 32, 32}},
    {"fiend", AnimationFrame::SOUTH, {1, 128, 0, 32, 32}},
    {"firesprite", AnimationFrame::SOUTH, {1, 96, 32, 32, 32}},
    {"ice", AnimationFrame::SOUTH, {2, 0, 0, 32, 32}},
    {"spores", AnimationFrame::SOUTH, {2, 32, 64, 32, 32}},
    {"fire", AnimationFrame::SOUTH, {2, 0, 64, 32, 32}},
    {"poisonshroom", AnimationFrame::SOUTH, {2, 32, 32, 32, 32}},
    {"boulder", AnimationFrame::SOUTH, {2, 0, 96, 32, 32}},
    {"trap", AnimationFrame::SOUTH, {2, 32, 96, 32, 32}},
    {"shadow", AnimationFrame::SOUTH, {2, 64, 0, 32, 32}},
    {"icemonster", AnimationFrame::SOUTH, {1, 160, 0, 32, 32}},
    {"icedragon", AnimationFrame::SOUTH, {1, 128, 32, 32, 32}},
    {"snowstalker", AnimationFrame::SOUTH, {1, 160, 32, 32, 32}},
    {"orchestratorgolem", AnimationFrame::SOUTH, {1, 0, 192, 32, 32}},
    {"ghost", AnimationFrame::SOUTH, {1, 0, 224, 32, 32}},
    {"fleshgolem", AnimationFrame::SOUTH, {1, 32, 192, 32, 32}},
    {"wailingspirit", AnimationFrame::SOUTH, {1, 32, 160, 32, 32}},
    {"bloodooze", AnimationFrame::SOUTH, {1, 32, 224, 32, 32}},
    {"orchestrator", AnimationFrame::SOUTH, {1, 192, 0, 32, 32}},
    {"rotting_flesh", AnimationFrame::SOUTH, {2, 96, 32, 32, 32}},
    {"web", AnimationFrame::SOUTH, {2, 96, 64, 32, 32}},
}};

namespace detail {
// The manager groups a name's frames from consecutive rows: a name's rows stand together, and
// each (name, frame) is there once.
constexpr bool sprite_rows_grouped_by_name() {
    for (std::size_t i = 0; i < SPRITE_TABLE.size(); ++i) {
        for (std::size_t j = i + 1; j < SPRITE_TABLE.size(); ++j) {
            const SpriteRow& a = SPRITE_TABLE[i];
            if (SPRITE_TABLE[j].name != a.name) continue;
            if (SPRITE_TABLE[j].frame == a.frame || SPRITE_TABLE[j - 1].name != a.name) return false;
        }
    }
    return true;
}
// Every entity is added facing SOUTH, whatever its sprite.
constexpr bool every_sprite_faces_south() {
    for (const SpriteRow& row : SPRITE_TABLE) {
        bool south = false;
        for (const SpriteRow& other : SPRITE_TABLE) {
            south = south || (other.name == row.name && other.frame == AnimationFrame::SOUTH);
        }
        if (!south) return false;
    }
    return true;
}
constexpr bool sprites_lie_on_their_banks() {
    for (const SpriteRow& row : SPRITE_TABLE) {
        const Sprite& s = row.sprite;
        if (!inside_a_bank(s.img_bank, s.u, s.v, s.w, s.h)) return false;
    }
    return true;
}
}  // namespace detail

static_assert(detail::sprite_rows_grouped_by_name(), "a name's frames stand together, each once");
static_assert(detail::every_sprite_faces_south(), "every name has a SOUTH frame");
static_assert(detail::sprites_lie_on_their_banks(), "every sprite lies on its bank");

class SpriteManager {
public:
    using FrameTable = std::vector<std::pair<AnimationFrame, Sprite>>;
    using SpriteTable = std::vector<std::pair<std::string, FrameTable>>;

    // Builds this manager's own copy of the table.
    SpriteManager();

    // The table's own record. KeyError for a name the table lacks ("'name'") or a frame the
    // name has no image for ("<AnimationFrame.NORTH: 1>"). Names are compared exactly.
    [[nodiscard]] const Sprite& get_sprite(std::string_view name, AnimationFrame frame) const;

    // name -> (frame -> sprite), both in insertion order. Not changed after construction.
    SpriteTable sprites;
};

}  // namespace quenmoor
