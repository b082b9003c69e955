// Tile lists that repeat tiles, beside their plain twins (the same lists with each tile once),
// in the engine's frame loop on the headless screen. Each list fits one message of the server:
//   BM_Move           a one-second move over a floor list that repeats one cell 390,000 times;
//                     the time is the whole move, 30 frames of our own work;
//   BM_ReachableFrame a frame of a map-click prompt whose reachable tiles repeat the room's
//                     cells to 300,000 entries, the cursor resting on a reachable tile;
//   BM_HighlightFrame the frame of a one-off highlight of 390,000 repeated tiles;
//   BM_FloorFrame     the frame that lays out the game screen with that move's floor list, the
//                     one frame that works through all of the list.
// The argument is the list's length; the plain twin's row shows the de-duplicated list.
// A small loopback server answers the identification; no poll happens while measured.

#include <unistd.h>

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/idle_server.hpp"
#include "platform/pyxel/headless.hpp"
#include "platform/pyxel/pyxel.hpp"
#include "pyxel_ui/controllers/user_input_manager.hpp"
#include "pyxel_ui/engine.hpp"
#include "pyxel_ui/models/map_view.hpp"
#include "pyxel_ui/models/tasks.hpp"

namespace {

using namespace quenmoor;

constexpr std::int64_t kMoveRepeats = 390'000;
constexpr std::int64_t kReachableRepeats = 300'000;

// The demo's 10 x 10 room with a 2 x 2 pillar: 96 cells.
std::vector<std::pair<int, int>> room() {
    std::vector<std::pair<int, int>> cells;
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x)
            if (!(x >= 3 && x <= 4 && y >= 3 && y <= 4)) cells.emplace_back(x, y);
    return cells;
}

// The room's cells, then `cell` again until the list holds `length` entries.
FieldValue room_with_repeats(std::int64_t length, std::pair<int, int> cell) {
    FieldList list;
    for (const auto& [x, y] : room()) list.push_back(FieldValue::tuple({x, y}));
    while (static_cast<std::int64_t>(list.size()) < length) list.push_back(FieldValue::tuple({cell.first, cell.second}));
    return FieldValue::list(std::move(list));
}

// The room's cells over and over until the list holds `length` entries (at least the room).
FieldValue room_cycled(std::int64_t length) {
    const auto cells = room();
    FieldList list;
    for (std::int64_t k = 0; k < std::max<std::int64_t>(length, static_cast<std::int64_t>(cells.size())); ++k) {
        const auto& [x, y] = cells[static_cast<std::size_t>(k) % cells.size()];
        list.push_back(FieldValue::tuple({x, y}));
    }
    return FieldValue::list(std::move(list));
}

// The row's label: the plain twin holds the room's 96 cells once each.
void label(benchmark::State& state) { state.SetLabel(state.range(0) == 96 ? "plain twin" : "repeats"); }

struct Game {
    explicit Game(FieldValue floor) {
        if (chdir(QUENMOOR_SOURCE_DIR "/pyxel_ui") != 0) throw std::runtime_error("no pyxel_ui folder");
        pyxel::headless::enable();
        engine = std::make_unique<PyxelEngine>(server.port(), "127.0.0.1");
        run(make_task<BoardInitTask>(
            {{"map_height", 10}, {"map_width", 10}, {"valid_map_coordinates", std::move(floor)}}));
        FieldMap knight{{"id", 4}, {"name", "knight"}, {"position", FieldValue::tuple({1, 1})}, {"priority", 1}};
        run(make_task<AddEntitiesTask>({{"entities", FieldValue::list({FieldValue::map(std::move(knight))})}}));
    }
    // Makes `task` current and runs frames until it is done; returns the frames it took.
    int run(std::unique_ptr<Task> task) {
        engine->current_task = std::move(task);
        int frames = 0;
        while (engine->current_task) {
            frame();
            ++frames;
        }
        return frames;
    }
    void frame() {
        engine->loop_num = 1;  // keep clear of the polling frames
        pyxel::headless::begin_frame();
        engine->update();
    }
    bench::IdleServer server;
    std::unique_ptr<PyxelEngine> engine;
};

void BM_Move(benchmark::State& state) {
    label(state);
    const std::int64_t length = state.range(0);
    Game game(room_with_repeats(length, {0, 0}));
    int frames = 0;
    bool there = false;
    for (auto _ : state) {
        const auto from = there ? FieldValue::tuple({5, 1}) : FieldValue::tuple({1, 1});
        const auto to = there ? FieldValue::tuple({1, 1}) : FieldValue::tuple({5, 1});
        frames = game.run(make_task<ActionTask>({{"entity_id", 4}, {"from_grid_pos", from}, {"to_grid_pos", to}}));
        there = !there;
    }
    state.counters["frames"] = frames;
}
BENCHMARK(BM_Move)->Arg(96)->Arg(96 + kMoveRepeats)->Unit(benchmark::kMillisecond)->MinTime(1.0);

void BM_ReachableFrame(benchmark::State& state) {
    label(state);
    Game game(room_cycled(0));
    FieldMap paths;
    paths.set(FieldValue::tuple({2, 1}), FieldValue::list({FieldValue::tuple({1, 1}), FieldValue::tuple({2, 1})}));
    game.run(make_task<MouseInputTask>({{"prompt", "Where to?"},
                                        {"reachable_positions", room_cycled(state.range(0))},
                                        {"reachable_paths", FieldValue::map(std::move(paths))}}));
    // Rest the cursor on reachable tile (2, 1); the frame that moves it is not measured.
    const PixelPos corner = game.engine->view_manager->convert_grid_to_pixel_pos(2, 1);
    pyxel::headless::move_mouse(corner.x + 3, corner.y + 3);
    game.frame();
    if (!game.engine->keyboard_manager->mouse_tile_pos) throw std::runtime_error("the cursor found no tile");
    for (auto _ : state) game.frame();
    state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ReachableFrame)->Arg(96)->Arg(kReachableRepeats)->Unit(benchmark::kMicrosecond);

void BM_HighlightFrame(benchmark::State& state) {
    label(state);
    Game game(room_cycled(0));
    const FieldValue tiles = room_with_repeats(state.range(0), {2, 1});
    for (auto _ : state) {
        game.run(make_task<HighlightMapTiles>({{"color", 8}, {"tiles", tiles}, {"persist", false}}));
    }
}
BENCHMARK(BM_HighlightFrame)->Arg(96)->Arg(96 + kMoveRepeats)->Unit(benchmark::kMillisecond);

void BM_FloorFrame(benchmark::State& state) {
    label(state);
    Game game(room_cycled(0));
    const FieldValue floor = room_with_repeats(state.range(0), {0, 0});
    for (auto _ : state) {
        game.run(make_task<BoardInitTask>({{"map_height", 10}, {"map_width", 10}, {"valid_map_coordinates", floor}}));
    }
}
BENCHMARK(BM_FloorFrame)->Arg(96)->Arg(96 + kMoveRepeats)->Unit(benchmark::kMillisecond);

}  // namespace
