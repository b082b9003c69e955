// The windowed backend under SDL's dummy video driver (or a real display when
// SDL_VIDEODRIVER is set): it opens, paces frames, maps the mouse in both renderer paths and
// quits the process with status 0. Skipped where SDL cannot start; but the tests always name a
// driver, so a refusal for want of a display is a failure.

#include <SDL.h>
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
#include "tests/support/scoped_env.hpp"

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
        } catch (const NoDisplay& e) {
            headless::enable();
            FAIL() << "refused although SDL_VIDEODRIVER names a driver: " << e.what();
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

using quenmoor::testing::ScopedEnv;

struct RendererPath {
    const char* video_driver;
    const char* render_driver;
    bool opengl;
};

class SdlMouse : public ::testing::TestWithParam<RendererPath> {
protected:
    void TearDown() override {
        headless::enable();
        init(8, 8);
    }
};

// SDL's own motion events, as the system sends them. A 100 x 100 screen opens at scale 5 on the
// 1024 x 768 display of the dummy and offscreen drivers.
TEST_P(SdlMouse, MapsWindowPixelsToTheScreenPixelsDrawnThere) {
    const ScopedEnv video("SDL_VIDEODRIVER", GetParam().video_driver);
    const ScopedEnv render("SDL_RENDER_DRIVER", GetParam().render_driver);
    unsetenv("PYXEL_BACKEND");
    headless::disable();
    try {
        init(100, 100, "Mouse test");
    } catch (const NoDisplay& e) {
        FAIL() << "refused although SDL_VIDEODRIVER names a driver: " << e.what();
    } catch (const std::runtime_error& e) {
        GTEST_SKIP() << "SDL cannot start here: " << e.what();
    }
    if (GetParam().opengl && SDL_GL_GetCurrentContext() == nullptr) {
        GTEST_SKIP() << "no OpenGL renderer here";
    }
    EXPECT_EQ(SDL_GL_GetCurrentContext() != nullptr, GetParam().opengl);
    struct Case {
        int window_x, window_y, x, y;
    };
    const Case cases[] = {
        {0, 0, 0, 0}, {4, 4, 0, 0}, {5, 9, 1, 1}, {252, 498, 50, 99}, {499, 499, 99, 99},
        {500, 0, 100, 0},  // past the screen: not clamped
    };
    for (const Case& c : cases) {
        SDL_Event event{};
        event.type = SDL_MOUSEMOTION;
        event.motion.x = c.window_x;
        event.motion.y = c.window_y;
        ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
        headless::begin_frame();
        EXPECT_EQ(mouse_x(), c.x) << c.window_x;
        EXPECT_EQ(mouse_y(), c.y) << c.window_y;
    }
}

INSTANTIATE_TEST_SUITE_P(BothRenderers, SdlMouse,
                         ::testing::Values(RendererPath{"dummy", "software", false},
                                           RendererPath{"offscreen", "opengl", true}),
                         [](const auto& test) {
                             return std::string(test.param.opengl ? "OpenGL" : "Software");
                         });

// Whether the window opens or its making fails part way (the dummy driver has no OpenGL for
// the window the accelerated renderer asks for), closing it leaves nothing of SDL started.
TEST(SdlWindow, LeavesNothingStartedOnceClosedOrFailed) {
    const struct {
        const char* video_driver;
        const char* render_driver;
        const char* failure;  // the start of the message, or nullptr when it opens
    } cases[] = {
        {"dummy", "software", nullptr},
        {"dummy", "opengl", "cannot open a window: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.render_driver);
        const ScopedEnv video("SDL_VIDEODRIVER", c.video_driver);
        const ScopedEnv render("SDL_RENDER_DRIVER", c.render_driver);
        unsetenv("PYXEL_BACKEND");
        headless::disable();
        std::string error;
        try {
            init(100, 100, "Window test");
        } catch (const std::runtime_error& e) {
            error = e.what();
        }
        headless::enable();
        if (c.failure == nullptr && error.starts_with("cannot start the video system")) {
            GTEST_SKIP() << "SDL cannot start here: " << error;
        }
        if (c.failure == nullptr) {
            EXPECT_EQ(error, "");
            EXPECT_NE(SDL_WasInit(SDL_INIT_VIDEO), 0u);
            init(8, 8);  // closes the window
        } else {
            EXPECT_TRUE(error.starts_with(c.failure)) << error;
        }
        EXPECT_EQ(SDL_WasInit(SDL_INIT_EVERYTHING), 0u);
    }
}

}  // namespace
}  // namespace pyxel
