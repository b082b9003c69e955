// Feeds arbitrary bytes to the resource loader, as a whole file and as the TOML text alone (the
// archive's checksum keeps mutated text inside an archive from being read). Each must either
// refuse with std::runtime_error or give images whose pixels match their size and survive a
// round trip through the TOML writer.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/pyxel/resource.hpp"

namespace {

void check(const std::vector<pyxel::ImageData>& images) {
    if (images.size() > 3) std::abort();
    for (const pyxel::ImageData& image : images) {
        if (image.width < 1 || image.width > 256 || image.height < 1 || image.height > 256 ||
            image.pixels.size() != static_cast<std::size_t>(image.width * image.height)) {
            std::abort();
        }
    }
    const std::vector<pyxel::ImageData> again = pyxel::parse_resource_toml(pyxel::format_resource_toml(images));
    if (again.size() != images.size()) std::abort();
    for (std::size_t i = 0; i < images.size(); ++i) {
        if (again[i].pixels != images[i].pixels) std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    try {
        check(pyxel::read_resource_archive(bytes));
    } catch (const std::runtime_error&) {
    }
    try {
        check(pyxel::parse_resource_toml(std::string(bytes)));
    } catch (const std::runtime_error&) {
    }
    return 0;
}
