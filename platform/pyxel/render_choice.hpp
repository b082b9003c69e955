#pragma once
// Which renderer draws the window. Where the accelerated renderer's OpenGL is itself a CPU
// rasteriser, SDL's plain software renderer does the same work for far less CPU and memory.

#include <filesystem>
#include <string_view>

namespace pyxel {

// Whether the machine has a graphics device that OpenGL could draw on: a DRM node under
// `dev`/dri, or NVIDIA's device nodes. Without one, OpenGL can only be a CPU rasteriser, so
// there is nothing to ask it.
[[nodiscard]] bool has_gpu_device(const std::filesystem::path& dev = "/dev");

// Whether an OpenGL renderer name (glGetString(GL_RENDERER)) is one of the CPU rasterisers.
[[nodiscard]] bool is_software_rasteriser(std::string_view gl_renderer);

}  // namespace pyxel
