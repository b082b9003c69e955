#pragma once
// Control of the headless backend: no window; the caller steps frames, injects input and reads
// the screen back. Tests and tools use it in-process.

#include <cstdint>
#include <functional>
#include <string>

namespace pyxel::headless {

// Selects the headless backend for the next init(). The environment variable
// PYXEL_BACKEND=headless does the same for a whole process.
void enable();
// Back to the windowed backend for the next init() (unless PYXEL_BACKEND=headless).
void disable();
bool enabled();

// Runs what run() does before update(): applies the input queued since the last frame and
// advances frame_count, so that btnp() answers for the new frame.
void begin_frame();
// Queue input for the next begin_frame().
void key_down(int key);
void key_up(int key);
void key_repeat(int key);  // an OS auto-repeat event: ignored, as on the real backend
void tap(int key);         // down and up inside one frame
void move_mouse(int x, int y);

// Frames that run() performs before it returns in headless mode (default: run until quit).
void set_frame_budget(long frames);
// What quit() does in headless mode; the default flushes standard output and ends the process.
// A test may install one that throws, to leave the frame loop; a handler that returns is
// followed by the default. The handler and the budget outlive init().
void set_quit_handler(std::function<void()> handler);

// The screen: width() x height() palette indices, row by row.
const std::uint8_t* screen();
// Writes the screen (palette colours) as a PNG file. Throws std::runtime_error on failure.
void save_png(const std::string& path);

}  // namespace pyxel::headless
