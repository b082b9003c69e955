// The engine in-process on the headless screen against the scripted game server: prompts sent
// as tasks, answered with injected keys and clicks, arrive at the server as post_user_input.

#include <unistd.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/pyxel/headless.hpp"
#include "platform/pyxel/pyxel.hpp"
#include "pyxel_ui/engine.hpp"
#include "tests/integration/engine_fixture.hpp"
#include "tests/support/scripted_server.hpp"

namespace quenmoor {
namespace {

class InputIntegrationTest : public testing::EngineFixture {
protected:
    std::vector<std::string> posts() const {
        std::vector<std::string> out;
        for (const auto& m : server->requests("post_user_input")) out.push_back(m.json);
        return out;
    }
};

TEST_F(InputIntegrationTest, TypedAndClickedAnswersReachTheServer) {
    start(R"(
FLOOR = [(x, y) for y in range(4) for x in range(4)]
BATCHES = [
    [task("BoardInitTask", map_height=4, map_width=4, valid_map_coordinates=FLOOR),
     task("InputTask", prompt="Your name?"),
     task("PrintTerminalMessage", message="still performed while the prompt is open")],
    [task("MouseInputTask", prompt="Where to?", reachable_positions=[(2, 3)],
          reachable_paths={(2, 3): [(1, 3), (2, 3)]})],
]
)");
    ::testing::internal::CaptureStdout();
    run_to(poll_frame(1) + 2);  // the map, the prompt opened, the message printed
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "still performed while the prompt is open\n");
    ASSERT_TRUE(engine->keyboard_manager->accept_keyboard_input);

    // "1", "b", "a" in one frame: typed as letters in order, then digits.
    for (int key : {pyxel::KEY_1, pyxel::KEY_A + 1, pyxel::KEY_A}) pyxel::headless::tap(key);
    frame();
    EXPECT_EQ(engine->view_manager->personal_log->log(), std::vector<std::string>{"Your name?\nab1"});
    EXPECT_TRUE(posts().empty());
    pyxel::headless::tap(pyxel::KEY_RETURN);
    frame();
    EXPECT_EQ(posts(), std::vector<std::string>{R"({"command":"post_user_input","payload":"ab1"})"});

    run_to(poll_frame(2));  // the second poll brings the map-click prompt
    ASSERT_TRUE(engine->keyboard_manager->accept_mouse_input);
    pyxel::headless::move_mouse(18 + 32 * 2 + 20, 82 + 32 * 3 + 1);  // inside tile (2, 3)
    frame();
    pyxel::headless::tap(pyxel::MOUSE_BUTTON_LEFT);
    frame();
    ASSERT_EQ(posts().size(), 2u);
    EXPECT_EQ(posts()[1], R"({"command":"post_user_input","payload":"3.0, 2.0"})");
    EXPECT_FALSE(engine->keyboard_manager->accept_mouse_input);
}

}  // namespace
}  // namespace quenmoor
