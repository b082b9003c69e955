/*
 * Runs a python3 host process and starts scripted servers through it, then reads back what those
 * servers logged. ScriptedServerHost forks python3 and gives it one end of a socket pair as both
 * standard input and output, with its standard error going to a file in a temporary folder. Each
 * request is one line holding a JSON array of strings, and each answer is one line; the host must
 * first say READY. ScriptedServer writes the scene to a file and sends a "start" request, which is
 * answered with "PORT <port> <pid>". It later parses the request log it named, one JSON object per
 * line. Any failure of the host ends it and throws with the last part of its standard error.
 */
#include "tests/support/scripted_server.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

// Passed to execve so that python3 inherits the test process's environment, PATH and UPDATE_GOLDEN
// included.
extern char** environ;

namespace quenmoor::testing {
namespace {

namespace fs = std::filesystem;

const std::string kHostScript = std::string(QUENMOOR_SOURCE_DIR) + "/tests/support/scripted_server_host.py";

// The interpreter's first start can take seconds on a loaded machine; the host gives up on a
// server that does not listen after 20 s.
constexpr auto kReadyTimeout = std::chrono::seconds(60);
// Applies to each ask(), from the first byte sent to the answer's line feed.
constexpr auto kAnswerTimeout = std::chrono::seconds(30);
// A line still unfinished after this many buffered bytes fails the read rather than growing
// without end.
constexpr std::size_t kMaxAnswer = 4096;
// Only the last 4000 bytes of a standard error file go into an exception message.
constexpr std::size_t kShownError = 4000;

void write_file(const fs::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
    if (!out) throw std::runtime_error("cannot write " + path.string());
}

// The end of a file that a python3 wrote its errors into: the last lines say what went wrong.
std::string error_text(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    // A file that is missing or empty leaves the stream failed or the size at zero, and both give
    // this placeholder.
    if (!in || size <= 0) return "(nothing on its standard error)";
    // For example, a 10000-byte file skips 6000 bytes, reads the last 4000, and gets "..." in
    // front of them.
    const std::streamoff skipped = size > static_cast<std::streamoff>(kShownError) ? size - kShownError : 0;
    in.seekg(skipped);
    std::string text(static_cast<std::size_t>(size - skipped), '\0');
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    return (skipped > 0 ? "..." : "") + text;
}

// Turns a waitpid status into words, such as "exit status 3" or "signal N".
std::string describe(int status) {
    if (WIFEXITED(status)) return "exit status " + std::to_string(WEXITSTATUS(status));
    if (WIFSIGNALED(status)) return "signal " + std::to_string(WTERMSIG(status));
    return "wait status " + std::to_string(status);
}

// The program a shell would run for this name, searched for before forking.
std::string find_on_path(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::istringstream folders(path != nullptr ? path : "");
    for (std::string folder; std::getline(folders, folder, ':');) {
        // An empty PATH entry stands for the current folder, as in a shell; the first executable
        // match wins. execve does no search of its own, and doing it here keeps allocation out of
        // the forked child.
        const std::string candidate = (folder.empty() ? std::string(".") : folder) + "/" + name;
        if (access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    throw std::runtime_error("cannot start the scripted server: no " + name + " on PATH (" +
                             (path != nullptr ? path : "unset") + ")");
}

// The writer escapes control characters, so a request is always a single line, however odd its
// paths are.
std::string json_list(const std::vector<std::string>& items) {
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    writer.StartArray();
    for (const auto& item : items) writer.String(item.c_str(), static_cast<rapidjson::SizeType>(item.size()));
    writer.EndArray();
    return buffer.GetString();
}

std::string compact(const rapidjson::Value& v) {
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer, rapidjson::UTF8<>, rapidjson::UTF8<>, rapidjson::CrtAllocator,
                      rapidjson::kWriteNanAndInfFlag>
        writer(buffer);
    v.Accept(writer);
    return buffer.GetString();
}


[[noreturn]] void bad_line(const std::string& path, int number, const std::string& line, const std::string& what) {
    constexpr std::size_t kShown = 200;
    // Long lines are cut to 200 characters in the message.
    throw std::runtime_error(path + ":" + std::to_string(number) + ": " + what + ": " +
                             (line.size() > kShown ? line.substr(0, kShown) + "..." : line));
}

// One line of the request log: {"time": seconds, "connection": n, "message": value}.
LoggedMessage parse_log_line(const std::string& line, const std::string& path, int number) {
    rapidjson::Document doc;
    // The server's JSON writer spells non-finite numbers NaN and Infinity.
    doc.Parse<rapidjson::kParseNanAndInfFlag>(line.c_str(), line.size());
    if (doc.HasParseError()) bad_line(path, number, line, "not JSON");
    if (!doc.IsObject()) bad_line(path, number, line, "not an object");
    if (!doc.HasMember("time") || !doc["time"].IsNumber()) bad_line(path, number, line, "no number \"time\"");
    if (!doc.HasMember("connection") || !doc["connection"].IsInt())
        bad_line(path, number, line, "no whole number \"connection\"");
    if (!doc.HasMember("message")) bad_line(path, number, line, "no \"message\"");

    LoggedMessage m;
    m.time = doc["time"].GetDouble();
    m.connection = doc["connection"].GetInt();
    const auto& msg = doc["message"];
    m.json = compact(msg);
    // A message that is not an object keeps an empty command and client_type and no payload, so
    // requests() never matches it.
    if (msg.IsObject()) {
        if (msg.HasMember("command") && msg["command"].IsString()) m.command = msg["command"].GetString();
        if (msg.HasMember("client_type") && msg["client_type"].IsString())
            m.client_type = msg["client_type"].GetString();
        if (msg.HasMember("payload")) {
            m.has_payload = true;
            m.payload_json = compact(msg["payload"]);
        }
    }
    return m;
}


}  // namespace

TemporaryFolder::TemporaryFolder(const std::string& prefix) {
    std::string pattern = (fs::temp_directory_path() / (prefix + "_XXXXXX")).string();
    // mkdtemp fills in the XXXXXX in place, which is why the pattern is passed as writable data.
    if (mkdtemp(pattern.data()) == nullptr)
        throw std::runtime_error("cannot make a temporary folder " + pattern + ": " + std::strerror(errno));
    path_ = pattern;
}

TemporaryFolder::~TemporaryFolder() {
    // A destructor must not throw, so a failed removal is ignored.
    std::error_code ignored;
    fs::remove_all(path_, ignored);
}

ScriptedServerHost::ScriptedServerHost() : folder_("quenmoor_server_host") {
    const std::string python = find_on_path("python3");
    const std::string errors = (folder_.path() / "host.err").string();
    // O_CLOEXEC keeps this descriptor out of python3; the child's dup2 onto descriptor 2 makes a
    // copy without that flag.
    const int error_fd = open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (error_fd < 0) throw std::runtime_error("cannot create " + errors + ": " + std::strerror(errno));
    int ends[2];
    // Both ends are close-on-exec. After the parent closes its write end, a read returns 0 bytes
    // when exec succeeds and returns the errno when it fails.
    int exec_report[2];  // why exec failed; a successful exec closes it
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) {
        close(error_fd);
        throw std::runtime_error(std::string("socketpair: ") + std::strerror(errno));
    }
    if (pipe2(exec_report, O_CLOEXEC) != 0) {
        close(error_fd);
        close(ends[0]);
        close(ends[1]);
        throw std::runtime_error(std::string("pipe2: ") + std::strerror(errno));
    }
    // Built before fork, because the child may only make async-signal-safe calls.
    std::vector<char*> argv = {const_cast<char*>(python.c_str()), const_cast<char*>(kHostScript.c_str()), nullptr};
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid == 0) {
        // Only async-signal-safe calls until exec. The kernel kills the host when this thread
        // ends, by a crash or an abort too; the check covers a parent that ended before.
        if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || getppid() != parent) _exit(126);
        // The same socket end becomes both standard input and standard output of the child.
        if (dup2(ends[1], 0) < 0 || dup2(ends[1], 1) < 0 || dup2(error_fd, 2) < 0) _exit(126);
        execve(python.c_str(), argv.data(), environ);
        const int error = errno;
        (void)!write(exec_report[1], &error, sizeof error);
        _exit(127);
    }
    // Saved at once, because the close calls below may change errno.
    const int fork_error = errno;
    close(error_fd);
    // The parent closes its copy of the child's end, so a host that ends makes recv return 0
    // rather than wait.
    close(ends[1]);
    close(exec_report[1]);
    if (pid < 0) {
        close(ends[0]);
        close(exec_report[0]);
        throw std::runtime_error("cannot start " + python + ": fork: " + std::strerror(fork_error));
    }
    channel_ = ends[0];
    // Set before the checks below, so that fail() can close the channel and reap the child.
    pid_ = pid;
    int exec_error = 0;
    // Blocks until exec closes the pipe or the child writes its errno. A child that exits with 126
    // before exec also gives 0 bytes, and then read_line finds that the host ended.
    const ssize_t got = read(exec_report[0], &exec_error, sizeof exec_error);
    close(exec_report[0]);
    if (got == static_cast<ssize_t>(sizeof exec_error)) fail("cannot run " + python + ": " + std::strerror(exec_error));
    const std::string first = read_line(kReadyTimeout);
    if (first != "READY") fail(python + " " + kHostScript + " began with " + first);
}

ScriptedServerHost::~ScriptedServerHost() { end(std::chrono::seconds(10)); }

ScriptedServerHost& ScriptedServerHost::shared() {
    // Started on the first call and destroyed at program exit, which closes its input.
    static ScriptedServerHost host;
    return host;
}

std::string ScriptedServerHost::ask(const std::vector<std::string>& request) {
    if (channel_ < 0) throw std::runtime_error("the scripted server host has ended");
    const std::string line = json_list(request) + "\n";
    // send may write only part of the line, so the loop continues from the bytes already sent.
    for (std::size_t sent = 0; sent < line.size();) {
        // MSG_NOSIGNAL: a host that has ended is an error here, not a SIGPIPE for the test.
        const ssize_t n = send(channel_, line.data() + sent, line.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) fail(std::string("cannot write to the scripted server host: ") + std::strerror(errno));
        sent += static_cast<std::size_t>(n);
    }
    return read_line(kAnswerTimeout);
}

std::string ScriptedServerHost::read_line(std::chrono::steady_clock::duration timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (true) {
        // Bytes after a line feed stay in received_ for the next call. For example, receiving
        // "A\nB" returns "A" and keeps "B".
        const std::size_t end = received_.find('\n');
        if (end != std::string::npos) {
            std::string line = received_.substr(0, end);
            received_.erase(0, end + 1);
            return line;
        }
        // Checked only when no line feed has been found, so an answer of up to 4096 bytes plus its
        // line feed still passes.
        if (received_.size() > kMaxAnswer) fail("the scripted server host wrote a line of over 4096 bytes");
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) fail("no answer from the scripted server host within the time allowed");
        pollfd ready{channel_, POLLIN, 0};
        const int polled = poll(&ready, 1, static_cast<int>(left.count()));
        if (polled < 0 && errno == EINTR) continue;
        if (polled < 0) fail(std::string("poll: ") + std::strerror(errno));
        // A poll that times out loops back, and the deadline check above then fails.
        if (polled == 0) continue;
        char buffer[512];
        const ssize_t n = recv(channel_, buffer, sizeof buffer, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) fail(std::string("cannot read from the scripted server host: ") + std::strerror(errno));
        if (n == 0) fail("the scripted server host ended");
        received_.append(buffer, static_cast<std::size_t>(n));
    }
}

std::string ScriptedServerHost::end(std::chrono::steady_clock::duration grace) {
    // Closing the channel is the only request to end, so a second call finds channel_ already -1
    // and pid_ already cleared.
    if (channel_ >= 0) close(channel_);  // the host's end of input: it stops its servers and ends
    channel_ = -1;
    if (pid_ <= 0) return "ended before";
    const auto deadline = std::chrono::steady_clock::now() + grace;
    int status = 0;
    pid_t done = 0;
    // Polls every 5 ms with WNOHANG until the host is reaped or the grace period has passed.
    while ((done = waitpid(pid_, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    std::string how = done == pid_ ? describe(status) : "killed, as it did not end";
    // Still running after the grace period: killed and then reaped with a blocking wait, so no
    // zombie is left.
    if (done == 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, &status, 0);
    }
    pid_ = -1;
    return how;
}

void ScriptedServerHost::fail(const std::string& what) {
    // A short grace, because a failing host is not expected to end cleanly.
    const std::string how = end(std::chrono::seconds(2));
    throw std::runtime_error(what + " (python3 " + how + "); its standard error:\n" +
                             error_text(folder_.path() / "host.err"));
}

ScriptedServer::ScriptedServer(const std::string& scene_source, const std::vector<std::string>& options,
                               ScriptedServerHost& host)
    : folder_("quenmoor_server"), host_(host), log_path_((folder_.path() / "requests.jsonl").string()) {
    const fs::path scene = folder_.path() / "scene.py";
    write_file(scene, scene_source);
    // Port 0 lets the system pick a free port, which comes back in the answer. The options are
    // appended after these arguments.
    std::vector<std::string> request = {"start", folder_.path().string(), "--scene", scene.string(), "--port", "0",
                                        "--log", log_path_, "--max-seconds", "300"};
    request.insert(request.end(), options.begin(), options.end());
    const std::string answer = host_.ask(request);
    // "PORT <port> <pid>", or "ENDED <how>" with the reason on the server's standard error.
    std::istringstream words(answer);
    std::string word;
    // Anything other than "PORT" followed by two numbers is a failed start.
    if (words >> word && word == "PORT" && words >> port_ >> pid_) return;
    throw std::runtime_error("the scripted server did not start: " + answer + "; its standard error:\n" +
                             error_text(folder_.path() / "server.err"));
}

ScriptedServer::~ScriptedServer() {
    // Any exception is swallowed, because a destructor must not throw.
    try {
        stop();
    } catch (const std::exception&) {
        // The host has ended, and its servers with it.
    }
}

void ScriptedServer::stop() {
    if (pid_ <= 0) return;
    const pid_t pid = pid_;
    // Cleared before asking, so a stop that throws is not sent again by the destructor.
    pid_ = -1;
    const std::string answer = host_.ask({"stop", std::to_string(pid)});
    if (answer != "STOPPED") throw std::runtime_error("the scripted server host answered a stop with " + answer);
}

std::vector<LoggedMessage> ScriptedServer::messages() const {
    std::vector<LoggedMessage> result;
    std::ifstream in(log_path_, std::ios::binary);
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
        // The server writes each line whole and then its line feed: only the last line can
        // be unfinished, and only while the server is still writing it.
        if (in.eof()) break;
        result.push_back(parse_log_line(line, log_path_, number));
    }
    return result;
}

// Identification messages have an empty command, so requests("") returns them.
std::vector<LoggedMessage> ScriptedServer::requests(const std::string& command) const {
    std::vector<LoggedMessage> result;
    for (auto& m : messages())
        if (m.command == command) result.push_back(std::move(m));
    return result;
}

}  // namespace quenmoor::testing
