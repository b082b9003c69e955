// Framing on an arbitrary receive stream: the bytes arrive through a socket pair, and every
// message is either decoded or refused with a ConnectionError; nothing else may happen.
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>

#include "platform/values/errors.hpp"
#include "server/server_utils.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace quenmoor;
    if (size > 65536) return 0;  // must fit the socket buffer, the writer does not wait
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) std::abort();
    const int buffer = 1 << 18;
    ::setsockopt(fds[1], SOL_SOCKET, SO_SNDBUF, &buffer, sizeof buffer);
    ::setsockopt(fds[0], SOL_SOCKET, SO_RCVBUF, &buffer, sizeof buffer);
    std::size_t sent = 0;
    while (sent < size) {
        const ssize_t n = ::send(fds[1], data + sent, size - sent, MSG_NOSIGNAL);
        if (n <= 0) std::abort();
        sent += static_cast<std::size_t>(n);
    }
    ::shutdown(fds[1], SHUT_WR);
    // Messages one after another until the stream fails; a refusal must be a ConnectionError.
    for (;;) {
        try {
            (void)receive_message(fds[0]);
        } catch (const ConnectionError&) {
            break;
        }
    }
    ::close(fds[0]);
    ::close(fds[1]);
    return 0;
}
