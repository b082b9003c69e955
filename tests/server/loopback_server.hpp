#pragma once
// A one-connection TCP server on 127.0.0.1 (a free port) that runs a script on the accepted
// socket in its own thread; for the framing and client tests.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>

namespace quenmoor::testing {

class LoopbackServer {
public:
    // `script` gets the accepted socket; the server closes it afterwards unless the script set it to -1.
    explicit LoopbackServer(std::function<void(int&)> script) {
        listen_fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof address;
        if (listen_fd_ < 0 || ::bind(listen_fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(listen_fd_, 1) != 0 ||
            ::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&address), &len) != 0) {
            throw std::runtime_error("loopback server: cannot listen");
        }
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this, script = std::move(script)] {
            int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0) return;
            const int one = 1;
            ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            script(fd);
            if (fd >= 0) ::close(fd);
        });
    }
    ~LoopbackServer() {
        ::shutdown(listen_fd_, SHUT_RDWR);  // ends a pending accept
        join();
        ::close(listen_fd_);
    }
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    [[nodiscard]] int port() const { return port_; }
    void join() {
        if (thread_.joinable()) thread_.join();
    }

private:
    int listen_fd_ = -1;
    int port_ = 0;
    std::thread thread_;
};

// Server-side helpers, raw bytes only (they check our framing, so they do not use it).
inline void write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n <= 0) return;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
}

inline std::string read_exact(int fd, std::size_t n) {
    std::string out;
    char buffer[65536];
    while (out.size() < n) {
        const ssize_t got = ::recv(fd, buffer, std::min(sizeof buffer, n - out.size()), 0);
        if (got <= 0) break;
        out.append(buffer, static_cast<std::size_t>(got));
    }
    return out;
}

// Everything until the peer closes.
inline std::string read_to_end(int fd) {
    std::string out;
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
        if (got <= 0) return out;
        out.append(buffer, static_cast<std::size_t>(got));
    }
}

inline std::string frame(std::string_view body) {
    const auto n = static_cast<std::uint32_t>(body.size());
    std::string out{static_cast<char>(n >> 24), static_cast<char>(n >> 16), static_cast<char>(n >> 8),
                    static_cast<char>(n)};
    out += body;
    return out;
}

// One framed message, header included, as raw bytes.
inline std::string read_frame(int fd) {
    const std::string header = read_exact(fd, 4);
    if (header.size() < 4) return header;
    const std::uint32_t n = (std::uint32_t{static_cast<unsigned char>(header[0])} << 24) |
                            (std::uint32_t{static_cast<unsigned char>(header[1])} << 16) |
                            (std::uint32_t{static_cast<unsigned char>(header[2])} << 8) |
                            std::uint32_t{static_cast<unsigned char>(header[3])};
    return header + read_exact(fd, n);
}

// Closes with a reset (RST) instead of an orderly end.
inline void reset(int& fd) {
    const linger hard{1, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
    ::close(fd);
    fd = -1;
}

inline void pause_briefly() { std::this_thread::sleep_for(std::chrono::milliseconds(30)); }

// A client socket connected to the server, for the framing tests.
inline int connect_to(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        throw std::runtime_error("cannot connect to the loopback server");
    }
    return fd;
}

}  // namespace quenmoor::testing
