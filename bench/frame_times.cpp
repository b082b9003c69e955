// The engine's own work per frame through a scripted game: the engine runs in-process on the
// headless backend against the scripted game server, every update() is timed, and the worst and
// median frames are printed. The first screen's frames are included.
//
// Usage: frame_times [SCENE] [EXTRA_FRAMES]   (default: bench/scenes/game.py, 60)

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/pyxel/headless.hpp"
#include "pyxel_ui/engine.hpp"
#include "tests/support/scripted_server.hpp"

namespace {

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The scene as the server should run it: the server runs a copy, so the scene is told where
// its original is (it finds its neighbours from there).
std::string scene_source(const std::string& path) {
    std::string quoted;
    for (const char c : path) {
        if (c == '\\' || c == '"') quoted += '\\';
        quoted += c;
    }
    return "__file__ = \"" + quoted + "\"\n" + read_file(path);
}

// How many polls the scene answers with its batches, as the server reads it.
int batch_count(const std::string& path) {
    const std::string command = "python3 -c 'import sys; sys.path.insert(0, sys.argv[1]); import scripted_server as s; "
                                "print(len(s.load_scene(sys.argv[2])))' " QUENMOOR_SOURCE_DIR "/tools '" + path + "'";
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) throw std::runtime_error("cannot run python3");
    int count = -1;
    if (std::fscanf(pipe, "%d", &count) != 1) count = -1;
    if (pclose(pipe) != 0 || count < 0) throw std::runtime_error("cannot read the scene " + path);
    return count;
}

double millis(std::chrono::steady_clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

int run(const std::string& scene_path, int extra_frames) {
    const int batches = batch_count(scene_path);
    const std::string source = scene_source(scene_path);
    if (chdir(QUENMOOR_SOURCE_DIR "/pyxel_ui") != 0) throw std::runtime_error("no pyxel_ui folder");
    pyxel::headless::enable();
    quenmoor::testing::ScriptedServer server(source);
    quenmoor::PyxelEngine engine(server.port(), "127.0.0.1");

    // Every batch handed out, two empty polls after them and every task performed: the scene
    // has been played; then a few frames more.
    std::vector<double> times;
    int left = -1;
    while (left != 0) {
        pyxel::headless::begin_frame();
        const auto start = std::chrono::steady_clock::now();
        engine.update();
        times.push_back(millis(std::chrono::steady_clock::now() - start));
        if (left > 0) {
            --left;
        } else if (times.size() % quenmoor::kPollEvery == 0 && !engine.current_task && engine.task_queue.empty() &&
                   server.requests("get_all_tasks").size() >= static_cast<std::size_t>(batches) + 2) {
            left = extra_frames;
        }
        if (times.size() > 100000) throw std::runtime_error("the scene did not end");
    }

    const auto worst = std::max_element(times.begin(), times.end());
    const double worst_ms = *worst;
    const auto worst_frame = worst - times.begin() + 1;
    std::vector<double> sorted = times;
    std::sort(sorted.begin(), sorted.end());
    const auto over = std::count_if(times.begin(), times.end(), [](double t) { return t > 5.0; });
    std::printf("frames %zu worst_ms %.3f worst_frame %ld median_ms %.4f p99_ms %.3f over_5ms %ld\n",
                times.size(), worst_ms, static_cast<long>(worst_frame), sorted[sorted.size() / 2],
                sorted[sorted.size() * 99 / 100], static_cast<long>(over));
    std::printf("slowest:");
    std::vector<std::size_t> order(times.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::partial_sort(order.begin(), order.begin() + std::min<std::size_t>(5, order.size()), order.end(),
                      [&](std::size_t a, std::size_t b) { return times[a] > times[b]; });
    for (std::size_t i = 0; i < std::min<std::size_t>(5, order.size()); ++i)
        std::printf(" frame %zu %.3f ms;", order[i] + 1, times[order[i]]);
    std::printf("\n");
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        const std::string scene = argc > 1 ? argv[1] : QUENMOOR_SOURCE_DIR "/bench/scenes/game.py";
        const int extra = argc > 2 ? std::stoi(argv[2]) : 60;
        return run(scene, extra);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "frame_times: %s\n", e.what());
        return 1;
    }
}
