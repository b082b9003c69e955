// The frame step's cost: an idle frame (no task, no input, no poll), a frame with a keyboard
// prompt open, the frame that decodes a BoardInitTask and lays out and paints a full game
// screen (the demo's room, and square floors of 100 x 100 and 200 x 200 cells), and the frame
// that decodes an AddEntitiesTask of 10,000 entities and repaints the map with them. A small
// in-process loopback server answers the identification and the polls, so the engine runs as
// in a game. Under valgrind --tool=callgrind --toggle-collect='quenmoor::PyxelEngine::update()'
// the instructions of a frame are those of update() over its calls, whatever the load.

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

// Every cell of a side x side square.
FieldValue square_floor(int side) {
    FieldList floor;
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) floor.push_back(FieldValue::tuple({x, y}));
    return FieldValue::list(std::move(floor));
}

std::string square_board_text(int side) {
    auto task = make_task<BoardInitTask>(
        FieldMap{{"map_height", side}, {"map_width", side}, {"valid_map_coordinates", square_floor(side)}});
    return TaskJsonifier().convert_task_to_json(*task);
}

// `count` entities, one per cell of a 100 x 100 floor, under the ids 0 to count - 1.
std::string add_entities_text(int count) {
    const char* const names[] = {"knight", "wizard", "skeleton", "evilblob", "demon"};
    FieldList entities;
    for (int i = 0; i < count; ++i) {
        entities.push_back(FieldValue::map(FieldMap{{"id", i},
                                                    {"name", names[i % 5]},
                                                    {"position", FieldValue::tuple({i % 100, i / 100 % 100})},
                                                    {"priority", i % 3}}));
    }
    auto task = make_task<AddEntitiesTask>(FieldMap{{"entities", FieldValue::list(std::move(entities))}});
    return TaskJsonifier().convert_task_to_json(*task);
}

// Idle frames until the font's warm-up is over, so that no measured frame does any of it.
void warm_up(Fixture& f) {
    while (f.engine->font_warming_up) {
        f.engine->loop_num = 1;
        pyxel::headless::begin_frame();
        f.engine->update();
    }
}

// Not inlined, so that callgrind can count it alone (--toggle-collect=*run_frame*).
[[gnu::noinline]] void run_frame(Fixture& f, const std::string& text) {
    f.engine->task_queue.push_back(text);
    f.engine->loop_num = 1;  // keep clear of the polling frames
    pyxel::headless::begin_frame();
    f.engine->update();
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

// The argument is the square's side.
void BM_SquareBoardInitFrame(benchmark::State& state) {
    Fixture f;
    const std::string text = square_board_text(static_cast<int>(state.range(0)));
    warm_up(f);
    for (auto _ : state) run_frame(f, text);
}
BENCHMARK(BM_SquareBoardInitFrame)->Arg(100)->Arg(200)->Unit(benchmark::kMillisecond);

// The same 10,000 ids each time, so the table holds 10,000 entities in every measured frame.
void BM_AddEntitiesFrame(benchmark::State& state) {
    Fixture f;
    const std::string board = square_board_text(100);
    const std::string text = add_entities_text(static_cast<int>(state.range(0)));
    // Not measured: the warm-up, the game screen, and the first frame that fills the table.
    warm_up(f);
    for (const std::string* task : {&board, &text}) {
        f.engine->task_queue.push_back(*task);
        f.engine->loop_num = 1;
        pyxel::headless::begin_frame();
        f.engine->update();
    }
    for (auto _ : state) run_frame(f, text);
}
BENCHMARK(BM_AddEntitiesFrame)->Arg(10'000)->Unit(benchmark::kMillisecond);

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
