/*
 * Both directions use a 4-byte big-endian length followed by the body: read_exact and send_json
 * frame it, and IdleServer runs serve() on its own thread for a single connection. The constructor
 * picks the port before the thread starts; the destructor shuts the sockets down so the thread's
 * blocking calls return and it can be joined.
 */
#pragma once
// A game server for the benchmarks, on a loopback port of its own: it answers the identification
// with a client id and every later request with no tasks, so the frame loop runs with nothing
// to do but its own work.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <thread>

namespace bench {

inline bool read_exact(int fd, char* p, std::size_t n) {
    while (n > 0) {
        const ssize_t got = recv(fd, p, n, 0);
        // recv returns 0 when the peer closes and a negative value on error; both end the read,
        // while short reads loop.
        if (got <= 0) return false;
        p += got;
        n -= static_cast<std::size_t>(got);
    }
    return true;
}

inline void send_json(int fd, const std::string& body) {
    const std::uint32_t n = htonl(static_cast<std::uint32_t>(body.size()));
    std::string frame(reinterpret_cast<const char*>(&n), 4);
    frame += body;
    (void)send(fd, frame.data(), frame.size(), MSG_NOSIGNAL);
}

class IdleServer {
public:
    IdleServer() {
        listener_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof addr;
        // sin_port is left zero, so the kernel picks a free port; getsockname reads it back.
        if (bind(listener_, reinterpret_cast<sockaddr*>(&addr), len) != 0 || listen(listener_, 1) != 0 ||
            getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
            throw std::runtime_error("cannot listen");
        port_ = ntohs(addr.sin_port);
        thread_ = std::thread([this] { serve(); });
    }
    ~IdleServer() {
        // Shutting the listener makes a pending accept fail, and shutting client_ ends a blocked
        // recv; closing only after join keeps serve from using a closed descriptor.
        shutdown(listener_, SHUT_RDWR);
        close(listener_);
        if (client_ >= 0) shutdown(client_, SHUT_RDWR);
        thread_.join();
        if (client_ >= 0) close(client_);
    }
    [[nodiscard]] int port() const { return port_; }

private:
    void serve() {
        // Only one connection is ever accepted; later ones are left unanswered.
        client_ = accept(listener_, nullptr, nullptr);
        if (client_ < 0) return;
        bool identified = false;
        for (;;) {
            std::uint32_t n = 0;
            if (!read_exact(client_, reinterpret_cast<char*>(&n), 4)) return;
            // The request's content is read but ignored; only its length is used.
            std::string body(ntohl(n), '\0');
            if (!read_exact(client_, body.data(), body.size())) return;
            send_json(client_, identified ? R"({"tasks": []})" : R"({"client_id": 1})");
            identified = true;
        }
    }
    int listener_ = -1;
    // Atomic because the destructor reads it on another thread while serve writes it.
    std::atomic<int> client_{-1};
    int port_ = 0;
    std::thread thread_;
};

}  // namespace bench
