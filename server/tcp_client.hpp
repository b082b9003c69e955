#pragma once
// The program's connection to the game server: connects over IPv4 TCP, identifies itself as a
// client of one kind, then performs commands, each one request answered by one reply.

#include <cstddef>
#include <string>

#include "platform/values/field_value.hpp"
#include "server/server_utils.hpp"

namespace quenmoor {

class TCPClient {
public:
    // Connects (blocking, no time-out, Nagle off) and identifies. `host` is an IPv4 address or a
    // host name. Socket and connect errors reach the caller unchanged (OSError or
    // ConnectionError); a failed identification shows "Error receiving message: ..." or a
    // KeyError for a reply without "client_id".
    explicit TCPClient(ClientType client_type, const std::string& host = "127.0.0.1",
                       int port = 8080);
    ~TCPClient();
    TCPClient(const TCPClient&) = delete;
    TCPClient& operator=(const TCPClient&) = delete;

    // The reply's "task" / "tasks"; none when the key is absent.
    FieldValue get_task();
    FieldValue get_all_tasks();
    // Payload {"target_client_id": ..., "task": ...}; returns the whole reply.
    FieldValue post_task(const FieldValue& task_data, const FieldValue& target_client_id);
    // BACKEND only (else PermissionError, nothing sent). The reply's "user_input"; none when
    // absent or when the request fails with a connection error.
    FieldValue get_user_input();
    // FRONTEND only (else PermissionError, nothing sent). None is sent without a payload.
    // Returns the whole reply.
    FieldValue post_user_input(const FieldValue& user_input);
    // The body length of the message that post_user_input sends for a payload (not none) whose
    // JSON text is `payload_bytes` long: the length that the receiving side's MAX_MESSAGE_SIZE
    // bounds.
    [[nodiscard]] static std::size_t post_user_input_body_size(std::size_t payload_bytes);

    // Shuts the connection down and releases the socket; later calls do nothing. Every later
    // command fails with OSError (bad file descriptor) without touching any descriptor.
    void close() noexcept;

    // The identifier from the identification reply, as received.
    [[nodiscard]] const FieldValue& id() const noexcept { return client_id_; }
    [[nodiscard]] ClientType client_type() const noexcept { return client_type_; }

private:
    void identify();
    // One request and its reply. A connection error closes the client and is raised again as
    // "Connection error: " + its message; other failures pass unchanged.
    FieldValue send_request(std::string_view command, const FieldValue& payload = {});

    ClientType client_type_;
    FieldValue client_id_;
    int socket_ = -1;
};

}  // namespace quenmoor
