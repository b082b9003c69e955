#include "pyxel_ui/engine.hpp"

#include <utility>

#include "platform/pyxel/pyxel.hpp"
#include "platform/values/errors.hpp"
#include "pyxel_ui/constants.hpp"
#include "pyxel_ui/models/font.hpp"

namespace quenmoor {
namespace {

// Beyond either, polls wait until the queue has shrunk. Normal play never comes near.
constexpr std::size_t kMaxQueuedTexts = 10000;
constexpr std::size_t kMaxQueuedBytes = std::size_t{64} << 20;
// The font warms up in the frames before the first poll, which have nothing else to do, so
// that no frame performing a task carries a share of it.
static_assert(WARM_UP_FRAMES < kPollEvery, "the font's warm-up must end before the first poll");
constexpr const char* kResourceFile = "assets/my_resource.pyxres";

}  // namespace

void TaskQueue::push_back(std::string text) {
    bytes_ += text.size();
    texts_.push_back(std::move(text));
}

std::string TaskQueue::pop_front() {
    std::string text = std::move(texts_.front());
    texts_.pop_front();
    bytes_ -= text.size();
    return text;
}

PyxelEngine::PyxelEngine(int port, const std::string& host)
    : server_client(std::make_unique<TCPClient>(ClientType::FRONTEND, host, port)),
      answer_poster(*server_client),
      start_time(std::chrono::steady_clock::now()) {
    pyxel::init(DEFAULT_PYXEL_WIDTH, DEFAULT_PYXEL_HEIGHT);
    pyxel::load(kResourceFile);
    view_manager = std::make_unique<ViewManager>(DEFAULT_PYXEL_WIDTH, DEFAULT_PYXEL_HEIGHT);
    keyboard_manager = std::make_unique<UserInputManager>(*view_manager, answer_poster);
    loop_num = 1;
}

void PyxelEngine::start() {
    pyxel::mouse(true);
    pyxel::run([this] { update(); }, [this] { draw(); });
}

void PyxelEngine::poll() {
    const FieldValue all_tasks = server_client->get_all_tasks();
    if (all_tasks.is_none()) return;
    if (!all_tasks.is_list()) throw TypeError(std::string("The server's tasks must be a list, got ") + all_tasks.kind_name());
    for (const FieldValue& text : all_tasks.as_list()) {
        if (text.is_none()) {
            task_queue.push_back({});  // like an empty text: consumed, nothing performed
        } else if (text.is_string()) {
            task_queue.push_back(text.as_string());
        } else {
            throw TypeError(std::string("A task text must be a string, got ") + text.kind_name());
        }
    }
}

void PyxelEngine::update() {
    start_time = std::chrono::steady_clock::now();
    keyboard_manager->update();
    if (font_warming_up) font_warming_up = view_manager->font->warm_up();

    if (loop_num % kPollEvery == 0) {
        if (task_queue.size() <= kMaxQueuedTexts && task_queue.bytes() <= kMaxQueuedBytes) poll();
        loop_num = 0;
    }

    if (!current_task && !task_queue.empty()) current_task = tj.make_task_from_json(task_queue.pop_front());

    if (current_task) {
        const std::optional<FieldValue> answer = current_task->perform(*view_manager, *keyboard_manager);
        if (current_task->stays_current()) return;  // the counter waits while an animation runs
        if (answer) answer_poster.post_user_input(*answer);
        current_task.reset();
    }

    loop_num += 1;
}

}  // namespace quenmoor
