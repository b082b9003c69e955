#pragma once
// Which renderer draws the window. Without a graphics device, the accelerated renderer's OpenGL
// could only be a CPU rasteriser, and SDL's plain software renderer does the same work for far
// less CPU and memory.

#include <filesystem>
#include <optional>
#include <string_view>

namespace pyxel {

// Whether the machine has a graphics device that OpenGL could draw on. On Linux: a DRM node
// under `dev`/dri, or NVIDIA's device nodes; on macOS always.
[[nodiscard]] bool has_gpu_device(const std::filesystem::path& dev = "/dev");

enum class RendererKind { accelerated, software };

// The renderer for the window. `asked` is SDL_RENDER_DRIVER: a name there decides ("software",
// in any case, as SDL compares it, the software renderer; any other the accelerated path, which
// SDL then creates by that name). Unset or empty, as SDL treats it, the graphics device decides.
[[nodiscard]] RendererKind choose_renderer(std::optional<std::string_view> asked,
                                           bool gpu_device);

}  // namespace pyxel
