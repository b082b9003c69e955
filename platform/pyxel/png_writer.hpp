#pragma once
// A small PNG encoder for screen dumps: 8-bit RGB, one zlib stream.

#include <cstdint>
#include <string>

namespace pyxel {

// `rgb` holds width * height pixels as 0x00RRGGBB.
[[nodiscard]] std::string encode_png(int width, int height, const std::uint32_t* rgb);
// Throws std::runtime_error naming the path when it cannot be written.
void write_png(const std::string& path, int width, int height, const std::uint32_t* rgb);

}  // namespace pyxel
