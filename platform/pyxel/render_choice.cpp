#include "platform/pyxel/render_choice.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <initializer_list>
#include <string>
#include <system_error>

namespace pyxel {

namespace {

// Mesa's llvmpipe, softpipe and swrast, and drivers that call themselves a software renderer.
constexpr std::array<std::string_view, 4> SOFTWARE_NAMES = {"llvmpipe", "softpipe", "swrast",
                                                            "software"};

bool any_entry_starts_with(const std::filesystem::path& folder,
                           std::initializer_list<std::string_view> prefixes) {
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        const std::string name = entry.path().filename().string();
        for (std::string_view prefix : prefixes) {
            if (name.starts_with(prefix)) return true;
        }
    }
    return false;
}

}  // namespace

bool has_gpu_device(const std::filesystem::path& dev) {
    return any_entry_starts_with(dev / "dri", {"renderD", "card"}) ||
           any_entry_starts_with(dev, {"nvidia"});
}

bool is_software_rasteriser(std::string_view gl_renderer) {
    std::string lower(gl_renderer);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return std::any_of(SOFTWARE_NAMES.begin(), SOFTWARE_NAMES.end(), [&](std::string_view name) {
        return lower.find(name) != std::string::npos;
    });
}

}  // namespace pyxel
