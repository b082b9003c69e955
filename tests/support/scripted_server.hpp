#pragma once
// Runs tools/scripted_server.py for a test: the scene is given as Python source, the server
// listens on a free port of 127.0.0.1, and the messages it received are read back from its
// request log. The servers of one test process are forks of one python3, the host, started on
// first use: a test does not pay for an interpreter's start. The host and its servers end with
// the test process, however it ends.

#include <sys/types.h>

#include <chrono>
#include <filesystem>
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

// A folder under the system's temporary folder, removed with everything in it when it ends.
class TemporaryFolder {
public:
    explicit TemporaryFolder(const std::string& prefix);
    ~TemporaryFolder();
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;
    [[nodiscard]] const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

// The python3 on PATH running tests/support/scripted_server_host.py. Used from one thread at a
// time.
class ScriptedServerHost {
public:
    // Starts python3 and waits until the host takes requests. Throws std::runtime_error, with
    // what python3 wrote on its standard error, when it cannot.
    ScriptedServerHost();
    // Closes the host's standard input, which ends it and its servers.
    ~ScriptedServerHost();
    ScriptedServerHost(const ScriptedServerHost&) = delete;
    ScriptedServerHost& operator=(const ScriptedServerHost&) = delete;

    // The test process's host. The kernel ends it when the thread that first asked for it ends,
    // so that is the thread that runs the tests.
    static ScriptedServerHost& shared();

    // One request, as the host reads it (a list of texts), and its one-line answer.
    std::string ask(const std::vector<std::string>& request);
    [[nodiscard]] pid_t pid() const { return pid_; }

private:
    std::string read_line(std::chrono::steady_clock::duration timeout);
    // Closes the host's input and waits for it to end, at most `grace`, then kills it; says how
    // it ended.
    std::string end(std::chrono::steady_clock::duration grace);
    // Ends the host and throws `what` with its standard error.
    [[noreturn]] void fail(const std::string& what);

    TemporaryFolder folder_;  // the host's standard error
    int channel_ = -1;        // the host's standard input and output
    pid_t pid_ = -1;
    std::string received_;    // what came after the last answer's line feed
};

class ScriptedServer {
public:
    // Starts the server and waits until it listens. `options` are more arguments of
    // tools/scripted_server.py. Throws std::runtime_error, with the server's standard error, when
    // it cannot.
    explicit ScriptedServer(const std::string& scene_source, const std::vector<std::string>& options = {},
                            ScriptedServerHost& host = ScriptedServerHost::shared());
    ~ScriptedServer();
    ScriptedServer(const ScriptedServer&) = delete;
    ScriptedServer& operator=(const ScriptedServer&) = delete;

    [[nodiscard]] int port() const { return port_; }
    [[nodiscard]] pid_t pid() const { return pid_; }
    [[nodiscard]] const std::string& log_path() const { return log_path_; }
    // Every message received so far, in arrival order.
    [[nodiscard]] std::vector<LoggedMessage> messages() const;
    // Only the requests with this command.
    [[nodiscard]] std::vector<LoggedMessage> requests(const std::string& command) const;
    void stop();

private:
    TemporaryFolder folder_;  // first: it goes after the server has stopped
    ScriptedServerHost& host_;
    std::string log_path_;
    pid_t pid_ = -1;
    int port_ = 0;
};

}  // namespace quenmoor::testing
