// The headless backend: no window; the caller steps frames and injects input. Also the control
// functions of headless.hpp.

#include <cstdlib>
#include <string_view>
#include <vector>

#include "platform/pyxel/engine_state.hpp"
#include "platform/pyxel/headless.hpp"
#include "platform/pyxel/palette.hpp"
#include "platform/pyxel/png_writer.hpp"

namespace pyxel {

namespace {

// a holds the key or the mouse x; b holds the mouse y, and is 0 for key events.
struct QueuedEvent {
    enum class Kind { Down, Up, Move } kind;
    int a;
    int b;
};

// Settings that outlive init(): a test chooses them before or after opening the engine.
bool g_enabled = false;
// A negative value sets no limit, so wants_frame keeps run() going until quit.
long g_frame_budget = -1;
std::function<void()> g_quit_handler;

// Filled by the control functions and drained by the next poll_events. The constructor clears it,
// so input queued before init() is dropped.
std::vector<QueuedEvent> g_queue;

class HeadlessBackend final : public detail::Backend {
public:
    HeadlessBackend() { g_queue.clear(); }

    // Applies the events in queue order, all stamped with the same frame, so a tap becomes a press
    // and a release within one frame. It always returns true, because the headless backend never
    // reports a close request.
    bool poll_events(InputState& input, long frame) override {
        for (const QueuedEvent& event : g_queue) {
            switch (event.kind) {
                case QueuedEvent::Kind::Down:
                    input.key_down(event.a, frame);
                    break;
                case QueuedEvent::Kind::Up:
                    input.key_up(event.a, frame);
                    break;
                case QueuedEvent::Kind::Move:
                    input.set_mouse(event.a, event.b);
                    break;
            }
        }
        g_queue.clear();
        return true;
    }

    void present(const Canvas& /*screen*/) override {}
    void set_cursor_visible(bool /*visible*/) override {}
    void wait_for_frame() override {}

    // For example, a budget of 3 lets run() perform frames_run 0, 1 and 2.
    bool wants_frame(long frames_run) const override {
        return g_frame_budget < 0 || frames_run < g_frame_budget;
    }

    // The handler may throw to leave the frame loop; if it returns, the process ends anyway.
    void quit() override {
        if (g_quit_handler) {
            // A copy, in case the handler replaces itself.
            const std::function<void()> handler = g_quit_handler;
            handler();
        }
        detail::exit_now();
    }
};

}  // namespace

namespace detail {

std::unique_ptr<Backend> make_headless_backend(const BackendConfig& /*config*/) {
    return std::make_unique<HeadlessBackend>();
}

// The backend is chosen each time an Engine is built, so enable() and disable() take effect at the
// next init().
std::unique_ptr<Backend> make_backend(const BackendConfig& config) {
    return headless::enabled() ? make_headless_backend(config) : make_sdl_backend(config);
}

}  // namespace detail

namespace headless {

void enable() { g_enabled = true; }
void disable() { g_enabled = false; }

// The environment variable is read on every call, and either source alone selects the headless
// backend.
bool enabled() {
    const char* chosen = std::getenv("PYXEL_BACKEND");
    return g_enabled || (chosen != nullptr && std::string_view(chosen) == "headless");
}

void begin_frame() { detail::begin_frame(); }

void key_down(int key) { g_queue.push_back({QueuedEvent::Kind::Down, key, 0}); }
void key_up(int key) { g_queue.push_back({QueuedEvent::Kind::Up, key, 0}); }
void key_repeat(int /*key*/) {
    // The windowed backend drops the system's auto-repeat events; so does this one.
}
void tap(int key) {
    key_down(key);
    key_up(key);
}
void move_mouse(int x, int y) { g_queue.push_back({QueuedEvent::Kind::Move, x, y}); }

void set_frame_budget(long frames) { g_frame_budget = frames; }
void set_quit_handler(std::function<void()> handler) { g_quit_handler = std::move(handler); }

const std::uint8_t* screen() { return detail::engine().screen.data(); }

// Palette indices are converted to RGB colours before the image is written.
void save_png(const std::string& path) {
    const Canvas& canvas = detail::engine().screen;
    std::vector<std::uint32_t> rgb(static_cast<std::size_t>(canvas.width()) *
                                   static_cast<std::size_t>(canvas.height()));
    indices_to_rgb(canvas.data(), rgb.size(), rgb.data());
    write_png(path, canvas.width(), canvas.height(), rgb.data());
}

}  // namespace headless

}  // namespace pyxel
