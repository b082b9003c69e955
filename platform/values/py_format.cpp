/*
 * Implements the language's float repr and its floor division, modulo and rounding over int64 and
 * double. The repr takes the shortest round-trip digits from std::to_chars in scientific form,
 * splits them into a digit string and a decimal exponent, and lays them out in fixed or exponent
 * notation. Both string wrappers format into a stack buffer first. The integer division forms
 * share one check for a zero divisor and for the single quotient int64 cannot hold.
 */
#include "platform/values/py_format.hpp"

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <string_view>
#include <system_error>

#include "platform/values/errors.hpp"

namespace quenmoor {

std::string python_float_repr(double value) {
    char buf[python_float_repr_max];
    return std::string(buf, format_python_float_repr(value, buf));
}

void append_python_float_repr(std::string& out, double value) {
    char buf[python_float_repr_max];
    out.append(buf, format_python_float_repr(value, buf));
}

std::size_t format_python_float_repr(double value, char (&buf)[python_float_repr_max]) {
    char* out = buf;
    const auto put = [&](std::string_view s) {
        std::memcpy(out, s.data(), s.size());
        out += s.size();
    };
    if (std::isnan(value)) {
        put("nan");
        // A NaN prints as "nan" whatever its sign bit.
        return 3;
    }
    if (std::isinf(value)) {
        put(value > 0 ? "inf" : "-inf");
        return static_cast<std::size_t>(out - buf);
    }

    // Scientific notation from to_chars carries the shortest round-trip digits: "d.ddde+XX".
    char sci[python_float_repr_max];
    const auto [end, ec] = std::to_chars(sci, sci + sizeof sci, value, std::chars_format::scientific);
    if (ec != std::errc{}) return 0;  // cannot happen for a finite double in 32 bytes

    std::string_view text(sci, static_cast<std::size_t>(end - sci));
    const bool negative = text.front() == '-';
    if (negative) text.remove_prefix(1);
    const std::size_t e_pos = text.find('e');
    char digit_buf[python_float_repr_max];
    std::size_t digit_count = 0;
    // The point is dropped, so "1.5e+300" gives digits "15" and exponent 300.
    for (char c : text.substr(0, e_pos)) {
        if (c != '.') digit_buf[digit_count++] = c;
    }
    const std::string_view digits(digit_buf, digit_count);
    int exponent = 0;
    const std::string_view exp_text = text.substr(e_pos + 1);
    std::from_chars(exp_text.data() + (exp_text.front() == '+' ? 1 : 0),
                    exp_text.data() + exp_text.size(), exponent);

    // The decimal point sits after `point` digits (value = 0.digits * 10^point).
    const int point = exponent + 1;
    if (negative) *out++ = '-';
    // Zero takes this branch, and so does every point from -3 to 16, which is 1e-4 <= |x| < 1e16.
    // For 0.0001, to_chars gives "1e-04": point is -3, so the text is "0." then "000" then "1".
    if (value == 0.0 || (point > -4 && point <= 16)) {
        const int n = static_cast<int>(digits.size());
        if (point <= 0) {
            put("0.");
            for (int i = 0; i < -point; ++i) *out++ = '0';
            put(digits);
        } else if (point >= n) {
            put(digits);
            for (int i = 0; i < point - n; ++i) *out++ = '0';
            put(".0");
        } else {
            put(digits.substr(0, static_cast<std::size_t>(point)));
            *out++ = '.';
            put(digits.substr(static_cast<std::size_t>(point)));
        }
        return static_cast<std::size_t>(out - buf);
    }
    *out++ = digits[0];
    if (digits.size() > 1) {
        *out++ = '.';
        put(digits.substr(1));
    }
    *out++ = 'e';
    *out++ = exponent < 0 ? '-' : '+';
    const int magnitude = exponent < 0 ? -exponent : exponent;
    if (magnitude < 10) *out++ = '0';
    out = std::to_chars(out, buf + python_float_repr_max, magnitude).ptr;
    return static_cast<std::size_t>(out - buf);
}

namespace {

void check_int_division(std::int64_t a, std::int64_t b) {
    if (b == 0) throw ValueError("integer division or modulo by zero");
    if (a == std::numeric_limits<std::int64_t>::min() && b == -1) {
        throw ValueError("integer division result out of range");
    }
}

}  // namespace

std::int64_t py_floordiv(std::int64_t a, std::int64_t b) {
    check_int_division(a, b);
    std::int64_t q = a / b;
    // C++ division truncates toward zero, so an inexact quotient of mixed signs is one too high.
    // For -7 // 2: -7 / 2 is -3 and -7 % 2 is -1, so the result is -4.
    if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
    return q;
}

std::int64_t py_mod(std::int64_t a, std::int64_t b) {
    check_int_division(a, b);
    std::int64_t r = a % b;
    // A remainder whose sign differs from the divisor's moves by one divisor. For -7 % 2: -1 + 2
    // is 1.
    if (r != 0 && ((r < 0) != (b < 0))) r += b;
    return r;
}

// The float forms follow the language's float divmod step by step, so the results (signed
// zeros and the rounding of the quotient included) are the same.
double py_floordiv(double a, double b) {
    if (b == 0.0) throw ValueError("float floor division by zero");
    double mod = std::fmod(a, b);
    // a - mod is close to a multiple of b, so div is close to an integer. Rounding to the nearest
    // integer below cleans up the inexact division.
    double div = (a - mod) / b;
    if (mod != 0.0 && ((b < 0) != (mod < 0))) div -= 1.0;
    if (div != 0.0) {
        double floordiv = std::floor(div);
        if (div - floordiv > 0.5) floordiv += 1.0;
        return floordiv;
    }
    // A zero quotient keeps the sign of a / b: 0.5 // 2.0 is 0.0 and -0.0 // 2.0 is -0.0.
    return std::copysign(0.0, a / b);
}

double py_mod(double a, double b) {
    if (b == 0.0) throw ValueError("float modulo by zero");
    double mod = std::fmod(a, b);
    if (mod != 0.0) {
        if ((b < 0) != (mod < 0)) mod += b;
    } else {
        // A zero remainder takes the divisor's sign, so 4.0 % -2.0 is -0.0.
        mod = std::copysign(0.0, b);
    }
    return mod;
}

double round_half_even(double value) {
    // nearbyint rounds in the current mode, which the program never changes from to-nearest-even.
    // Adding 0.0 turns a negative zero into zero.
    return std::nearbyint(value) + 0.0;
}

}  // namespace quenmoor
