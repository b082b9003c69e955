#pragma once
// The field-map codec of the task texts: the reader and writer of a task's fields in the pickle
// serialisation format of the game server's language. The reader rebuilds only the value kinds
// that task fields carry and refuses everything else; nothing the data names is ever looked up
// or run.

#include <string>
#include <string_view>

#include "platform/values/field_value.hpp"

namespace quenmoor {

// Reads pickled data of protocols 2 to 5 and returns the value it holds, whatever its kind
// (the caller checks that it is a string-keyed map). Every refusal is a ValueError.
[[nodiscard]] FieldValue read_field_map(std::string_view bytes);

// Writes a value at protocol 5 (PROTO 5, the value, STOP) with the opcodes the reader accepts,
// without memo or frames. Throws ValueError for what has no such form (an integer beyond 64
// bits, a string of 4 GiB or more, nesting deeper than the reader accepts).
[[nodiscard]] std::string write_field_map(const FieldValue& value);

// Deepest nesting of containers that the reader accepts and the writer writes.
inline constexpr int max_field_nesting = 1000;

}  // namespace quenmoor
