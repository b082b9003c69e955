#pragma once
// The engine in-process on the headless backend, talking to the scripted game server over a real
// socket: start(scene) launches both, frame() runs one frame as the loop does. The engine runs in
// a temporary copy of its folder layout, so that what it writes beside its pyxel_ui folder (the
// campaign saves) never lands in the checkout.

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/pyxel/headless.hpp"
#include "pyxel_ui/engine.hpp"
#include "tests/support/scripted_server.hpp"
#include "tests/support/temp_folder.hpp"

namespace quenmoor::testing {

class EngineFixture : public ::testing::Test {
protected:
    // <root>/pyxel_ui is the working folder, with the real run-time files linked in.
    void SetUp() override {
        folder = std::make_unique<TemporaryWorkingFolder>("engine");
        root = folder->root();
        std::filesystem::create_directory_symlink(
            std::filesystem::path(QUENMOOR_SOURCE_DIR) / "pyxel_ui" / "assets", root / "pyxel_ui" / "assets");
        pyxel::headless::enable();
    }
    // `server_options` are more arguments of tools/scripted_server.py.
    void start(const std::string& scene, const std::vector<std::string>& server_options = {}) {
        server = std::make_unique<ScriptedServer>(scene, server_options);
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
    // The frame of the n-th poll, while no animation has held the engine's frame count back.
    static constexpr int poll_frame(int n) { return n * kPollEvery; }

    std::unique_ptr<TemporaryWorkingFolder> folder;  // first: it goes after the engine and the server
    std::filesystem::path root;
    std::unique_ptr<ScriptedServer> server;
    std::unique_ptr<PyxelEngine> engine;
    int frames = 0;
};

}  // namespace quenmoor::testing
