#pragma once
// What the two animated tasks share: the per-frame step count of a duration, the bound on it,
// and reading a step's numbers with the server language's rules (truncation toward zero,
// unpacking to an exact count) without undefined conversions.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>

#include "platform/values/errors.hpp"
#include "platform/values/field_value.hpp"
#include "platform/values/py_format.hpp"
#include "pyxel_ui/constants.hpp"

namespace quenmoor::animation {

// A queue is built up front, so its length is bounded: a million steps are over nine hours.
inline constexpr std::int64_t MAX_STEPS = 1'000'000;

// Whole frames in the duration, rounded down (negative durations give -1 or less). ValueError
// when the n + 1 steps of the animation would exceed max_steps (a test passes a small one).
inline std::int64_t step_count(std::int64_t duration_ms, const char* what, std::int64_t max_steps = MAX_STEPS) {
    const std::int64_t n = py_floordiv(duration_ms, std::int64_t{FRAME_DURATION_MS});
    if (n >= max_steps) {
        throw ValueError(std::string(what) + " of " + std::to_string(duration_ms) + " ms needs " +
                         std::to_string(n + 1) + " steps, more than the " + std::to_string(max_steps) +
                         " allowed");
    }
    return n;
}

// int(v), toward zero, as a step holds it: an integer within the int64 range, beyond it the
// whole-number float itself, which is drawn off screen like any far position. ValueError for
// NaN, OverflowError for the infinities, in the language's words.
inline FieldValue truncate_to_integer(double v, const char* what) {
    if (std::isnan(v)) throw ValueError(std::string("cannot convert float NaN to integer (") + what + ")");
    if (std::isinf(v)) throw OverflowError(std::string("cannot convert float infinity to integer (") + what + ")");
    const double t = std::trunc(v);
    constexpr double two_63 = 9223372036854775808.0;
    if (t >= -two_63 && t < two_63) return FieldValue(static_cast<std::int64_t>(t));
    return FieldValue(t);
}

// An integer field value; TypeError for another kind. A RotationDirection member counts as its
// integer, as it does in arithmetic.
inline std::int64_t to_int64(const FieldValue& value, const char* what) {
    if (!value.is_int() && !value.is_rotation())
        throw TypeError(std::string(what) + " must be an integer, got " + value.kind_name());
    return value.as_int();
}

// A number field value (integer or float) as a double; TypeError for another kind.
inline double to_number(const FieldValue& value, const char* what) {
    if (!value.is_number()) throw TypeError(std::string(what) + " must be a number, got " + value.kind_name());
    return value.as_double();
}

// The items of a step that must unpack to exactly `count` values: TypeError when it is no
// sequence, ValueError when it holds another number of values.
inline FieldItems unpack(const FieldValue& step, std::size_t count, const char* what) {
    if (!step.is_sequence()) throw TypeError(std::string(what) + " must be a tuple, got " + step.kind_name());
    const FieldItems items = step.items();
    if (items.size() != count) {
        throw ValueError(std::string(what) + ": expected " + std::to_string(count) + " values, got " +
                         std::to_string(items.size()));
    }
    return items;
}

// The queue to play: a deque, else TypeError (a list or any other kind has no front to pop).
inline FieldList& steps_of(const FieldValue& action_steps) {
    if (!action_steps.is_deque())
        throw TypeError(std::string("action_steps must be a deque, got ") + action_steps.kind_name());
    return action_steps.as_deque();
}

// Takes the front step off the queue: the only change a frame makes to it, and no allocation.
inline void pop_front(FieldList& steps) { steps.erase(steps.begin()); }

}  // namespace quenmoor::animation
