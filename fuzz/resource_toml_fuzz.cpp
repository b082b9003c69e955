// Feeds arbitrary text to the resource TOML reader: it must either refuse with
// std::runtime_error or return images whose pixels match their size and survive a round trip.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>

#include "platform/pyxel/resource.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::vector<pyxel::ImageData> images;
    try {
        images = pyxel::parse_resource_toml(text);
    } catch (const std::runtime_error&) {
        return 0;
    }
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
    return 0;
}
