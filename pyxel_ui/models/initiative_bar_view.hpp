#pragma once
// The turn order at the top of the game screen: per character or monster its sprite at half
// size, "health/max" in the engine's font and a health line, 8 for the monster team and 11
// for the player team. Two rows at most; the second takes every name the first cannot.
//
// Data choice: only the bar reads its four lists, so they are typed; the task converts the
// server's values. Lists that do not line up, or a maximum health of 0, never fail: a name
// draws what it has (its sprite alone when its health values are missing; sprite and text but
// no line when the maximum is 0 or its team is missing).

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "pyxel_ui/constants.hpp"
#include "pyxel_ui/models/view_section.hpp"
#include "pyxel_ui/views/sprite.hpp"

namespace quenmoor {

class InitiativeBarView : public ViewSection {
public:
    InitiativeBarView(PixelFont* font, PixelPos start_pos, PixelPos bounding_coordinate);
    explicit InitiativeBarView(const ViewParams& params);

    std::vector<std::string> sprite_names;  // sprite-table names, in turn order
    std::vector<std::int64_t> healths;      // parallel to sprite_names
    std::vector<std::int64_t> max_healths;
    std::vector<bool> teams;                // true: the monster team
    int horiz_gap = 12;
    int sprite_width = BITS;
    int font_offset = BITS / 4;
    int vertical_gap = BITS;
    SpriteManager sprite_manager;

    // Length of the health line: 16 * health, then divided by max_health, rounded half to
    // even (1/32 -> 0, 5/32 -> 2, 7/32 -> 4). Empty for a maximum of 0.
    [[nodiscard]] std::optional<std::int64_t> health_line_length(std::int64_t health,
                                                                 std::int64_t max_health) const;

protected:
    void _draw() override;

private:
    void draw_entry(std::size_t index, double x_pos, double y_pos);
};

}  // namespace quenmoor
