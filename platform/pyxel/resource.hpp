#pragma once
// The resource file: a zip archive holding pyxel_resource.toml with the image banks
// (format_version 1 to 4; rows compressed by dropping repeated trailing values and rows).

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace pyxel {

struct ImageData {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels;  // width * height palette indices, row by row
};

// Reads the images of a resource file. Throws std::runtime_error naming the file and the fault
// (missing file, not a zip, no pyxel_resource.toml, a damaged entry, bad TOML, a key or table
// header of more parts than resource files hold, unsupported format_version, rows or values out
// of range). Sizes are bounded by the engine's bank size.
[[nodiscard]] std::vector<ImageData> read_resource_images(const std::string& path);

// The same from the bytes of the whole file (the reader above, and the fuzzer); the error
// names the fault only.
[[nodiscard]] std::vector<ImageData> read_resource_archive(std::string_view archive);

// The same from the TOML text alone (used by the reader, the tests and the fuzzers).
[[nodiscard]] std::vector<ImageData> parse_resource_toml(const std::string& toml_text);

// The TOML text of a resource file holding `images` (format_version 2, empty tilemaps, sounds
// and musics, one [[images]] table per image with compressed rows).
[[nodiscard]] std::string format_resource_toml(const std::vector<ImageData>& images);

}  // namespace pyxel
