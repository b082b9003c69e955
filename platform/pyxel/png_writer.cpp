/*
 * Unpacks the 0x00RRGGBB words into packed R, G, B bytes, then hands the buffer to libpng's
 * simplified write API, turning a size check failure or a write failure into an exception.
 */
#include "platform/pyxel/png_writer.hpp"

#include <png.h>

#include <stdexcept>
#include <vector>

namespace pyxel {

void write_png(const std::string& path, int width, int height, const std::uint32_t* rgb) {
    if (width <= 0 || height <= 0) {
        throw std::invalid_argument("a PNG needs a positive size");
    }
    // Multiplied as size_t so a large width * height cannot overflow int; a 256 x 256 sheet gives
    // 65536 pixels and 196608 bytes.
    const auto count = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    std::vector<png_byte> bytes;
    bytes.reserve(count * 3);
    for (std::size_t i = 0; i < count; ++i) {
        // The top byte of each word is dropped.
        bytes.push_back(static_cast<png_byte>((rgb[i] >> 16) & 0xFF));
        bytes.push_back(static_cast<png_byte>((rgb[i] >> 8) & 0xFF));
        bytes.push_back(static_cast<png_byte>(rgb[i] & 0xFF));
    }
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(width);
    image.height = static_cast<png_uint_32>(height);
    // Three bytes per pixel with the stride of 0 passed below, so libpng reads each row as width *
    // 3 packed bytes.
    image.format = PNG_FORMAT_RGB;
    // libpng removes a file it could not finish.
    if (png_image_write_to_file(&image, path.c_str(), 0, bytes.data(), 0, nullptr) == 0) {
        throw std::runtime_error("cannot write " + path + ": " + image.message);
    }
}

}  // namespace pyxel
