#pragma once
// Number formatting and arithmetic with the server language's rules, for the places where the
// front end must produce exactly what that language would (JSON text, click answers, layout maths).

#include <cstddef>
#include <cstdint>
#include <string>

namespace quenmoor {

// The shortest text that reads back as the same double, laid out as the language's repr does:
// fixed notation with at least one fractional digit for 1e-4 <= |x| < 1e16 and for zero
// ("0.0", "0.0001", "1000000000000000.0", "-0.0"), exponent notation otherwise ("1e-05",
// "1e+16", "1.5e+300"); non-finite values as "nan", "inf", "-inf".
[[nodiscard]] std::string python_float_repr(double value);
// The same text appended to `out`, or written to `buf` (returning its length, at most 24).
void append_python_float_repr(std::string& out, double value);
inline constexpr std::size_t python_float_repr_max = 32;
std::size_t format_python_float_repr(double value, char (&buf)[python_float_repr_max]);

// Floor division and floored modulo (the result's sign follows the divisor).
// Integer forms throw ValueError on a zero divisor and on INT64_MIN // -1 (no such int64).
[[nodiscard]] std::int64_t py_floordiv(std::int64_t a, std::int64_t b);
[[nodiscard]] std::int64_t py_mod(std::int64_t a, std::int64_t b);
[[nodiscard]] double py_floordiv(double a, double b);
[[nodiscard]] double py_mod(double a, double b);

// Round to the nearest integer, ties to even, as the language's round(x): round(2.5) == 2.0,
// round(-0.5) == 0.0 (an integer result has no negative zero).
[[nodiscard]] double round_half_even(double value);

}  // namespace quenmoor
