#pragma once
// A map tile (column, row), a tile offset, or a tile found under the cursor.

#include <compare>

namespace quenmoor {

// Doubles, because the tile found under the cursor is an exact quotient that must equal the
// server's integer pair by value (3.0 == 3) and never a fractional neighbour (2.5 != 2).
struct Tile {
    double x = 0;
    double y = 0;
    friend auto operator<=>(const Tile&, const Tile&) = default;
};

}  // namespace quenmoor
