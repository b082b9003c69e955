// The frame step's cost: an idle frame (no task, no input, no poll), a frame with a keyboard
// prompt open, and the frame that decodes a BoardInitTask and lays out and paints a full game
// screen. A small in-process loopback server
// answers the identification and the polls, so the engine runs as in a game.

#include <unistd.h>

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>

#include "bench/idle_server.hpp"
#include "platform/pyxel/headless.hpp"
#include "platform/pyxel/pyxel.hpp"
#include "pyxel_ui/controllers/user_input_manager.hpp"
#include "pyxel_ui/engine.hpp"
#include "pyxel_ui/models/task_jsonifier.hpp"
#include "pyxel_ui/models/tasks.hpp"

namespace {

using namespace quenmoor;


struct Fixture {
    Fixture() {
        if (chdir(QUENMOOR_SOURCE_DIR "/pyxel_ui") != 0) throw std::runtime_error("no pyxel_ui folder");
        pyxel::headless::enable();
        engine = std::make_unique<PyxelEngine>(server.port(), "127.0.0.1");
    }
    bench::IdleServer server;
    std::unique_ptr<PyxelEngine> engine;
};

// A 10 x 10 room with a pillar block, as the demo's game screen has it.
std::string board_init_text() {
    FieldList floor;
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x)
            if (!(x >= 3 && x <= 4 && y >= 3 && y <= 4)) floor.push_back(FieldValue::tuple({x, y}));
    auto task = make_task<BoardInitTask>(FieldMap{{"map_height", 10},
                                                  {"map_width", 10},
                                                  {"valid_map_coordinates", FieldValue::list(std::move(floor))}});
    return TaskJsonifier().convert_task_to_json(*task);
}

void BM_IdleFrame(benchmark::State& state) {
    Fixture f;
    for (auto _ : state) {
        f.engine->loop_num = 1;  // keep clear of the polling frames
        pyxel::headless::begin_frame();
        f.engine->update();
    }
}
BENCHMARK(BM_IdleFrame);

void BM_BoardInitFrame(benchmark::State& state) {
    Fixture f;
    const std::string text = board_init_text();
    for (auto _ : state) {
        f.engine->task_queue.push_back(text);
        f.engine->loop_num = 1;
        pyxel::headless::begin_frame();
        f.engine->update();
    }
}
BENCHMARK(BM_BoardInitFrame)->Unit(benchmark::kMillisecond);

// A frame while a keyboard prompt waits for the player, nothing typed: the personal log shows
// the prompt and the answer again in every frame.
void BM_PromptFrame(benchmark::State& state) {
    Fixture f;
    f.engine->keyboard_manager->get_keyboard_input("Choose an action (a, b or c)", false);
    f.engine->keyboard_manager->input = "ab";
    for (auto _ : state) {
        f.engine->loop_num = 1;
        pyxel::headless::begin_frame();
        f.engine->update();
    }
}
BENCHMARK(BM_PromptFrame)->Unit(benchmark::kMicrosecond);

void BM_PollFrame(benchmark::State& state) {
    Fixture f;
    for (auto _ : state) {
        f.engine->loop_num = kPollEvery;
        pyxel::headless::begin_frame();
        f.engine->update();
    }
}
BENCHMARK(BM_PollFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
