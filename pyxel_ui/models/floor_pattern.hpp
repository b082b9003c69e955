#pragma once
// The pseudo-random choice of floor variants. The standard's distributions differ between
// standard libraries, so the reduction of the generator's output is our own: the same map
// draws the same floors on every platform.

#include <cstddef>
#include <cstdint>
#include <random>

namespace quenmoor {

inline constexpr std::uint32_t FLOOR_PATTERN_SEED = 100;

class FloorPattern {
public:
    // std::mt19937's integer seeding and output sequence are fixed by the standard.
    explicit FloorPattern(std::uint32_t seed = FLOOR_PATTERN_SEED) : engine_(seed) {}

    // One uniform choice in [0, count), count > 0. Rejection sampling: a 32-bit output is
    // drawn again while it lies in the incomplete last block of count values (outputs at or
    // above 2^32 - 2^32 % count), then reduced modulo count. For count 12 that rejects only
    // 4 of 2^32 values.
    std::size_t choose(std::uint32_t count);

private:
    std::mt19937 engine_;
};

}  // namespace quenmoor
