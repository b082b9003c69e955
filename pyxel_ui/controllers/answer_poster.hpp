#pragma once
// Where the input manager sends the player's answers: the game posts them on its server
// connection; a test can keep them instead, without a server.

#include "platform/values/field_value.hpp"

namespace quenmoor {

class TCPClient;

class AnswerPoster {
public:
    virtual ~AnswerPoster() = default;
    // Sends one answer and returns once it has been taken. A failure passes to the caller.
    virtual void post_user_input(const FieldValue& user_input) = 0;
};

// Posts each answer on the server connection and drops the server's reply.
class ServerAnswerPoster final : public AnswerPoster {
public:
    // The client outlives the poster.
    explicit ServerAnswerPoster(TCPClient& client) : client_(client) {}
    void post_user_input(const FieldValue& user_input) override;

private:
    TCPClient& client_;
};

}  // namespace quenmoor
