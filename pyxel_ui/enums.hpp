#pragma once
// The enumerations of the map: which image of a sprite is shown, compass directions, and the
// sense of the death animation's spin.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quenmoor {

// Keys only: a scoped enumeration, so the number 4 can never stand for SOUTH.
enum class AnimationFrame : int { NORTH = 1, WEST = 2, EAST = 3, SOUTH = 4, IDLE_1 = 5, IDLE_2 = 6 };

enum class Direction : int { NORTH = 1, WEST = 2, EAST = 3, SOUTH = 4 };

// A sign: positive degrees turn counter-clockwise. Use value() or the operators below where
// the member acts as a number.
enum class RotationDirection : int { COUNTER_CLOCK_WISE = 1, CLOCK_WISE = -1 };

constexpr std::string_view name(AnimationFrame frame) noexcept {
    switch (frame) {
        case AnimationFrame::NORTH: return "NORTH";
        case AnimationFrame::WEST: return "WEST";
        case AnimationFrame::EAST: return "EAST";
        case AnimationFrame::SOUTH: return "SOUTH";
        case AnimationFrame::IDLE_1: return "IDLE_1";
        case AnimationFrame::IDLE_2: return "IDLE_2";
    }
    return "?";
}

constexpr std::string_view name(RotationDirection direction) noexcept {
    return direction == RotationDirection::COUNTER_CLOCK_WISE ? "COUNTER_CLOCK_WISE" : "CLOCK_WISE";
}

// The form a missing-key failure shows, e.g. "<AnimationFrame.NORTH: 1>".
inline std::string repr(AnimationFrame frame) {
    return "<AnimationFrame." + std::string(name(frame)) + ": " +
           std::to_string(static_cast<int>(frame)) + ">";
}

constexpr int value(RotationDirection direction) noexcept { return static_cast<int>(direction); }

// The member with that value, or nothing for any other number.
constexpr std::optional<RotationDirection> rotation_direction_from(std::int64_t v) noexcept {
    if (v == 1) return RotationDirection::COUNTER_CLOCK_WISE;
    if (v == -1) return RotationDirection::CLOCK_WISE;
    return std::nullopt;
}

// RotationDirection behaves as its integer in arithmetic and comparison.
constexpr bool operator==(RotationDirection a, int b) noexcept { return value(a) == b; }
constexpr int operator*(RotationDirection a, int b) noexcept { return value(a) * b; }
constexpr int operator*(int a, RotationDirection b) noexcept { return a * value(b); }
constexpr double operator*(RotationDirection a, double b) noexcept { return value(a) * b; }
constexpr double operator*(double a, RotationDirection b) noexcept { return a * value(b); }

}  // namespace quenmoor
