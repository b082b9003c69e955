#pragma once
// The error kinds of the program. Every failure that reaches the top is one of these: the entry
// point prints "<kind>: <message>" on standard error and ends with status 1.

#include <stdexcept>
#include <string>

namespace quenmoor {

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
