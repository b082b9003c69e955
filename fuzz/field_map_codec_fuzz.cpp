// Field-map reader on arbitrary bytes: it either refuses them with a ValueError or yields a value
// that the writer writes and the reader reads back the same.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/values/errors.hpp"
#include "server/field_map_codec.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace quenmoor;
    FieldValue value;
    try {
        value = read_field_map(std::string_view(reinterpret_cast<const char*>(data), size));
    } catch (const ValueError&) {
        return 0;
    }
    const std::string written = write_field_map(value);
    // The writer spells shared values out in full, so a short input can write megabytes; the
    // round trip is checked where that stays quick enough for a fuzzing run.
    constexpr std::size_t round_trip_limit = std::size_t{1} << 20;
    if (written.size() > round_trip_limit) return 0;
    if (read_field_map(written).repr() != value.repr()) std::abort();
    return 0;
}
