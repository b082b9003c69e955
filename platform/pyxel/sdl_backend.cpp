// The windowed backend (SDL2): a resizable window that shows the screen scaled to fit and
// letterboxed, keyboard and mouse input mapped back to screen pixels, and frame pacing.
// The window is drawn only when the screen changed or the window lost its picture. Every SDL
// type stays inside this file.

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>

#include "platform/pyxel/backend.hpp"
#include "platform/pyxel/frame_pacer.hpp"
#include "platform/pyxel/letterbox.hpp"
#include "platform/pyxel/palette.hpp"
#include "platform/pyxel/pyxel.hpp"
#include "platform/pyxel/render_choice.hpp"
#include "platform/pyxel/shown_screen.hpp"

namespace pyxel::detail {

namespace {

std::runtime_error sdl_error(const std::string& what) {
    return std::runtime_error(what + ": " + SDL_GetError());
}

// The window's first size: a whole-number scale that leaves a quarter of the display free (at
// least 1), shrunk to fit the usable display area when the screen is larger than that.
double initial_scale(int w, int h) {
    SDL_DisplayMode mode;
    double scale = 1.0;
    if (SDL_GetCurrentDisplayMode(0, &mode) == 0 && mode.w > 0 && mode.h > 0) {
        scale = std::max(1.0, std::floor(std::min(static_cast<double>(mode.w) / w,
                                                  static_cast<double>(mode.h) / h) * 0.75));
    }
    SDL_Rect usable;
    if (SDL_GetDisplayUsableBounds(0, &usable) == 0 && usable.w > 0 && usable.h > 0) {
        scale = std::min(scale, std::min(static_cast<double>(usable.w) / w,
                                         static_cast<double>(usable.h) / h));
    }
    return scale;
}

// With no display to reach, SDL falls back to a video driver that shows nothing. That is what
// the tests ask for through SDL_VIDEODRIVER; chosen on its own, it would let the game run
// unseen. Returns the reason to refuse the window, or "" when it can be shown.
std::string why_nothing_would_show() {
    const char* current = SDL_GetCurrentVideoDriver();
    const std::string_view driver = current != nullptr ? current : "";
    const char* asked = SDL_GetHint(SDL_HINT_VIDEODRIVER);
    if ((asked != nullptr && *asked != '\0') || (driver != "offscreen" && driver != "dummy")) {
        return "";
    }
    const auto shown = [](const char* name) {
        const char* value = std::getenv(name);
        if (value == nullptr) return std::string(name) + " is unset";
        return std::string(name) + (*value == '\0' ? " is empty" : " is \"" + std::string(value) + "\"");
    };
    return "No display: SDL found none to open the window on and chose its \"" + std::string(driver) +
           "\" video driver, which shows nothing (" + shown("DISPLAY") + ", " + shown("WAYLAND_DISPLAY") +
           "); set DISPLAY or WAYLAND_DISPLAY, or ask for a driver through SDL_VIDEODRIVER";
}

// SDL's video system, started for as long as this lives. Nothing else in the program starts
// SDL, so it ends with SDL_Quit too, which frees what SDL keeps beside its subsystems.
class VideoSystem {
public:
    VideoSystem() {
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
            throw sdl_error("cannot start the video system");
        }
    }
    ~VideoSystem() {
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        SDL_Quit();
    }
    VideoSystem(const VideoSystem&) = delete;
    VideoSystem& operator=(const VideoSystem&) = delete;
};

struct DestroyWindow {
    void operator()(SDL_Window* window) const { SDL_DestroyWindow(window); }
};
struct DestroyRenderer {
    void operator()(SDL_Renderer* renderer) const { SDL_DestroyRenderer(renderer); }
};
struct DestroyTexture {
    void operator()(SDL_Texture* texture) const { SDL_DestroyTexture(texture); }
};

// Everything the window holds of SDL's, in the order it is made, so that it goes in the reverse
// order: the video system last, a texture before the renderer that made it.
struct Handles {
    VideoSystem video;
    std::unique_ptr<SDL_Window, DestroyWindow> window;
    std::unique_ptr<SDL_Renderer, DestroyRenderer> renderer;
    std::unique_ptr<SDL_Texture, DestroyTexture> texture;
};

class SdlBackend final : public Backend {
public:
    explicit SdlBackend(const BackendConfig& config)
        : width_(config.width), height_(config.height), pacer_(config.fps),
          shown_(config.width, config.height) {
        SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "0");
        // A throw from here on ends what was made so far with the member.
        sdl_.emplace();
        if (const std::string reason = why_nothing_would_show(); !reason.empty()) {
            throw NoDisplay(reason);
        }
        const double scale = initial_scale(width_, height_);
        // Chosen before the window is made: the accelerated renderer needs a window made for
        // OpenGL, and SDL would replace a window made otherwise by a new one (unmapped, and
        // mapped again wherever the window manager puts it).
        const char* asked = SDL_GetHint(SDL_HINT_RENDER_DRIVER);
        const bool accelerated =
            choose_renderer(asked != nullptr ? std::optional<std::string_view>(asked) : std::nullopt,
                            has_gpu_device()) == RendererKind::accelerated;
        if (!accelerated) {
            // Otherwise SDL would show the software renderer's surface through OpenGL after all.
            SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
        }
        sdl_->window.reset(SDL_CreateWindow(
            config.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
            std::max(1, static_cast<int>(std::lround(width_ * scale))),
            std::max(1, static_cast<int>(std::lround(height_ * scale))),
            SDL_WINDOW_RESIZABLE | (accelerated ? Uint32{SDL_WINDOW_OPENGL} : Uint32{0})));
        if (sdl_->window == nullptr) {
            throw sdl_error("cannot open a window");
        }
        start_drawing(accelerated);
        set_cursor_visible(false);
    }

    bool poll_events(InputState& input, long frame) override {
        bool keep_open = true;
        SDL_Event event;
        while (SDL_PollEvent(&event) != 0) {
            switch (event.type) {
                case SDL_QUIT:
                    keep_open = false;
                    break;
                case SDL_WINDOWEVENT:
                    switch (event.window.event) {
                        case SDL_WINDOWEVENT_CLOSE:
                            keep_open = false;
                            break;
                        case SDL_WINDOWEVENT_EXPOSED:
                        case SDL_WINDOWEVENT_SIZE_CHANGED:
                        case SDL_WINDOWEVENT_DISPLAY_CHANGED:
                            shown_.window_lost();
                            break;
                        default:
                            break;
                    }
                    break;
                // Keys the system cannot name share code 0; they are no key at all.
                case SDL_KEYDOWN:
                    if (event.key.repeat == 0 && event.key.keysym.sym != SDLK_UNKNOWN) {
                        input.key_down(event.key.keysym.sym, frame);
                    }
                    break;
                case SDL_KEYUP:
                    if (event.key.keysym.sym != SDLK_UNKNOWN) {
                        input.key_up(event.key.keysym.sym, frame);
                    }
                    break;
                case SDL_MOUSEMOTION:
                    move_mouse(input, event.motion.x, event.motion.y);
                    break;
                case SDL_MOUSEBUTTONDOWN:
                case SDL_MOUSEBUTTONUP:
                    move_mouse(input, event.button.x, event.button.y);
                    if (event.button.button == SDL_BUTTON_LEFT) {
                        if (event.type == SDL_MOUSEBUTTONDOWN) {
                            input.key_down(MOUSE_BUTTON_LEFT, frame);
                        } else {
                            input.key_up(MOUSE_BUTTON_LEFT, frame);
                        }
                    }
                    break;
                default:
                    break;
            }
        }
        return keep_open;
    }

    void present(const Canvas& screen) override {
        const ShownScreen::Update update = shown_.update_for(screen.data());
        if (!update.present) {
            return;
        }
        const RowRange rows = update.upload;
        if (!rows.empty()) {
            const SDL_Rect area{0, rows.first, width_, rows.last - rows.first};
            void* pixels = nullptr;
            int pitch = 0;
            if (SDL_LockTexture(texture(), &area, &pixels, &pitch) != 0) {
                throw sdl_error("cannot update the window");
            }
            rows_to_rgb(screen.data(), width_, rows.first, rows.last,
                        static_cast<std::uint8_t*>(pixels), pitch);
            SDL_UnlockTexture(texture());
        }

        // After a present the window's back buffer is undefined: it is drawn whole every time,
        // from the texture, which keeps the rows that did not change.
        int out_w = 0;
        int out_h = 0;
        SDL_GetRendererOutputSize(renderer(), &out_w, &out_h);
        const Rect t = target_rect(width_, height_, fit(width_, height_, out_w, out_h));
        const SDL_Rect target{t.x, t.y, t.w, t.h};
        // The border only shows when the screen does not fill the window.
        if (target.x > 0 || target.y > 0 || target.w < out_w || target.h < out_h) {
            SDL_SetRenderDrawColor(renderer(), (BORDER_COLOR >> 16) & 0xFF,
                                   (BORDER_COLOR >> 8) & 0xFF, BORDER_COLOR & 0xFF, 0xFF);
            SDL_RenderClear(renderer());
        }
        SDL_RenderCopy(renderer(), texture(), nullptr, &target);
        SDL_RenderPresent(renderer());
    }

    void set_cursor_visible(bool visible) override {
        SDL_ShowCursor(visible ? SDL_ENABLE : SDL_DISABLE);
    }

    void wait_for_frame() override {
        const double now = std::chrono::duration<double, std::milli>(
                               std::chrono::steady_clock::now().time_since_epoch())
                               .count();
        const double wait = pacer_.wait_before_frame(now);
        if (wait > 0.0) {
            std::this_thread::sleep_for(std::chrono::duration<double, std::milli>(wait));
        }
    }

    bool wants_frame(long /*frames_run*/) const override { return true; }

    // exit_now() runs no destructor, so the handles go here, in the destructor's order: the
    // window closes and SDL undoes what it set up for the session (it holds off the screen
    // saver while the video system runs) as at any other end.
    void quit() override {
        sdl_.reset();
        exit_now();
    }

private:
    // The renderer of the kind asked for (the software one when the accelerated one cannot be
    // made) and the screen texture.
    void start_drawing(bool accelerated) {
        if (accelerated) {
            sdl_->renderer.reset(SDL_CreateRenderer(window(), -1, SDL_RENDERER_ACCELERATED));
        }
        if (sdl_->renderer == nullptr) {
            sdl_->renderer.reset(SDL_CreateRenderer(window(), -1, SDL_RENDERER_SOFTWARE));
        }
        if (sdl_->renderer == nullptr) {
            throw sdl_error("cannot draw into the window");
        }
        sdl_->texture.reset(SDL_CreateTexture(renderer(), SDL_PIXELFORMAT_RGB888,
                                              SDL_TEXTUREACCESS_STREAMING, width_, height_));
        if (sdl_->texture == nullptr) {
            throw sdl_error("cannot create the screen texture");
        }
    }

    SDL_Window* window() const { return sdl_->window.get(); }
    SDL_Renderer* renderer() const { return sdl_->renderer.get(); }
    SDL_Texture* texture() const { return sdl_->texture.get(); }

    // Window coordinates -> screen pixels (not clamped: the pointer may be over the border).
    void move_mouse(InputState& input, int window_x, int window_y) const {
        int win_w = 0;
        int win_h = 0;
        SDL_GetWindowSize(window(), &win_w, &win_h);
        const Rect t = target_rect(width_, height_, fit(width_, height_, win_w, win_h));
        const ScreenPoint p = to_screen(window_x, window_y, t, width_, height_);
        input.set_mouse(p.x, p.y);
    }

    int width_;
    int height_;
    FramePacer pacer_;
    ShownScreen shown_;
    // Empty only once quit() has begun.
    std::optional<Handles> sdl_;
};

}  // namespace

std::unique_ptr<Backend> make_sdl_backend(const BackendConfig& config) {
    return std::make_unique<SdlBackend>(config);
}

}  // namespace pyxel::detail
