#pragma once
// The error kinds of the program. Every failure that reaches the top is one of these: the entry
// point prints "<kind>: <message>" on standard error and ends with status 1.

#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>

#include "platform/values/utf8.hpp"

namespace quenmoor {

// Server text as a message quotes it: whole when it has at most this many characters (code
// points; a byte that starts none counts as one), otherwise its first ones and its length,
// "... (100000 characters)", so that one long name still gives a line a person can read.
inline constexpr std::size_t max_quoted_characters = 200;

[[nodiscard]] inline std::string cut_for_message(std::string_view text) {
    std::size_t characters = 0;
    std::size_t cut = text.size();  // where the quoted part ends
    for (std::size_t pos = 0; pos < text.size(); ++characters) {
        if (characters == max_quoted_characters) cut = pos;
        if (utf8::decode_one(text, pos) < 0) ++pos;
    }
    if (characters <= max_quoted_characters) return std::string(text);
    return std::string(text.substr(0, cut)) + "... (" + std::to_string(characters) + " characters)";
}

class Error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
    // The kind's name as the terminal shows it, e.g. "ValueError".
    [[nodiscard]] virtual const char* kind() const noexcept = 0;
};

#define QUENMOOR_ERROR_KIND(Name, Base)                                                      \
    class Name : public Base {                                                               \
    public:                                                                                  \
        using Base::Base;                                                                    \
        [[nodiscard]] const char* kind() const noexcept override { return #Name; }          \
    };

QUENMOOR_ERROR_KIND(ValueError, Error)
QUENMOOR_ERROR_KIND(TypeError, Error)
QUENMOOR_ERROR_KIND(KeyError, Error)
QUENMOOR_ERROR_KIND(AssertionError, Error)
QUENMOOR_ERROR_KIND(OverflowError, Error)  // a number too large for what it is turned into
// The two operating-system failures of the server link.
QUENMOOR_ERROR_KIND(OSError, Error)
QUENMOOR_ERROR_KIND(ConnectionError, OSError)
QUENMOOR_ERROR_KIND(PermissionError, OSError)

#undef QUENMOOR_ERROR_KIND

}  // namespace quenmoor
