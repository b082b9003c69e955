// The windowed backend under SDL's dummy video driver (or a real display when
// SDL_VIDEODRIVER is set): it opens, paces frames and quits the process with status 0.
// Skipped where SDL cannot start.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>

#include "platform/pyxel/frame_pacer.hpp"
#include "platform/pyxel/headless.hpp"
#include "platform/pyxel/pyxel.hpp"

namespace pyxel {
namespace {

TEST(FramePacer, WaitsForTheNextFrameAndRestartsAfterAStall) {
    FramePacer pacer(30);
    struct Step {
        double now, wait;
    };
    // 33.33 ms frames starting at t = 0.
    const double period = 1000.0 / 30;
    const Step steps[] = {
        {0.0, 0.0},                      // the first frame starts at once
        {10.0, period - 10.0},           // frame 2 is due at 33.3
        {period + 40.0, 0.0},            // frame 3 was due at 66.7: late by less than a frame
        {80.0, 3 * period - 80.0},       // so frame 4 is still due at 100
        {500.0, 0.0},                    // a long blocking update: restart from now
        {510.0, period - 10.0},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.now);
        EXPECT_NEAR(pacer.wait_before_frame(s.now), s.wait, 1e-9);
    }
}

void use_sdl() {
    unsetenv("PYXEL_BACKEND");
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    headless::disable();
}

class SdlBackend : public ::testing::Test {
protected:
    void SetUp() override {
        use_sdl();
        try {
            init(720, 820, "Engine test");
        } catch (const std::runtime_error& e) {
            headless::enable();
            GTEST_SKIP() << "SDL cannot start here: " << e.what();
        }
    }
    void TearDown() override {
        // Leave a headless engine behind for the tests that follow.
        headless::enable();
        init(8, 8);
    }
};

TEST_F(SdlBackend, OpensAndDrawsIntoTheRetainedScreen) {
    EXPECT_EQ(width(), 720);
    EXPECT_EQ(height(), 820);
    rect(0, 0, 720, 820, 1);
    mouse(true);
    mouse(false);
    EXPECT_EQ(pget(719, 819), 1);
}

TEST_F(SdlBackend, RunsPacedFramesAndQuitEndsTheProcessWithStatusZero) {
    const std::string out_path = testing::TempDir() + "pyxel_sdl_test.out";
    std::remove(out_path.c_str());
    EXPECT_EXIT(
        {
            if (std::freopen(out_path.c_str(), "w", stdout) == nullptr) std::_Exit(3);
            use_sdl();
            init(720, 820, "Engine test");
            const auto start = std::chrono::steady_clock::now();
            int frames = 0;
            run(
                [&] {
                    if (++frames == 4) {
                        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                                            std::chrono::steady_clock::now() - start)
                                            .count();
                        // Unflushed on purpose: quit() must flush it.
                        std::printf("frames=%d paced=%d", frames, ms >= 90 ? 1 : 0);
                        quit();
                    }
                },
                [] { rect(0, 0, 10, 10, 8); });
            std::_Exit(4);
        },
        ::testing::ExitedWithCode(0), "");
    std::ifstream in(out_path);
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    EXPECT_EQ(text, "frames=4 paced=1");
    std::remove(out_path.c_str());
}

}  // namespace
}  // namespace pyxel
