// The free functions of pyxel.hpp: they forward to the engine's screen, banks, input and
// backend.

#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>

#include "platform/pyxel/blt_geometry.hpp"
#include "platform/pyxel/engine_state.hpp"
#include "platform/pyxel/pyxel.hpp"
#include "platform/pyxel/resource.hpp"

// Hands freed heap memory back to the system. glibc's allocator keeps it until asked; other
// systems' allocators are left to their own ways.
#if defined(__GLIBC__)
#include <malloc.h>
static void give_memory_back() { malloc_trim(0); }
#else
static void give_memory_back() {}
#endif

namespace pyxel {

namespace detail {

namespace {

// Never destroyed at exit: the system takes the window back with the process, and a teardown
// run by the exit handlers could wait forever on a display connection that is already gone.
std::unique_ptr<Engine>& g_engine = *new std::unique_ptr<Engine>;

// Larger screens are refused rather than allocated.
constexpr int MAX_SCREEN_SIDE = 8192;

Canvas& bank(int img) {
    if (img < 0 || img >= NUM_IMAGES) {
        throw std::out_of_range("image bank " + std::to_string(img) + " does not exist (0-" +
                                std::to_string(NUM_IMAGES - 1) + ")");
    }
    return engine().banks[static_cast<std::size_t>(img)];
}

}  // namespace

Engine::Engine(const BackendConfig& config, int quit_key_code)
    : screen(config.width, config.height),
      banks{Canvas(IMAGE_SIZE, IMAGE_SIZE), Canvas(IMAGE_SIZE, IMAGE_SIZE),
            Canvas(IMAGE_SIZE, IMAGE_SIZE)},
      quit_key(quit_key_code),
      backend(make_backend(config)) {
    // The window shows the screen (all colour 0 until something draws) as soon as it opens,
    // rather than whatever the display leaves in it until the first frame has run.
    backend->present(screen);
}

Engine& engine() {
    if (!g_engine) {
        throw std::logic_error("pyxel: init() has not been called");
    }
    return *g_engine;
}

bool engine_exists() { return g_engine != nullptr; }

void begin_frame() {
    Engine& e = engine();
    if (e.first_frame_begun) {
        ++e.frame;
    }
    e.first_frame_begun = true;
    if (!e.backend->poll_events(e.input, e.frame)) {
        quit();
    }
    if (e.input.pressed(e.quit_key, e.frame)) {
        e.input.clear_key(e.quit_key);
        quit();
    }
}

void exit_now() {
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(0);
}

}  // namespace detail

using detail::engine;

void init(int width, int height, const std::string& title, int fps, int quit_key) {
    if (width <= 0 || height <= 0 || width > detail::MAX_SCREEN_SIDE ||
        height > detail::MAX_SCREEN_SIDE) {
        throw std::invalid_argument("screen size " + std::to_string(width) + " x " +
                                    std::to_string(height) + " is not supported");
    }
    if (fps <= 0 || fps > 1000) {
        throw std::invalid_argument("frame rate " + std::to_string(fps) + " is not supported");
    }
    // The old window goes before the new one opens.
    detail::g_engine.reset();
    detail::g_engine = std::make_unique<detail::Engine>(
        detail::BackendConfig{width, height, title, fps}, quit_key);
}

void load(const std::string& path) {
    detail::Engine& e = engine();
    const std::vector<ImageData> images = read_resource_images(path);
    for (std::size_t i = 0; i < images.size() && i < e.banks.size(); ++i) {
        e.banks[i].replace_pixels(images[i].pixels, images[i].width, images[i].height);
    }
    // The file's text and its parse tree came to megabytes of small blocks, all free now: hand
    // them back, or the game would keep them resident for the whole run.
    give_memory_back();
}

void run(const std::function<void()>& update, const std::function<void()>& draw) {
    detail::Engine& e = engine();
    for (long frames_run = 0; e.backend->wants_frame(frames_run); ++frames_run) {
        e.backend->wait_for_frame();
        detail::begin_frame();
        update();
        draw();
        e.backend->present(e.screen);
    }
}

void quit() {
    if (detail::engine_exists()) {
        engine().backend->quit();
    }
    detail::exit_now();
}

void mouse(bool visible) { engine().backend->set_cursor_visible(visible); }

int width() { return engine().screen.width(); }
int height() { return engine().screen.height(); }
int frame_count() { return static_cast<int>(engine().frame); }

bool btn(int key) { return engine().input.held(key, engine().frame); }
bool btnp(int key) { return engine().input.pressed(key, engine().frame); }
int mouse_x() { return engine().input.mouse_x(); }
int mouse_y() { return engine().input.mouse_y(); }

void cls(int col) { engine().screen.clear(col); }

void pset(double x, double y, int col) {
    engine().screen.set_pixel(round_coord(x), round_coord(y), col);
}

int pget(double x, double y) { return engine().screen.get_pixel(round_coord(x), round_coord(y)); }

void line(double x1, double y1, double x2, double y2, int col) {
    engine().screen.draw_line(round_coord(x1), round_coord(y1), round_coord(x2), round_coord(y2),
                              col);
}

void rect(double x, double y, double w, double h, int col) {
    engine().screen.fill_rect(round_coord(x), round_coord(y), round_coord(w), round_coord(h), col);
}

void rectb(double x, double y, double w, double h, int col) {
    engine().screen.draw_rect_border(round_coord(x), round_coord(y), round_coord(w),
                                     round_coord(h), col);
}

void text(double x, double y, const std::string& s, int col) {
    engine().screen.draw_text(round_coord(x), round_coord(y), s, col);
}

void blt(double x, double y, int img, double u, double v, double w, double h,
         std::optional<int> colkey, double rotate, double scale) {
    const Canvas& source = detail::bank(img);
    Canvas& screen = engine().screen;
    const int ix = round_coord(x);
    const int iy = round_coord(y);
    const int iu = round_coord(u);
    const int iv = round_coord(v);
    const int iw = round_coord(w);
    const int ih = round_coord(h);
    screen.blit(ix, iy, source, iu, iv, iw, ih, colkey, rotate, scale);
}

void pal(int col1, int col2) { engine().screen.map_color(col1, col2); }
void pal() { engine().screen.reset_color_map(); }
void dither(double alpha) { engine().screen.set_dither(alpha); }

int image_pget(int img, int x, int y) { return detail::bank(img).get_pixel(x, y); }
void image_pset(int img, int x, int y, int col) { detail::bank(img).set_pixel(x, y, col); }

}  // namespace pyxel
