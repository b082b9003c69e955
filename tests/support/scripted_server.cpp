#include "tests/support/scripted_server.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <rapidjson/document.h>
#include <rapidjson/writer.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace quenmoor::testing {
namespace {

const std::string kServerScript = std::string(QUENMOOR_SOURCE_DIR) + "/tools/scripted_server.py";

std::string make_temp_dir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "quenmoor_server_XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    return pattern;
}

void write_file(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
    if (!out) throw std::runtime_error("cannot write " + path);
}

std::string compact(const rapidjson::Value& v) {
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer, rapidjson::UTF8<>, rapidjson::UTF8<>, rapidjson::CrtAllocator,
                      rapidjson::kWriteNanAndInfFlag>
        writer(buffer);
    v.Accept(writer);
    return buffer.GetString();
}

int spawn(const std::vector<std::string>& args, int stdout_fd) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (stdout_fd >= 0) posix_spawn_file_actions_adddup2(&actions, stdout_fd, 1);
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) throw std::runtime_error("cannot start " + args[0]);
    return pid;
}

[[noreturn]] void bad_line(const std::string& path, int number, const std::string& line, const std::string& what) {
    constexpr std::size_t kShown = 200;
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

ScriptedServer::ScriptedServer(const std::string& scene_source, int port) {
    dir_ = make_temp_dir();
    const std::string scene = dir_ + "/scene.py";
    log_path_ = dir_ + "/requests.jsonl";
    const std::string port_file = dir_ + "/port.txt";
    write_file(scene, scene_source);
    const int out = open(port_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (out < 0) throw std::runtime_error("cannot create " + port_file);
    pid_ = spawn({"python3", kServerScript, "--scene", scene, "--port", std::to_string(port),
                  "--log", log_path_, "--max-seconds", "300"},
                 out);
    close(out);
    // The server prints "PORT <n>" once it listens.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
        std::ifstream in(port_file);
        std::string word;
        int value = 0;
        if (in >> word >> value && word == "PORT") {
            port_ = value;
            return;
        }
        int status = 0;
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            throw std::runtime_error("scripted server ended before listening (port " +
                                     std::to_string(port) + " taken, or a scene error)");
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    stop();
    throw std::runtime_error("scripted server did not start");
}

ScriptedServer::~ScriptedServer() {
    stop();
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
}

void ScriptedServer::stop() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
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

std::vector<LoggedMessage> ScriptedServer::requests(const std::string& command) const {
    std::vector<LoggedMessage> result;
    for (auto& m : messages())
        if (m.command == command) result.push_back(std::move(m));
    return result;
}

}  // namespace quenmoor::testing
