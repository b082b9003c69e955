// The engine through its public interface, on the headless backend: frames, input edges, the
// quit key, state reset by init, the free drawing functions, the PNG dump and load.

#include <gtest/gtest.h>
#include <zlib.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/pyxel/blt_geometry.hpp"
#include "platform/pyxel/headless.hpp"
#include "platform/pyxel/pyxel.hpp"
#include "platform/pyxel/resource.hpp"
#include "tools/art_lib/resource_writer.hpp"

namespace pyxel {
namespace {

struct QuitCalled {};

class Engine : public ::testing::Test {
protected:
    void SetUp() override {
        headless::enable();
        headless::set_frame_budget(-1);
        headless::set_quit_handler([] { throw QuitCalled{}; });
        init(64, 48);
    }
    void TearDown() override { headless::set_quit_handler(nullptr); }
};

TEST(RoundCoord, HalvesGoAwayFromZeroAndHugeValuesAreClamped) {
    struct Case {
        double in;
        int out;
    };
    for (const Case k : {Case{0.5, 1}, Case{-0.5, -1}, Case{1.49, 1}, Case{2.5, 3}, Case{-2.5, -3},
                         Case{1e300, 1 << 28}, Case{-1e300, -(1 << 28)}, Case{std::nan(""), 0}}) {
        SCOPED_TRACE(k.in);
        EXPECT_EQ(round_coord(k.in), k.out);
    }
}

TEST_F(Engine, FreeFunctionsDrawOnTheScreenWithRoundedCoordinates) {
    pset(1.5, 2.5, 7);
    EXPECT_EQ(pget(2, 3), 7);
    EXPECT_EQ(headless::screen()[3 * 64 + 2], 7);
    pset(-0.5, 0, 7);  // rounds to -1: off the screen
    EXPECT_EQ(pget(0, 0), 0);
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
    ASSERT_EQ(frame_count(), 1);

    init(32, 16);
    EXPECT_EQ(width(), 32);
    EXPECT_EQ(height(), 16);
    EXPECT_EQ(frame_count(), 0);
    EXPECT_FALSE(btn(KEY_A));
    EXPECT_EQ(pget(0, 0), 0);
    EXPECT_EQ(image_pget(0, 0, 0), 0);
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
        EXPECT_EQ(btnp(KEY_SPACE), frames[i].btnp);
        EXPECT_EQ(btn(KEY_SPACE), frames[i].btn);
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
    EXPECT_THROW(init(100000, 10), std::invalid_argument);
    EXPECT_THROW(init(10, 10, "t", 0), std::invalid_argument);
}

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::uint32_t be32(const std::string& s, std::size_t at) {
    return (static_cast<std::uint32_t>(static_cast<unsigned char>(s[at])) << 24) |
           (static_cast<std::uint32_t>(static_cast<unsigned char>(s[at + 1])) << 16) |
           (static_cast<std::uint32_t>(static_cast<unsigned char>(s[at + 2])) << 8) |
           static_cast<std::uint32_t>(static_cast<unsigned char>(s[at + 3]));
}

TEST_F(Engine, SavePngWritesThePaletteColours) {
    init(3, 2);
    pset(1, 0, 8);  // D4186C
    pset(2, 1, 7);  // EEEEEE
    const std::string path = testing::TempDir() + "pyxel_engine_test.png";
    headless::save_png(path);
    const std::string png = read_file(path);
    std::remove(path.c_str());
    ASSERT_GT(png.size(), 33U);
    EXPECT_EQ(png.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
    EXPECT_EQ(png.substr(12, 4), "IHDR");
    EXPECT_EQ(be32(png, 16), 3U);
    EXPECT_EQ(be32(png, 20), 2U);
    const std::size_t idat = png.find("IDAT");
    ASSERT_NE(idat, std::string::npos);
    const std::uint32_t length = be32(png, idat - 4);
    std::vector<unsigned char> raw(2 * (1 + 3 * 3));
    uLongf raw_size = raw.size();
    ASSERT_EQ(uncompress(raw.data(), &raw_size,
                         reinterpret_cast<const Bytef*>(png.data() + idat + 4), length),
              Z_OK);
    ASSERT_EQ(raw_size, raw.size());
    const std::vector<unsigned char> expected = {0, 0, 0, 0, 0xD4, 0x18, 0x6C, 0, 0, 0,
                                                 0, 0, 0, 0, 0, 0, 0, 0xEE, 0xEE, 0xEE};
    EXPECT_EQ(raw, expected);
    EXPECT_THROW(headless::save_png("/nonexistent-dir/x.png"), std::runtime_error);
}

TEST_F(Engine, LoadFillsTheBanksFromAResourceFile) {
    std::vector<ImageData> images(3);
    for (int i = 0; i < 3; ++i) {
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
    EXPECT_EQ(image_pget(2, 255, 255), 15);
    EXPECT_THROW(load(testing::TempDir() + "no-such-file.pyxres"), std::runtime_error);
}

}  // namespace
}  // namespace pyxel
