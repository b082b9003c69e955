#pragma once
// Writing resource files, for the art tools: the game itself only reads them.

#include <string>
#include <vector>

#include "platform/pyxel/resource.hpp"

namespace pyxel {

// Writes a resource file that the engine's own editor loads: format_version 2, empty tilemaps,
// sounds and musics, one [[images]] table per image with compressed rows, deflated. The output
// is byte-for-byte reproducible for the same images (fixed zip timestamps).
void write_resource_images(const std::string& path, const std::vector<ImageData>& images);

}  // namespace pyxel
