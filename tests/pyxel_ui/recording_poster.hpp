#pragma once
// An answer poster that keeps what the input manager posts instead of sending it, so that the
// input manager and the tasks are tested without a game server.

#include <vector>

#include "platform/values/errors.hpp"
#include "platform/values/field_value.hpp"
#include "pyxel_ui/controllers/answer_poster.hpp"

namespace quenmoor::testing {

class RecordingPoster final : public AnswerPoster {
public:
    void post_user_input(const FieldValue& user_input) override {
        // As the server connection fails once it is closed.
        if (closed) throw OSError("[Errno 9] Bad file descriptor");
        posted.push_back(user_input);
    }

    std::vector<FieldValue> posted;  // every answer taken, in order
    bool closed = false;             // refuses every later post
};

}  // namespace quenmoor::testing
