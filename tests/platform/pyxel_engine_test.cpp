// The engine through its public interface, on the headless backend: frames, input edges, the
// quit key, state reset by init, the free drawing functions, the PNG dump and load.

#include <gtest/gtest.h>
#include <png.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/pyxel/blt_geometry.hpp"
#include "platform/pyxel/headless.hpp"
#include "platform/pyxel/pyxel.hpp"
#include "platform/pyxel/resource.hpp"
#include "tools/art_lib/resource_writer.hpp"

namespace pyxel {
namespace {

// Thrown by the quit handler so that a test can observe quitting without the process ending.
struct QuitCalled {};

class Engine : public ::testing::Test {
protected:
    // Each test starts from the headless backend with a frame budget of -1 and a 64 x 48 screen.
    // Quitting throws QuitCalled.
    void SetUp() override {
        headless::enable();
        headless::set_frame_budget(-1);
        headless::set_quit_handler([] { throw QuitCalled{}; });
        init(64, 48);
    }
    // The handler is cleared so the next test cannot see a stale lambda.
    void TearDown() override { headless::set_quit_handler(nullptr); }
};

TEST(RoundCoord, HalvesGoAwayFromZeroAndHugeValuesAreClamped) {
    struct Case {
        double in;
        int out;
    };
    // Halves round away from zero, so 2.5 gives 3 and -2.5 gives -3. Huge values clamp to plus or
    // minus 2^28, and NaN gives 0.
    for (const Case k : {Case{0.5, 1}, Case{-0.5, -1}, Case{1.49, 1}, Case{2.5, 3}, Case{-2.5, -3},
                         Case{1e300, 1 << 28}, Case{-1e300, -(1 << 28)}, Case{std::nan(""), 0}}) {
        SCOPED_TRACE(k.in);
        EXPECT_EQ(round_coord(k.in), k.out);
    }
}

TEST_F(Engine, FreeFunctionsDrawOnTheScreenWithRoundedCoordinates) {
    pset(1.5, 2.5, 7);
    EXPECT_EQ(pget(2, 3), 7);
    // The headless screen buffer is row-major, so (2, 3) sits at 3 * 64 + 2.
    EXPECT_EQ(headless::screen()[3 * 64 + 2], 7);
    pset(-0.5, 0, 7);  // rounds to -1: off the screen
    EXPECT_EQ(pget(0, 0), 0);
    // x = 9.5 rounds to 10, so the 2-wide rectangle covers columns 10 and 11 only.
    rect(9.5, 0, 2, 1, 4);
    EXPECT_EQ(pget(9, 0), 0);
    EXPECT_EQ(pget(10, 0), 4);
    EXPECT_EQ(pget(11, 0), 4);
    EXPECT_EQ(pget(12, 0), 0);
    EXPECT_EQ(pget(-1, 0), 0);
    EXPECT_EQ(pget(64, 0), 0);
}

TEST_F(Engine, BltReadsTheBanksAndRejectsMissingOnes) {
    image_pset(1, 3, 4, 12);
    EXPECT_EQ(image_pget(1, 3, 4), 12);
    // Reading outside the bank returns 0, while a missing bank number throws.
    EXPECT_EQ(image_pget(1, 300, 4), 0);
    blt(10, 10, 1, 3, 4, 1, 1);
    EXPECT_EQ(pget(10, 10), 12);
    EXPECT_THROW(blt(0, 0, 3, 0, 0, 8, 8), std::out_of_range);
    EXPECT_THROW(blt(0, 0, -1, 0, 0, 8, 8), std::out_of_range);
    EXPECT_THROW(image_pset(5, 0, 0, 1), std::out_of_range);
}

TEST_F(Engine, InitResetsAllState) {
    rect(0, 0, 64, 48, 5);
    pal(1, 2);
    dither(0.5);
    image_pset(0, 0, 0, 9);
    headless::key_down(KEY_A);
    headless::begin_frame();
    headless::begin_frame();
    ASSERT_TRUE(btn(KEY_A));
    // Two frames were begun, yet the count is 1, so the first frame counts as 0.
    ASSERT_EQ(frame_count(), 1);

    init(32, 16);
    EXPECT_EQ(width(), 32);
    EXPECT_EQ(height(), 16);
    EXPECT_EQ(frame_count(), 0);
    EXPECT_FALSE(btn(KEY_A));
    EXPECT_EQ(pget(0, 0), 0);
    EXPECT_EQ(image_pget(0, 0, 0), 0);
    // Colour 1 lands on every pixel, showing that the earlier pal(1, 2) and dither(0.5) were both
    // reset by init.
    rect(0, 0, 4, 4, 1);  // identity map, full coverage
    EXPECT_EQ(pget(1, 1), 1);
    EXPECT_EQ(pget(0, 1), 1);
}

TEST_F(Engine, PressEdgesFromInjectedEvents) {
    struct Step {
        const char* events;  // d = down, u = up, r = OS repeat, t = tap (down and up)
        bool btnp;
        bool btn;
    };
    // One row per frame.
    const std::vector<Step> frames = {
        {"", false, false},
        {"d", true, true},
        {"r", false, true},
        {"rr", false, true},
        {"u", false, false},
        {"t", true, true},   // a tap inside one frame counts, and is held for that frame
        {"", false, false},
        {"d", true, true},
        {"ud", true, true},  // let go and pressed again before the next frame: a new press
        {"u", false, false},
        {"dd", true, true},  // a second down without an up is no new press
        {"d", false, true},
        {"u", false, false},
    };
    for (std::size_t i = 0; i < frames.size(); ++i) {
        SCOPED_TRACE("frame " + std::to_string(i) + " '" + frames[i].events + "'");
        for (const char* e = frames[i].events; *e != '\0'; ++e) {
            switch (*e) {
                case 'd': headless::key_down(KEY_SPACE); break;
                case 'u': headless::key_up(KEY_SPACE); break;
                case 'r': headless::key_repeat(KEY_SPACE); break;
                case 't': headless::tap(KEY_SPACE); break;
            }
        }
        headless::begin_frame();
        // btnp is true only on a frame where a new press began. OS repeats and a second down
        // without an up start none. A release and press within one frame does start one.
        EXPECT_EQ(btnp(KEY_SPACE), frames[i].btnp);
        EXPECT_EQ(btn(KEY_SPACE), frames[i].btn);
        // An untouched key must never report a press.
        EXPECT_FALSE(btnp(KEY_RETURN));
    }
}

TEST_F(Engine, HoldingForFifteenFramesCountsOnceAndTheMouseIsTracked) {
    headless::key_down(MOUSE_BUTTON_LEFT);
    headless::move_mouse(-3, 900);
    int presses = 0;
    for (int i = 0; i < 15; ++i) {
        headless::key_repeat(MOUSE_BUTTON_LEFT);
        headless::begin_frame();
        // The button is held through 15 frames with repeats each frame, yet reports a press only
        // on the first.
        presses += btnp(MOUSE_BUTTON_LEFT) ? 1 : 0;
        EXPECT_TRUE(btn(MOUSE_BUTTON_LEFT));
    }
    EXPECT_EQ(presses, 1);
    EXPECT_EQ(mouse_x(), -3);  // not clamped to the screen
    EXPECT_EQ(mouse_y(), 900);
}

TEST_F(Engine, RunPacesUpdateThenDrawAndKeepsTheScreen) {
    headless::set_frame_budget(3);
    std::string calls;
    int frame = 0;
    run(
        [&] {
            calls += 'u';
            ++frame;
            if (frame == 1) pset(0, 0, 8);
        },
        [&] { calls += 'd'; });
    // A frame budget of 3 gives three update-then-draw pairs. frame_count counts from 0, so it
    // ends at 2.
    EXPECT_EQ(calls, "ududud");
    EXPECT_EQ(frame_count(), 2);
    EXPECT_EQ(pget(0, 0), 8);  // nothing cleared it between frames
}

TEST_F(Engine, QuitKeyQuitsBeforeUpdateSeesIt) {
    headless::set_frame_budget(10);
    int updates = 0;
    bool saw_escape = false;
    EXPECT_THROW(run(
                     [&] {
                         saw_escape = saw_escape || btnp(KEY_ESCAPE);
                         // The tap comes during the second update. The next frame start quits
                         // before a third update runs, so no update ever sees Escape pressed.
                         if (++updates == 2) headless::tap(KEY_ESCAPE);
                     },
                     [] {}),
                 QuitCalled);
    EXPECT_EQ(updates, 2);
    EXPECT_FALSE(saw_escape);
    EXPECT_THROW(quit(), QuitCalled);

    // Another quit key; Escape is then an ordinary key.
    init(8, 8, "t", 30, KEY_A + ('q' - 'a'));
    headless::tap(KEY_ESCAPE);
    headless::begin_frame();
    EXPECT_TRUE(btnp(KEY_ESCAPE));
    headless::tap(KEY_A + ('q' - 'a'));
    EXPECT_THROW(headless::begin_frame(), QuitCalled);
}

TEST_F(Engine, InitRefusesUnusableSizes) {
    EXPECT_THROW(init(0, 10), std::invalid_argument);
    EXPECT_THROW(init(10, -1), std::invalid_argument);
    // Sizes must be positive and within an upper bound. A fourth argument of 0 is refused as well.
    EXPECT_THROW(init(100000, 10), std::invalid_argument);
    EXPECT_THROW(init(10, 10, "t", 0), std::invalid_argument);
}

TEST_F(Engine, SavePngWritesThePaletteColours) {
    init(3, 2);
    pset(1, 0, 8);  // D4186C
    pset(2, 1, 7);  // EEEEEE
    const std::string path = testing::TempDir() + "pyxel_engine_test.png";
    headless::save_png(path);
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    ASSERT_NE(png_image_begin_read_from_file(&image, path.c_str()), 0) << image.message;
    EXPECT_EQ(image.width, 3U);
    EXPECT_EQ(image.height, 2U);
    EXPECT_EQ(image.format, static_cast<png_uint_32>(PNG_FORMAT_RGB)) << "8-bit RGB, no alpha";
    std::vector<unsigned char> pixels(PNG_IMAGE_SIZE(image));
    ASSERT_NE(png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr), 0) << image.message;
    std::remove(path.c_str());
    // Each row holds 3 pixels of 3 bytes, with no alpha. Unset pixels, colour 0, come out as 0, 0,
    // 0.
    const std::vector<unsigned char> expected = {0, 0, 0, 0xD4, 0x18, 0x6C, 0, 0, 0,
                                                 0, 0, 0, 0, 0, 0, 0xEE, 0xEE, 0xEE};
    EXPECT_EQ(pixels, expected);
    // A path that cannot be opened for writing throws instead of failing silently.
    EXPECT_THROW(headless::save_png("/nonexistent-dir/x.png"), std::runtime_error);
}

TEST_F(Engine, LoadFillsTheBanksFromAResourceFile) {
    std::vector<ImageData> images(3);
    for (int i = 0; i < 3; ++i) {
        // Every bank is IMAGE_SIZE square and stored row-major, so pixels[5 * IMAGE_SIZE + 7] is
        // the pixel at (7, 5).
        images[static_cast<std::size_t>(i)] = {IMAGE_SIZE, IMAGE_SIZE,
                                               std::vector<std::uint8_t>(IMAGE_SIZE * IMAGE_SIZE, 0)};
    }
    images[0].pixels[5 * IMAGE_SIZE + 7] = 3;
    images[2].pixels[IMAGE_SIZE * IMAGE_SIZE - 1] = 15;
    const std::string path = testing::TempDir() + "pyxel_engine_test.pyxres";
    write_resource_images(path, images);
    image_pset(1, 0, 0, 4);  // replaced by the file's bank 1
    load(path);
    std::remove(path.c_str());
    EXPECT_EQ(image_pget(0, 7, 5), 3);
    EXPECT_EQ(image_pget(1, 0, 0), 0);
    // The last stored pixel of bank 2 is read back at (255, 255).
    EXPECT_EQ(image_pget(2, 255, 255), 15);
    // A missing resource file throws runtime_error.
    EXPECT_THROW(load(testing::TempDir() + "no-such-file.pyxres"), std::runtime_error);
}

}  // namespace
}  // namespace pyxel
