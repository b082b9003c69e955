// The frame step's cost: an idle frame (no task, no input, no poll), a frame with a keyboard
// prompt open, and the frame that decodes a BoardInitTask and lays out and paints a full game
// screen. A small in-process loopback server
// answers the identification and the polls, so the engine runs as in a game.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>

#include "platform/pyxel/headless.hpp"
#include "platform/pyxel/pyxel.hpp"
#include "pyxel_ui/controllers/user_input_manager.hpp"
#include "pyxel_ui/engine.hpp"
#include "pyxel_ui/models/task_jsonifier.hpp"
#include "pyxel_ui/models/tasks.hpp"

namespace {

using namespace quenmoor;

bool read_exact(int fd, char* p, std::size_t n) {
    while (n > 0) {
        const ssize_t got = recv(fd, p, n, 0);
        if (got <= 0) return false;
        p += got;
        n -= static_cast<std::size_t>(got);
    }
    return true;
}

void send_json(int fd, const std::string& body) {
    const std::uint32_t n = htonl(static_cast<std::uint32_t>(body.size()));
    std::string frame(reinterpret_cast<const char*>(&n), 4);
    frame += body;
    (void)send(fd, frame.data(), frame.size(), MSG_NOSIGNAL);
}

// Answers the identification with a client id and every request with no tasks.
class IdleServer {
public:
    IdleServer() {
        listener_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof addr;
        if (bind(listener_, reinterpret_cast<sockaddr*>(&addr), len) != 0 || listen(listener_, 1) != 0 ||
            getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
            throw std::runtime_error("cannot listen");
        port_ = ntohs(addr.sin_port);
        thread_ = std::thread([this] { serve(); });
    }
    ~IdleServer() {
        shutdown(listener_, SHUT_RDWR);
        close(listener_);
        if (client_ >= 0) shutdown(client_, SHUT_RDWR);
        thread_.join();
        if (client_ >= 0) close(client_);
    }
    [[nodiscard]] int port() const { return port_; }

private:
    void serve() {
        client_ = accept(listener_, nullptr, nullptr);
        if (client_ < 0) return;
        bool identified = false;
        for (;;) {
            std::uint32_t n = 0;
            if (!read_exact(client_, reinterpret_cast<char*>(&n), 4)) return;
            std::string body(ntohl(n), '\0');
            if (!read_exact(client_, body.data(), body.size())) return;
            send_json(client_, identified ? R"({"tasks": []})" : R"({"client_id": 1})");
            identified = true;
        }
    }
    int listener_ = -1;
    std::atomic<int> client_{-1};
    int port_ = 0;
    std::thread thread_;
};

struct Fixture {
    Fixture() {
        if (chdir(QUENMOOR_SOURCE_DIR "/pyxel_ui") != 0) throw std::runtime_error("no pyxel_ui folder");
        pyxel::headless::enable();
        engine = std::make_unique<PyxelEngine>(server.port(), "127.0.0.1");
    }
    IdleServer server;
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
        f.engine->loop_num = 20;
        pyxel::headless::begin_frame();
        f.engine->update();
    }
}
BENCHMARK(BM_PollFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
