#pragma once
// The display palette: the 16 default colours, and the index -> RGB conversion the
// backends use to present the screen.

#include <array>
#include <cstddef>
#include <cstdint>

#include "platform/pyxel/pyxel.hpp"

namespace pyxel {

// 0xRRGGBB, in palette order.
inline constexpr std::array<std::uint32_t, NUM_COLORS> DEFAULT_PALETTE = {
    0x000000, 0x2B335F, 0x7E2072, 0x19959C, 0x8B4852, 0x395C98, 0xA9C1FF, 0xEEEEEE,
    0xD4186C, 0xD38441, 0xE9C35B, 0x70C6A9, 0x7696DE, 0xA3A3A3, 0xFF9798, 0xEDC7B0,
};

// Drawn around the letterboxed screen.
inline constexpr std::uint32_t BORDER_COLOR = 0x202224;

// A lookup of all 256 index values; indices outside the palette show as black.
using RgbTable = std::array<std::uint32_t, 256>;
[[nodiscard]] constexpr RgbTable make_rgb_table() {
    RgbTable table{};
    for (std::size_t i = 0; i < DEFAULT_PALETTE.size(); ++i) {
        table[i] = DEFAULT_PALETTE[i];
    }
    return table;
}
inline constexpr RgbTable RGB_TABLE = make_rgb_table();

// Converts `count` palette indices to 0x00RRGGBB pixels (one 32-bit word each).
inline void indices_to_rgb(const std::uint8_t* indices, std::size_t count, std::uint32_t* out) {
    for (std::size_t i = 0; i < count; ++i) {
        out[i] = RGB_TABLE[indices[i]];
    }
}

// Converts rows [first, last) of a `width`-wide index buffer into `out`, which holds the first
// of those rows, each row of 32-bit pixels `pitch` bytes after the one before.
inline void rows_to_rgb(const std::uint8_t* indices, int width, int first, int last,
                        std::uint8_t* out, int pitch) {
    const auto row_size = static_cast<std::size_t>(width);
    for (int y = first; y < last; ++y) {
        indices_to_rgb(indices + static_cast<std::size_t>(y) * row_size, row_size,
                       reinterpret_cast<std::uint32_t*>(out + static_cast<std::ptrdiff_t>(y - first) * pitch));
    }
}

}  // namespace pyxel
