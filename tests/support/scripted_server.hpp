#pragma once
// Runs tools/scripted_server.py as a child process for a test: the scene is given as Python
// source, the server listens on 127.0.0.1 (port 0 picks a free one), and the messages it received
// are read back from its request log.

#include <string>
#include <vector>

namespace quenmoor::testing {

struct LoggedMessage {
    double time = 0;         // seconds since the epoch, when the server read the message
    int connection = 0;      // 1 for the first connection, 2 for the next ...
    std::string command;     // "get_all_tasks", "post_user_input", ... ; "" for identification
    std::string client_type; // the identification's client type, "" for requests
    std::string json;        // the message as the server's JSON reader saw it, re-written compactly
    bool has_payload = false;
    std::string payload_json;  // compact JSON of "payload" when present
};

class ScriptedServer {
public:
    // Starts the server and waits until it listens. Throws std::runtime_error when it cannot.
    explicit ScriptedServer(const std::string& scene_source, int port = 0);
    ~ScriptedServer();
    ScriptedServer(const ScriptedServer&) = delete;
    ScriptedServer& operator=(const ScriptedServer&) = delete;

    [[nodiscard]] int port() const { return port_; }
    [[nodiscard]] const std::string& log_path() const { return log_path_; }
    // Every message received so far, in arrival order.
    [[nodiscard]] std::vector<LoggedMessage> messages() const;
    // Only the requests with this command.
    [[nodiscard]] std::vector<LoggedMessage> requests(const std::string& command) const;
    void stop();

private:
    std::string dir_;
    std::string log_path_;
    int pid_ = -1;
    int port_ = 0;
};

}  // namespace quenmoor::testing
