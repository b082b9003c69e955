// Feeds arbitrary bytes to the resource file's zip reader: it must either refuse with
// std::runtime_error or return an entry no larger than asked.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <string_view>

#include "platform/pyxel/zip_entry.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view archive(reinterpret_cast<const char*>(data), size);
    constexpr std::size_t max_size = std::size_t{1} << 20;
    try {
        if (pyxel::zip_entry(archive, "pyxel_resource.toml", max_size).size() > max_size) std::abort();
    } catch (const std::runtime_error&) {
    }
    return 0;
}
