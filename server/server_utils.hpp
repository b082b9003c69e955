#pragma once
// Message framing of the link to the game server, the same in both directions: a 4-byte
// big-endian body length, then the UTF-8 JSON text of one value. Also the kinds of client.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/values/field_value.hpp"

namespace quenmoor {

// The kinds of client that may identify themselves to the server.
enum class ClientType { BACKEND, FRONTEND };

// The text sent on identification: "backend" or "frontend".
[[nodiscard]] std::string_view client_type_value(ClientType type) noexcept;

// The largest body that receive_message accepts; sending has no limit.
inline constexpr std::uint32_t MAX_MESSAGE_SIZE = 1048576;

// Writes one framed message: the JSON text in the wire style (", ", ": ", ASCII only), header
// and body handed over in one buffer. Nothing is caught: the JSON writer's failures, a body too
// long for the header (ValueError) and socket errors (see throw_os_error) reach the caller.
// A peer that has gone away is EPIPE, a ConnectionError, only where the process ignores SIGPIPE,
// as the game does from its start; elsewhere the signal ends the process.
void send_message(int sock, const FieldValue& data);

// Reads one framed message and returns its JSON value. Every failure is a ConnectionError
// "Error receiving message: " + cause ("Connection closed", "Message too large: N bytes", the
// JSON reader's or the operating system's message). A header that arrives in pieces is
// reassembled.
[[nodiscard]] FieldValue receive_message(int sock);

// Exactly `n` bytes, or nothing when the peer closes first. Socket errors throw.
[[nodiscard]] std::optional<std::string> recv_all(int sock, std::size_t n);

// Throws the error of a failed socket call: ConnectionError for a broken, reset, aborted or
// refused connection, OSError otherwise; the message is "[Errno N] " + the system's text.
[[noreturn]] void throw_os_error(int err);

}  // namespace quenmoor
