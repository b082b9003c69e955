#pragma once
// The text sizes, by name: which glyphs draw them and how far apart their lines are. The sections
// name a size with every text; a name the table lacks draws as the last row, the large size.

#include <array>
#include <cstddef>
#include <string_view>

namespace quenmoor {

struct FontSize {
    std::string_view name;
    int pixels_per_em;  // of the TrueType face that draws it; 0 for Pyxel's built-in font
    int line_height;    // from one text line to the next

    [[nodiscard]] constexpr bool built_in() const noexcept { return pixels_per_em == 0; }
};

inline constexpr std::array<FontSize, 3> FONT_SIZES = {{
    {"small", 0, 10},
    {"medium", 8, 14},
    {"large", 12, 18},
}};

// The row of FONT_SIZES with that name, compared exactly; the last row for any other name.
[[nodiscard]] std::size_t font_size_row(std::string_view name);

namespace detail {
constexpr bool font_sizes_are_sound() {
    for (std::size_t i = 0; i < FONT_SIZES.size(); ++i) {
        const FontSize& size = FONT_SIZES[i];
        if (size.name.empty() || size.pixels_per_em < 0) return false;
        if (size.line_height <= size.pixels_per_em) return false;
        for (std::size_t j = i + 1; j < FONT_SIZES.size(); ++j) {
            if (FONT_SIZES[j].name == size.name) return false;
        }
    }
    return true;
}
}  // namespace detail

static_assert(detail::font_sizes_are_sound(), "size names are keys; a line is taller than its glyphs");
static_assert(FONT_SIZES.back().name == "large", "any other name draws large");

}  // namespace quenmoor
