#pragma once
// Which renderer draws the window. Where the accelerated renderer's OpenGL is itself a CPU
// rasteriser, SDL's plain software renderer does the same work for far less CPU and memory.

#include <string_view>

namespace pyxel {

// Whether an OpenGL renderer name (glGetString(GL_RENDERER)) is one of the CPU rasterisers.
[[nodiscard]] bool is_software_rasteriser(std::string_view gl_renderer);

}  // namespace pyxel
