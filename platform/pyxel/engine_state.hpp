#pragma once
// The engine behind the free functions of pyxel.hpp: one screen, the image banks, the input
// state and the backend. Internal to the engine layer.

#include <array>
#include <memory>

#include "platform/pyxel/backend.hpp"
#include "platform/pyxel/canvas.hpp"
#include "platform/pyxel/input_state.hpp"
#include "platform/pyxel/pyxel.hpp"

namespace pyxel::detail {

struct Engine {
    Engine(const BackendConfig& config, int quit_key_code);

    Canvas screen;
    std::array<Canvas, NUM_IMAGES> banks;
    InputState input;
    long frame = 0;
    bool first_frame_begun = false;
    int quit_key;
    std::unique_ptr<Backend> backend;
};

// Throws std::logic_error before init().
[[nodiscard]] Engine& engine();
[[nodiscard]] bool engine_exists();

// Everything a frame does before update(): advance the frame count, take the input, and act on
// a close request or the quit key.
void begin_frame();

}  // namespace pyxel::detail
