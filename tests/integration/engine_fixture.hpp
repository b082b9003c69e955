#pragma once
// The engine in-process on the headless backend, talking to the scripted game server over a real
// socket: start(scene) launches both, frame() runs one frame as the loop does.

#include <unistd.h>

#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "platform/pyxel/headless.hpp"
#include "pyxel_ui/engine.hpp"
#include "tests/support/scripted_server.hpp"

namespace quenmoor::testing {

class EngineFixture : public ::testing::Test {
protected:
    // The engine's run-time files are found from the pyxel_ui folder.
    void SetUp() override {
        ASSERT_EQ(chdir(QUENMOOR_SOURCE_DIR "/pyxel_ui"), 0);
        pyxel::headless::enable();
    }
    void start(const std::string& scene) {
        server = std::make_unique<ScriptedServer>(scene);
        engine = std::make_unique<PyxelEngine>(server->port(), "127.0.0.1");
    }
    // One frame as the loop runs it; returns the frame's number, counted from 1.
    int frame() {
        pyxel::headless::begin_frame();
        engine->update();
        return ++frames;
    }
    void run_to(int last) {
        while (frames < last) frame();
    }

    std::unique_ptr<ScriptedServer> server;
    std::unique_ptr<PyxelEngine> engine;
    int frames = 0;
};

}  // namespace quenmoor::testing
