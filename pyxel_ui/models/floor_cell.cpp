#include "pyxel_ui/models/floor_cell.hpp"

#include <bit>
#include <cmath>

namespace quenmoor {
namespace {

std::uint64_t mix(std::uint64_t h, std::uint64_t v) {
    constexpr std::uint64_t odd = 0x9e3779b97f4a7c15ULL;
    h = (h ^ v) * odd;
    return h ^ (h >> 29);
}

// One word per coordinate: == treats -0.0 and 0.0 as one value, so they give one word.
std::uint64_t word_of(const CellCoordinate& c) {
    if (c.integral) return std::bit_cast<std::uint64_t>(c.i);
    return c.d == 0 ? 0 : std::bit_cast<std::uint64_t>(c.d);
}

}  // namespace

bool to_cell_coordinate(const FieldValue& value, CellCoordinate& out) {
    if (value.is_int()) {
        out = {true, value.as_int(), 0};
        return true;
    }
    if (!value.is_float()) return false;
    const double d = value.as_double();
    if (std::isnan(d)) return false;  // equal to nothing
    // Integral doubles of the int64 range compare as integers; 2^63 and beyond stay doubles.
    constexpr double two_63 = 9223372036854775808.0;
    if (d == std::floor(d) && d >= -two_63 && d < two_63) {
        out = {true, static_cast<std::int64_t>(d), 0};
    } else {
        out = {false, 0, d};
    }
    return true;
}

CellCoordinate offset(const CellCoordinate& c, int delta) {
    if (!c.integral) {
        CellCoordinate r;
        to_cell_coordinate(FieldValue(c.d + delta), r);
        return r;
    }
    std::int64_t sum = 0;
    if (!__builtin_add_overflow(c.i, std::int64_t{delta}, &sum)) return {true, sum, 0};
    return {false, 0, static_cast<double>(c.i) + delta};  // past the int64 range
}

std::size_t FloorCellHash::operator()(const FloorCell& cell) const noexcept {
    std::uint64_t h = mix(0, word_of(cell.first));
    h = mix(h, word_of(cell.second));
    // The kind flags tell an integer from a double whose bits happen to be the same word.
    h = mix(h, (cell.first.integral ? 1U : 0U) | (cell.second.integral ? 2U : 0U));
    return static_cast<std::size_t>(h);
}

}  // namespace quenmoor
