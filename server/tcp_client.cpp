/*
 * Connects this client to the game server and runs each command as one request followed by one
 * reply. The constructor makes an IPv4 stream socket, marks it close-on-exec and turns Nagle off,
 * then resolves the host, connects and identifies. Identifying sends the client type and stores
 * the reply's "client_id". Every command passes through send_request, which builds a {"command",
 * optional "payload"} map, sends it with send_message and then blocks on receive_message for the
 * reply. The socket descriptor is the only shared state; close() sets it to -1, so a repeated
 * close does nothing.
 */
#include "server/tcp_client.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/values/errors.hpp"
#include "platform/values/json.hpp"

namespace quenmoor {

namespace {

sockaddr_in resolve(const std::string& host, int port) {
    // The port is checked before it is narrowed to 16 bits; without this check, 65536 would wrap
    // to 0.
    if (port < 0 || port > 65535) throw ValueError("connect(): port must be 0-65535.");
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    // Only the first result is used. AF_INET in the hints makes it a sockaddr_in, so the memcpy of
    // sizeof(sockaddr_in) fits.
    const int rc = ::getaddrinfo(host.c_str(), nullptr, &hints, &found);
    if (rc != 0) {
        // EAI_SYSTEM keeps its cause in errno. Every other resolver code becomes an OSError
        // carrying the resolver's own number and text.
        if (rc == EAI_SYSTEM) throw_os_error(errno);
        throw OSError("[Errno " + std::to_string(rc) + "] " + ::gai_strerror(rc));
    }
    sockaddr_in address{};
    std::memcpy(&address, found->ai_addr, sizeof address);
    ::freeaddrinfo(found);
    // The lookup was given no service, so the port is set here after copying.
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    return address;
}

void connect_to(int fd, const sockaddr_in& address) {
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) return;
    if (errno != EINTR) throw_os_error(errno);
    // An interrupted connect goes on in the background: wait for it, then take its result.
    pollfd p{fd, POLLOUT, 0};
    // An infinite timeout (-1) means there is no time limit. Only an interrupted poll is retried.
    while (::poll(&p, 1, -1) < 0) {
        if (errno != EINTR) throw_os_error(errno);
    }
    int err = 0;
    socklen_t len = sizeof err;
    if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) < 0) throw_os_error(errno);
    // SO_ERROR holds the outcome of the background connect, which is thrown as if connect had
    // returned it; a refused connection, for example, becomes a ConnectionError.
    if (err != 0) throw_os_error(err);
}

// A command's request; a none payload leaves the key out.
FieldValue request(std::string_view command, const FieldValue& payload) {
    FieldMap message;
    message.set("command", FieldValue{command});
    // For example, request("get_task", none) gives just {"command": "get_task"}.
    if (!payload.is_none()) message.set("payload", payload);
    return FieldValue::map(std::move(message));
}

FieldValue value_under(const FieldValue& reply, const char* key) {
    const FieldValue* found = reply.as_map().find(FieldValue{key});
    // Returns a copy of the value, or a none value when the key is absent.
    return found ? *found : FieldValue{};
}

}  // namespace

TCPClient::TCPClient(ClientType client_type, const std::string& host, int port)
    : client_type_(client_type) {
    socket_ = ::socket(AF_INET, SOCK_STREAM, 0);
    if (socket_ < 0) throw_os_error(errno);
    try {
        // Close-on-exec set after the socket is made, as POSIX gives it on every system: sound
        // because the program has one thread, so nothing can spawn in between.
        if (::fcntl(socket_, F_SETFD, FD_CLOEXEC) < 0) throw_os_error(errno);
        const int one = 1;
        if (::setsockopt(socket_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one) < 0)
            throw_os_error(errno);
        connect_to(socket_, resolve(host, port));
        // Identification needs the connected socket. A failure here passes to the catch below like
        // any earlier step.
        identify();
    } catch (...) {
        close();  // no client is returned, so nothing else could ever release it
        throw;
    }
}

TCPClient::~TCPClient() { close(); }

void TCPClient::identify() {
    FieldMap message;
    message.set("client_type", FieldValue{client_type_value(client_type_)});
    send_message(socket_, FieldValue::map(std::move(message)));
    const FieldValue reply = receive_message(socket_);
    // at() throws when the reply lacks the key, which leaves client_id_ unset.
    client_id_ = reply.as_map().at(FieldValue{"client_id"});
}

FieldValue TCPClient::send_request(std::string_view command, const FieldValue& payload) {
    const FieldValue message = request(command, payload);
    try {
        send_message(socket_, message);
        return receive_message(socket_);
    } catch (const ConnectionError& e) {
        close();
        throw ConnectionError(std::string("Connection error: ") + e.what());
    }
}

FieldValue TCPClient::get_task() { return value_under(send_request("get_task"), "task"); }

FieldValue TCPClient::get_all_tasks() {
    return value_under(send_request("get_all_tasks"), "tasks");
}

FieldValue TCPClient::post_task(const FieldValue& task_data, const FieldValue& target_client_id) {
    FieldMap payload;
    payload.set("target_client_id", target_client_id);
    payload.set("task", task_data);
    return send_request("post_task", FieldValue::map(std::move(payload)));
}

FieldValue TCPClient::get_user_input() {
    if (client_type_ != ClientType::BACKEND)
        throw PermissionError("Only backend clients can get user input");
    FieldValue reply;
    try {
        reply = send_request("get_user_input");
    } catch (const ConnectionError&) {
        // send_request has already closed the client by the time this none is returned.
        return FieldValue{};
    }
    return value_under(reply, "user_input");
}

FieldValue TCPClient::post_user_input(const FieldValue& user_input) {
    if (client_type_ != ClientType::FRONTEND)
        throw PermissionError("Only frontend clients can post user input");
    return send_request("post_user_input", user_input);
}

std::size_t TCPClient::post_user_input_body_size(std::size_t payload_bytes) {
    // The payload's text stands in the body as it is: measure the body around a one-byte one.
    return json_dumps(request("post_user_input", FieldValue(0)), JsonStyle::wire).size() - 1 +
           payload_bytes;
}

void TCPClient::close() noexcept {
    // The -1 check lets the destructor run harmlessly after a failed request has already closed
    // the socket.
    if (socket_ < 0) return;
    ::shutdown(socket_, SHUT_RDWR);  // fails harmlessly on a connection the peer has reset
    ::close(socket_);
    socket_ = -1;
}

}  // namespace quenmoor
