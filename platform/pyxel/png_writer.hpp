#pragma once
// PNG files of screen dumps and art sheets: 8-bit RGB, written by libpng.

#include <cstdint>
#include <string>

namespace pyxel {

// `rgb` holds width * height pixels as 0x00RRGGBB. Throws std::invalid_argument for a size that
// is not positive, std::runtime_error naming the path when it cannot be written.
void write_png(const std::string& path, int width, int height, const std::uint32_t* rgb);

}  // namespace pyxel
