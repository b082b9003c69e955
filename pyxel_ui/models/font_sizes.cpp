/*
 * Finds a size name's FONT_SIZES row by exact linear search; unknown names get the last row.
 */
#include "pyxel_ui/models/font_sizes.hpp"

namespace quenmoor {

std::size_t font_size_row(std::string_view name) {
    for (std::size_t row = 0; row < FONT_SIZES.size(); ++row) {
        if (FONT_SIZES[row].name == name) return row;
    }
    return FONT_SIZES.size() - 1;
}

}  // namespace quenmoor
