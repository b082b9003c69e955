#pragma once
// The seam between the engine and what shows its screen and delivers its input. A backend is
// made by one factory; the engine never asks which kind it has.
//
// Every backend provides:
//   poll_events        - apply the input that arrived since the last call, report a close request
//   present            - show the screen (or not, without a window)
//   set_cursor_visible - the system pointer over the window (never drawn into the screen)
//   wait_for_frame     - block until the next frame is due (no wait when the caller steps frames)
//   wants_frame        - whether run() starts another frame
//   quit               - end the application

#include <memory>
#include <string>

#include "platform/pyxel/canvas.hpp"
#include "platform/pyxel/input_state.hpp"

namespace pyxel::detail {

struct BackendConfig {
    int width = 0;
    int height = 0;
    std::string title;
    int fps = 30;
};

class Backend {
public:
    virtual ~Backend() = default;
    Backend() = default;
    Backend(const Backend&) = delete;
    Backend& operator=(const Backend&) = delete;

    // Events are stamped with `frame`. Returns false when the user asked to close the window.
    [[nodiscard]] virtual bool poll_events(InputState& input, long frame) = 0;
    virtual void present(const Canvas& screen) = 0;
    virtual void set_cursor_visible(bool visible) = 0;
    virtual void wait_for_frame() = 0;
    // `frames_run`: frames completed by the current run() call.
    [[nodiscard]] virtual bool wants_frame(long frames_run) const = 0;
    [[noreturn]] virtual void quit() = 0;
};

// The headless backend when headless::enabled(), otherwise the windowed one.
[[nodiscard]] std::unique_ptr<Backend> make_backend(const BackendConfig& config);
[[nodiscard]] std::unique_ptr<Backend> make_headless_backend(const BackendConfig& config);
// Throws std::runtime_error when no window can be opened, NoDisplay (pyxel.hpp) when it would
// open on no display.
[[nodiscard]] std::unique_ptr<Backend> make_sdl_backend(const BackendConfig& config);

// Flushes standard output and ends the process with status 0, running nothing else.
[[noreturn]] void exit_now();

}  // namespace pyxel::detail
