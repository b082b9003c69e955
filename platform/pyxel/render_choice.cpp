/*
 * Picks the renderer from SDL_RENDER_DRIVER first, and only when that is unset or empty from
 * whether a graphics device was found. On Linux the device check lists /dev/dri and /dev for
 * node-name prefixes; on macOS it is assumed present.
 */
#include "platform/pyxel/render_choice.hpp"

#include <algorithm>
#include <cctype>
#include <initializer_list>
#include <string>
#include <system_error>

namespace pyxel {

namespace {

bool equal_ignoring_case(std::string_view a, std::string_view b) {
    // Each char goes through unsigned char before tolower, so bytes above 0x7F are not negative
    // arguments. Strings of different lengths compare unequal.
    return std::ranges::equal(a, b, [](unsigned char x, unsigned char y) {
        return std::tolower(x) == std::tolower(y);
    });
}

}  // namespace

// Each system's own way to tell.
#if defined(__linux__)
static bool any_entry_starts_with(const std::filesystem::path& folder,
                                  std::initializer_list<std::string_view> prefixes) {
    // With the error_code form, a missing or unreadable folder gives an empty listing, so the
    // result is false rather than an exception.
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        const std::string name = entry.path().filename().string();
        for (std::string_view prefix : prefixes) {
            if (name.starts_with(prefix)) return true;
        }
    }
    return false;
}

bool has_gpu_device(const std::filesystem::path& dev) {
    return any_entry_starts_with(dev / "dri", {"renderD", "card"}) ||
           any_entry_starts_with(dev, {"nvidia"});
}
#elif defined(__APPLE__)
// Every Mac has a graphics device, which SDL's accelerated renderer draws on.
bool has_gpu_device(const std::filesystem::path&) { return true; }
#else
#error "has_gpu_device() needs this system's way to find a graphics device"
#endif

RendererKind choose_renderer(std::optional<std::string_view> asked, bool gpu_device) {
    // An empty name falls through to the device test. "SOFTWARE" gives software, and "opengl"
    // gives accelerated.
    if (asked && !asked->empty()) {
        return equal_ignoring_case(*asked, "software") ? RendererKind::software
                                                       : RendererKind::accelerated;
    }
    return gpu_device ? RendererKind::accelerated : RendererKind::software;
}

}  // namespace pyxel
