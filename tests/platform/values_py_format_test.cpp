/*
 * Checks the numeric helpers against results the server language itself gives. python_float_repr
 * must print the shortest text that reads back to the same double, switching to exponent form from
 * 1e16 up and below 1e-4. py_floordiv and py_mod must round the quotient toward negative infinity
 * and give the remainder the divisor's sign. round_half_even must send exact ties to the even
 * neighbour, and division by zero or the one overflowing integer quotient must throw ValueError.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "platform/values/errors.hpp"
#include "platform/values/py_format.hpp"

namespace quenmoor {
namespace {

TEST(PythonFloatRepr, MatchesTheLanguagesRepr) {
    const struct {
        double value;
        const char* text;
    } cases[] = {
        {0.0, "0.0"},
        {-0.0, "-0.0"},
        {1.5, "1.5"},
        {3.0, "3.0"},
        {0.1, "0.1"},
        {1e-05, "1e-05"},
        {0.0001, "0.0001"},
        {0.00012345, "0.00012345"},
        {1.2345e-05, "1.2345e-05"},
        {1e15, "1000000000000000.0"},
        {123456789012345.6, "123456789012345.6"},
        {9999999999999998.0, "9999999999999998.0"},
        {1e16, "1e+16"},
        {1.5e16, "1.5e+16"},
        {1e100, "1e+100"},
        {-2.5e-300, "-2.5e-300"},
        {5e-324, "5e-324"},
        {1.7976931348623157e308, "1.7976931348623157e+308"},
        {0.30000000000000004, "0.30000000000000004"},
        {-123.456, "-123.456"},
        {std::numeric_limits<double>::infinity(), "inf"},
        {-std::numeric_limits<double>::infinity(), "-inf"},
        {std::nan(""), "nan"},
    };
    for (const auto& c : cases) EXPECT_EQ(python_float_repr(c.value), c.text) << c.text;
}

// Worked example: -7 // 2 is -4 and -7 % 2 is 1, because -4 * 2 + 1 = -7. With a divisor of -2 the
// remainder turns negative instead.
TEST(PythonArithmetic, FloorDivisionAndModuloFollowTheDivisorsSign) {
    const struct {
        std::int64_t a, b, q, r;
    } ints[] = {{7, 2, 3, 1},    {-7, 2, -4, 1}, {7, -2, -4, -1},
                {-7, -2, 3, -1}, {-6, 3, -2, 0}, {0, -3, 0, 0}};
    for (const auto& c : ints) {
        EXPECT_EQ(py_floordiv(c.a, c.b), c.q) << c.a << " // " << c.b;
        EXPECT_EQ(py_mod(c.a, c.b), c.r) << c.a << " % " << c.b;
    }
    // Reference values and zero signs from the language itself.
    const struct {
        double a, b;
        const char* q;
        const char* r;
    } floats[] = {{7.5, 2.0, "3.0", "1.5"},          {-7.5, 2.0, "-4.0", "0.5"},
                  {7.5, -2.0, "-4.0", "-0.5"},       {-0.0, 3.0, "-0.0", "0.0"},
                  {0.0, -3.0, "-0.0", "-0.0"},       {1.0, 0.1, "9.0", "0.09999999999999995"},
                  {-1e-300, 1e300, "-1.0", "1e+300"}};
    // Float results are compared as repr text, which tells -0.0 from 0.0 where == would not. For
    // example 0.0 // -3.0 must print "-0.0".
    for (const auto& c : floats) {
        EXPECT_EQ(python_float_repr(py_floordiv(c.a, c.b)), c.q);
        EXPECT_EQ(python_float_repr(py_mod(c.a, c.b)), c.r);
    }
    EXPECT_THROW((void)py_floordiv(std::int64_t{1}, std::int64_t{0}), ValueError);
    EXPECT_THROW((void)py_mod(std::int64_t{1}, std::int64_t{0}), ValueError);
    // INT64_MIN / -1 would be 2^63, one past INT64_MAX, so the quotient must be refused rather
    // than wrap.
    EXPECT_THROW((void)py_floordiv(std::numeric_limits<std::int64_t>::min(), std::int64_t{-1}),
                 ValueError);
    EXPECT_THROW((void)py_floordiv(1.0, 0.0), ValueError);
}

TEST(PythonArithmetic, RoundHalfEven) {
    // 0.49999999999999994 lies just below one half and must go to 0. 4503599627370497.0 is 2^52 +
    // 1, a range where every double is whole, so it must come back unchanged.
    const double in[] = {0.5, 1.5, 2.5, -0.5, -1.5, -2.5, 0.49999999999999994, 4503599627370497.0};
    const char* out[] = {"0.0", "2.0", "2.0", "0.0", "-2.0", "-2.0", "0.0", "4503599627370497.0"};
    for (std::size_t i = 0; i < std::size(in); ++i) {
        EXPECT_EQ(python_float_repr(round_half_even(in[i])), out[i]) << in[i];
    }
}

}  // namespace
}  // namespace quenmoor
