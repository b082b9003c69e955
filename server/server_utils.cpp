/*
 * Frames JSON messages on a stream socket with a 4-byte big-endian length prefix, and turns OS
 * error codes into exceptions. send_message serialises a value, puts its length in front and loops
 * until every byte is written. receive_message reads the header and then the body through
 * receive_some and recv_all, which retry on EINTR. It rejects lengths above MAX_MESSAGE_SIZE and
 * rethrows any failure while receiving as ConnectionError.
 */
#include "server/server_utils.hpp"

#include <sys/socket.h>

#include <cerrno>
#include <cstring>

#include "platform/values/errors.hpp"
#include "platform/values/json.hpp"

namespace quenmoor {

namespace {

// One receive of at most `n` bytes; 0 means the peer has closed.
std::size_t receive_some(int sock, char* into, std::size_t n) {
    for (;;) {
        const ssize_t got = ::recv(sock, into, n, 0);
        if (got >= 0) return static_cast<std::size_t>(got);
        // Interrupted calls are retried, and every other failure goes through throw_os_error.
        if (errno != EINTR) throw_os_error(errno);
    }
}

}  // namespace

std::string_view client_type_value(ClientType type) noexcept {
    // Any value other than BACKEND maps to "frontend".
    return type == ClientType::BACKEND ? "backend" : "frontend";
}

void throw_os_error(int err) {
    const std::string message = "[Errno " + std::to_string(err) + "] " + std::strerror(err);
    // Codes meaning the peer went away become ConnectionError, so callers can tell them from other
    // OS failures; the message reads "[Errno N] " followed by the system text.
    switch (err) {
        case EPIPE:
        case ESHUTDOWN:
        case ECONNRESET:
        case ECONNABORTED:
        case ECONNREFUSED: throw ConnectionError(message);
        default: throw OSError(message);
    }
}

void send_message(int sock, const FieldValue& data) {
    std::string body = json_dumps(data, JsonStyle::wire);
    // The body length must fit in the 32-bit header.
    if (body.size() > 0xFFFFFFFFu) {
        throw ValueError("Message too large to frame: " + std::to_string(body.size()) + " bytes");
    }
    const auto length = static_cast<std::uint32_t>(body.size());
    std::string buffer;
    buffer.reserve(4 + body.size());
    // Most significant byte first: a length of 258 gives the bytes 00 00 01 02.
    for (int shift = 24; shift >= 0; shift -= 8)
        buffer.push_back(static_cast<char>((length >> shift) & 0xFF));
    buffer += body;
    // A peer that has gone away gives EPIPE, a connection error: the program ignores SIGPIPE.
    std::size_t sent = 0;
    while (sent < buffer.size()) {
        const ssize_t n = ::send(sock, buffer.data() + sent, buffer.size() - sent, 0);
        if (n < 0) {
            if (errno == EINTR) continue;
            throw_os_error(errno);
        }
        // send may write fewer bytes than asked, so the next pass resumes from this offset.
        sent += static_cast<std::size_t>(n);
    }
}

std::optional<std::string> recv_all(int sock, std::size_t n) {
    std::string data(n, '\0');
    std::size_t have = 0;
    while (have < n) {
        const std::size_t got = receive_some(sock, data.data() + have, n - have);
        // A close partway through gives nullopt rather than a partial string, and the bytes
        // already read are dropped.
        if (got == 0) return std::nullopt;
        have += got;
    }
    return data;
}

FieldValue receive_message(int sock) {
    try {
        // TCP may deliver the header in pieces; only a close before all 4 bytes ends the read.
        unsigned char header[4];
        std::size_t have = 0;
        while (have < sizeof header) {
            const std::size_t got =
                receive_some(sock, reinterpret_cast<char*>(header) + have, sizeof header - have);
            if (got == 0) throw ConnectionError("Connection closed");
            have += got;
        }
        const std::uint32_t length = (std::uint32_t{header[0]} << 24) |
                                     (std::uint32_t{header[1]} << 16) |
                                     (std::uint32_t{header[2]} << 8) | std::uint32_t{header[3]};
        // Checked before the body is allocated, so a large header value cannot force a large
        // allocation.
        if (length > MAX_MESSAGE_SIZE) {
            throw ConnectionError("Message too large: " + std::to_string(length) + " bytes");
        }
        std::string body;
        // A zero-length body skips the read and an empty string is parsed.
        if (length > 0) {
            std::optional<std::string> received = recv_all(sock, length);
            if (!received) throw ConnectionError("Connection closed");
            body = std::move(*received);
        }
        return json_loads(body);
    } catch (const std::exception& e) {
        throw ConnectionError(std::string("Error receiving message: ") + e.what());
    }
}

}  // namespace quenmoor
