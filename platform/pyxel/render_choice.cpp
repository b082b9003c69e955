#include "platform/pyxel/render_choice.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <string>

namespace pyxel {

namespace {

// Mesa's llvmpipe, softpipe and swrast, and drivers that call themselves a software renderer.
constexpr std::array<std::string_view, 4> SOFTWARE_NAMES = {"llvmpipe", "softpipe", "swrast",
                                                            "software"};

}  // namespace

bool is_software_rasteriser(std::string_view gl_renderer) {
    std::string lower(gl_renderer);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return std::any_of(SOFTWARE_NAMES.begin(), SOFTWARE_NAMES.end(), [&](std::string_view name) {
        return lower.find(name) != std::string::npos;
    });
}

}  // namespace pyxel
