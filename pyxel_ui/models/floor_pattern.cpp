/*
 * Draws uniform floor-variant choices from a fixed-seed mt19937.
 */
#include "pyxel_ui/models/floor_pattern.hpp"

namespace quenmoor {

std::size_t FloorPattern::choose(std::uint32_t count) {
    constexpr std::uint64_t range = std::uint64_t{1} << 32;
    // For count 1 the limit is 2^32, so nothing is rejected and the result is always 0.
    const std::uint64_t limit = range - range % count;
    std::uint64_t draw = 0;
    do {
        draw = engine_();
    } while (draw >= limit);
    return static_cast<std::size_t>(draw % count);
}

}  // namespace quenmoor
