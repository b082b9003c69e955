#pragma once
// The retro engine interface the program draws on: one window, a retained 8-bit screen of
// palette indices, three 256 x 256 image banks, a 30 fps frame loop and press-edge input.
// Coordinates may be fractional and are rounded half away from zero. Colours outside the
// palette are ignored; every write clips to the screen and every blt read to its bank.

#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>

namespace pyxel {

// ---- key and button codes ----
inline constexpr int KEY_SPACE = 0x20;
inline constexpr int KEY_BACKSPACE = 0x08;
inline constexpr int KEY_RETURN = 0x0D;
inline constexpr int KEY_ESCAPE = 0x1B;
inline constexpr int KEY_0 = 0x30;  // KEY_0 .. KEY_9 are consecutive, equal to '0' .. '9'
inline constexpr int KEY_1 = KEY_0 + 1;
inline constexpr int KEY_9 = KEY_0 + 9;
inline constexpr int KEY_A = 0x61;  // KEY_A .. KEY_Z are consecutive, equal to 'a' .. 'z'
inline constexpr int KEY_Z = KEY_A + 25;
inline constexpr int KEY_RIGHT = 0x4000004F;
inline constexpr int KEY_LEFT = 0x40000050;
inline constexpr int MOUSE_BUTTON_LEFT = 0x50000104;

inline constexpr int NUM_COLORS = 16;
inline constexpr int NUM_IMAGES = 3;
inline constexpr int IMAGE_SIZE = 256;

// ---- system ----
// What init() throws when the window would open on no display at all, so that nobody would
// see it. The message starts with "No display: " and says what was found.
class NoDisplay : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Opens the window (or the headless screen) and resets all engine state: screen to colour 0,
// palette map to identity, dither to 1, banks to 0, input cleared, frame_count 0.
// May be called again (tests do); the previous window is closed first. Throws NoDisplay
// when there is no display to show the window on.
void init(int width, int height, const std::string& title = "Pyxel", int fps = 30,
          int quit_key = KEY_ESCAPE);
// Loads the image banks of a resource file (zip holding pyxel_resource.toml), relative to the
// working directory. Throws std::runtime_error with a clear message on any fault.
void load(const std::string& path);
// Runs the frame loop: poll input, quit key, update(), draw(), present; paced at fps.
// Returns only in headless mode (when the frame budget runs out).
void run(const std::function<void()>& update, const std::function<void()>& draw);
// Ends the application at once with status 0 (standard output flushed).
// In headless mode the installed quit handler runs instead (see headless.hpp).
[[noreturn]] void quit();
void mouse(bool visible);

int width();
int height();
int frame_count();  // the current frame: 0 in the first frame after init

// ---- input ----
bool btn(int key);   // held (a tap inside one frame counts as held for that frame)
bool btnp(int key);  // went down in this frame; OS key repeat ignored
int mouse_x();       // canvas pixels, not clamped
int mouse_y();

// ---- drawing on the screen ----
void cls(int col);
void pset(double x, double y, int col);
int pget(double x, double y);  // colour index at (x, y); 0 outside the screen
void line(double x1, double y1, double x2, double y2, int col);
void rect(double x, double y, double w, double h, int col);
void rectb(double x, double y, double w, double h, int col);
// Built-in 4 x 6 font, codes 32-126; '\n' starts a new line; other characters are skipped.
void text(double x, double y, const std::string& s, int col);
// Copies the |w| x |h| block at (u, v) of bank img; negative w or h mirrors. A source pixel
// equal to colkey (tested before pal) is skipped. rotate is in degrees, positive turns
// counter-clockwise on screen; rotate and scale act about the centre of the w x h block placed
// at (x, y), nearest sampling.
void blt(double x, double y, int img, double u, double v, double w, double h,
         std::optional<int> colkey = std::nullopt, double rotate = 0.0, double scale = 1.0);
void pal(int col1, int col2);  // draw-time colour replacement; pairs outside 0-255 ignored
void pal();                    // reset to identity
void dither(double alpha);     // 4 x 4 ordered dither; 1 writes every pixel

// ---- image banks ----
int image_pget(int img, int x, int y);
void image_pset(int img, int x, int y, int col);

}  // namespace pyxel
