#pragma once
// How GoogleTest shows screen positions and text points in a failure: as points, not as their
// bytes. GoogleTest finds PrintTo in the types' namespace; every test that compares them
// includes this, so that all of a test program prints them alike.

#include <array>
#include <charconv>
#include <ostream>
#include <string_view>

#include "pyxel_ui/models/font.hpp"
#include "pyxel_ui/models/view_params.hpp"

namespace quenmoor {

namespace printers_detail {
// The shortest text that reads back as the same double: 2, 352.5, 0.1.
inline std::string_view shortest(double v, std::array<char, 32>& buffer) {
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), v);
    return {buffer.data(), static_cast<std::size_t>(result.ptr - buffer.data())};
}
}  // namespace printers_detail

inline void PrintTo(const PixelPos& p, std::ostream* os) { *os << "(" << p.x << ", " << p.y << ")"; }

inline void PrintTo(const TextPixel& p, std::ostream* os) {
    std::array<char, 32> x{};
    std::array<char, 32> y{};
    *os << "(" << printers_detail::shortest(p.x, x) << ", " << printers_detail::shortest(p.y, y)
        << ") colour " << p.color;
}

}  // namespace quenmoor
