#pragma once
// JSON text in and out, byte for byte as the game server's language writes and reads it.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "platform/values/field_value.hpp"

namespace quenmoor {

enum class JsonStyle {
    // Messages and campaign files: ", " and ": ", pure ASCII (every other character, and DEL,
    // as a lower-case \uXXXX escape; surrogate pairs beyond U+FFFF).
    wire,
    // Task texts: "," and ":", characters outside ASCII written as themselves (UTF-8).
    compact,
};

// Containers nested deeper than this are refused by the reader (ValueError).
inline constexpr std::size_t json_max_depth = 1000;

// Writes a value: none, booleans, integers (big ones as their digits), floats (shortest
// round-trip form; NaN, Infinity, -Infinity), strings, lists and tuples as arrays, rotation
// members as their integer, maps as objects in insertion order. Map keys that are integers,
// floats, booleans or none become strings of their JSON form.
// Throws TypeError for a value of another kind (deque, object) or a key of another kind (tuple),
// ValueError for a container that contains itself, a string that is not UTF-8, or nesting
// deeper than twice json_max_depth.
[[nodiscard]] std::string json_dumps(const FieldValue& value, JsonStyle style = JsonStyle::wire);

// The same text, or nothing when it would be longer than `max_bytes`; no more than that is ever
// built, however far shared values expand. The same failures otherwise.
[[nodiscard]] std::optional<std::string> json_dumps_within(const FieldValue& value, std::size_t max_bytes,
                                                           JsonStyle style = JsonStyle::wire);

// Reads one JSON value, which white space (space, tab, CR, LF) may surround: objects become
// string-keyed maps in text order (a repeated key keeps its first position and its last value),
// arrays lists, integers int64 or BigInteger beyond (at most 4300 digits), numbers with a
// fraction or exponent doubles (correctly rounded; out of range gives an infinity or zero), and
// NaN, Infinity, -Infinity are accepted. The text must be strict UTF-8 without a byte-order mark.
// \u escapes of a lone surrogate are refused: such a character has no UTF-8 form.
// Every failure is a ValueError in the language's words, e.g. "Expecting value: line 1 column 1
// (char 0)", or "'utf-8' codec can't decode byte 0xff in position 3: invalid start byte".
[[nodiscard]] FieldValue json_loads(std::string_view text);

}  // namespace quenmoor
