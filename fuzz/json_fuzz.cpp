// The JSON reader on arbitrary bytes: it either refuses with a ValueError or yields a value that
// the writer can write, and writing is a fixed point (read back, written again: the same text).
// The first 8 bytes, taken as a double, must also survive writing and reading bit for bit.

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/values/errors.hpp"
#include "platform/values/json.hpp"

using namespace quenmoor;

namespace {

void check_float(const std::uint8_t* data, std::size_t size) {
    if (size < sizeof(double)) return;
    double d = 0.0;
    std::memcpy(&d, data, sizeof d);
    const FieldValue back = json_loads(json_dumps(FieldValue(d)));
    if (!back.is_float()) __builtin_trap();
    const double r = back.as_double();
    if (d != d) {
        if (r == r) __builtin_trap();
        return;
    }
    if (std::memcmp(&d, &r, sizeof d) != 0) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    check_float(data, size);
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    FieldValue value;
    try {
        value = json_loads(text);
    } catch (const ValueError&) {
        return 0;
    }
    // Everything the reader yields has a JSON form; any exception from here on is a finding.
    const std::string wire = json_dumps(value);
    const std::string compact = json_dumps(value, JsonStyle::compact);
    if (json_dumps(json_loads(wire)) != wire) __builtin_trap();
    if (json_dumps(json_loads(compact)) != wire) __builtin_trap();
    for (unsigned char c : wire) {
        if (c >= 0x7f) __builtin_trap();  // the wire style is pure ASCII
    }
    return 0;
}
