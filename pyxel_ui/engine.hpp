#pragma once
// The object that owns a run: the server link, the task codec, the task queue and the current
// task, the view manager and the input manager. Its update() is the frame step: input first,
// a poll every 20 frames, at most one task text decoded per frame, the current task performed.
// The first frames, before the first poll, also warm the font up.

#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>

#include "pyxel_ui/controllers/user_input_manager.hpp"
#include "pyxel_ui/controllers/view_manager.hpp"
#include "pyxel_ui/models/task_jsonifier.hpp"
#include "pyxel_ui/models/tasks.hpp"
#include "server/tcp_client.hpp"

namespace quenmoor {

class PyxelEngine {
public:
    // Connects and identifies (before any window exists), opens the 720 x 820 window, loads
    // "assets/my_resource.pyxres" relative to the working directory and builds the view and
    // input managers. Every failure propagates.
    PyxelEngine(int port, const std::string& host);
    PyxelEngine(const PyxelEngine&) = delete;
    PyxelEngine& operator=(const PyxelEngine&) = delete;

    // Shows the mouse cursor and hands control to the frame loop.
    void start();
    // One frame. Failures propagate and end the run.
    void update();
    // Nothing: sections paint into the retained screen when they are told to.
    void draw() {}

    std::unique_ptr<TCPClient> server_client;
    ServerAnswerPoster answer_poster;  // every answer to the server goes through it
    TaskJsonifier tj;
    std::unique_ptr<Task> current_task;
    std::deque<std::string> task_queue;  // texts as the server sent them, oldest first
    std::unique_ptr<ViewManager> view_manager;
    std::chrono::steady_clock::time_point start_time;
    std::unique_ptr<UserInputManager> keyboard_manager;
    std::int64_t loop_num = 1;
    bool font_warming_up = true;  // until the font has rendered the printable characters

private:
    void poll();
};

}  // namespace quenmoor
