// The windowed backend (SDL2).

#include <stdexcept>

#include "platform/pyxel/backend.hpp"

namespace pyxel::detail {

std::unique_ptr<Backend> make_sdl_backend(const BackendConfig& /*config*/) {
    throw std::runtime_error("the windowed backend is not available yet");
}

}  // namespace pyxel::detail
