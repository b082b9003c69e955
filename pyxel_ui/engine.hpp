#pragma once
// The object that owns a run: the server link, the task codec, the task queue and the current
// task, the view manager and the input manager. Its update() is the frame step: input first,
// a poll every kPollEvery frames, at most one task text decoded per frame, the current task
// performed. The first frames, before the first poll, also warm the font up. A poll is skipped
// while the queue is full, so that a server sending faster than the tasks are performed cannot
// grow it without end; nothing is dropped, the server keeps what it has not sent.

#include <chrono>
#include <cstddef>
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

// Frames from one poll of the server to the next; the first poll is in frame kPollEvery,
// counted from 1. The count waits while an animation runs.
inline constexpr int kPollEvery = 20;

// The task texts polled and not yet decoded, oldest first, and the bytes of text they hold.
class TaskQueue {
public:
    void push_back(std::string text);
    // The oldest text, taken off the queue.
    [[nodiscard]] std::string pop_front();
    [[nodiscard]] std::size_t size() const noexcept { return texts_.size(); }
    [[nodiscard]] bool empty() const noexcept { return texts_.empty(); }
    [[nodiscard]] std::size_t bytes() const noexcept { return bytes_; }

private:
    std::deque<std::string> texts_;  // each text's own bytes and a string's few words
    std::size_t bytes_ = 0;
};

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
    TaskQueue task_queue;  // texts as the server sent them
    std::unique_ptr<ViewManager> view_manager;
    std::chrono::steady_clock::time_point start_time;
    std::unique_ptr<UserInputManager> keyboard_manager;
    std::int64_t loop_num = 1;
    bool font_warming_up = true;  // until the font has rendered the printable characters

private:
    void poll();
};

}  // namespace quenmoor
