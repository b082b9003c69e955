// The tests' scripted server: its request log reader fails on a line it cannot read, so that a
// test never passes on messages it silently did not see; a server that cannot start says why and
// leaves nothing behind; and the servers end with the test process, however it ends.

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/scoped_env.hpp"
#include "tests/support/scripted_server.hpp"

namespace quenmoor {
namespace {

namespace fs = std::filesystem;
using testing::ScriptedServer;
using testing::ScriptedServerHost;
using testing::TemporaryFolder;

constexpr const char* kGoodLine =
    R"({"time": 1.5, "connection": 1, "message": {"command": "post_user_input", "payload": [1, NaN]}})";

// The log holds only what a test writes into it: no client connects.
void write_log(const ScriptedServer& server, const std::string& text) {
    // Truncating makes each call replace the whole log. Binary mode writes the newlines exactly as
    // given.
    std::ofstream out(server.log_path(), std::ios::trunc | std::ios::binary);
    out << text;
}

TEST(ScriptedServerLog, ReadsWholeLinesAndLeavesTheOneBeingWritten) {
    const ScriptedServer server("BATCHES = []\n");
    // The second record is cut inside a key and has no newline, like a line the server is still
    // writing. messages() must return only the first record.
    write_log(server, std::string(kGoodLine) + "\n" + R"({"time": 2, "connection": 2, "mess)");
    const auto messages = server.messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].time, 1.5);
    EXPECT_EQ(messages[0].connection, 1);
    EXPECT_EQ(messages[0].command, "post_user_input");
    // The payload comes back as compact JSON text: the spaces of the written "[1, NaN]" are
    // dropped and NaN stays as a bare token.
    EXPECT_EQ(messages[0].payload_json, "[1,NaN]");
}

TEST(ScriptedServerLog, AWholeLineItCannotReadIsAnError) {
    struct Case {
        const char* line;
        const char* why;
    };
    const Case cases[] = {
        {"not json", "not JSON"},
        {"", "not JSON"},
        {R"({"time": 1, "connection": 1, "message": {})", "not JSON"},  // cut short
        {"[1, 2]", "not an object"},
        {R"({"connection": 1, "message": {}})", "no number \"time\""},
        {R"({"time": "now", "connection": 1, "message": {}})", "no number \"time\""},
        {R"({"time": 1, "connection": 1.5, "message": {}})", "no whole number \"connection\""},
        {R"({"time": 1, "connection": 1})", "no \"message\""},
    };
    // One server serves every case, because write_log truncates and each case sees only its own
    // three lines.
    const ScriptedServer server("BATCHES = []\n");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        write_log(server, std::string(kGoodLine) + "\n" + c.line + "\n" + kGoodLine + "\n");
        try {
            (void)server.messages();
            // Reached only if messages() returned, which means the bad line was accepted.
            ADD_FAILURE() << "no error";
        } catch (const std::runtime_error& e) {
            const std::string what = e.what();
            EXPECT_NE(what.find(server.log_path() + ":2: " + c.why), std::string::npos) << what;
        }
    }
}

using quenmoor::testing::ScopedEnv;

// The owner gets read, write and execute rights so the file can run as a program found through
// PATH. The temporary stream is closed at the end of the statement, before the rights are set.
void write_program(const fs::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
    fs::permissions(path, fs::perms::owner_all);
}

// A start that must fail, with TMPDIR set to an empty folder in `temp`: its message, and whether
// it left the folder empty.
struct Failure {
    std::string message;
    bool left_nothing;
};

// Runs start with TMPDIR pointing at temp/tmp. A later case reuses the folder, since
// create_directory does not throw when it already exists. Exceptions other than std::runtime_error
// are not caught.
Failure failed_start(const TemporaryFolder& temp, const std::function<void()>& start) {
    const fs::path tmp = temp.path() / "tmp";
    fs::create_directory(tmp);
    // The message starts as "no error", so a start that does not throw fails every search for the
    // expected text.
    Failure failure{"no error", false};
    {
        const ScopedEnv tmpdir("TMPDIR", tmp.string());
        try {
            start();
        } catch (const std::runtime_error& e) {
            failure.message = e.what();
        }
    }
    // Checked after ScopedEnv has restored TMPDIR. Any file or folder the failed start left in tmp
    // makes this false.
    failure.left_nothing = fs::is_empty(tmp);
    return failure;
}

TEST(ScriptedServerStart, AnInterpreterThatCannotStartIsReportedWithWhatItSaid) {
    const TemporaryFolder temp("server_start");
    const fs::path bin = temp.path() / "bin";
    fs::create_directories(bin / "none");
    fs::create_directories(bin / "failing");
    fs::create_directories(bin / "unrunnable");
    // The script writes one line to standard error and exits with status 3. The message must carry
    // both.
    write_program(bin / "failing" / "python3", "#!/bin/sh\necho 'python3: no such version here' >&2\nexit 3\n");
    // The file exists, but its interpreter line names a missing program, so running it fails with
    // "No such file or directory".
    write_program(bin / "unrunnable" / "python3", "#!/no/such/interpreter\n");
    struct Case {
        const char* path;
        std::vector<std::string> said;
    };
    const Case cases[] = {
        {"none", {"no python3 on PATH (" + (bin / "none").string() + ")"}},
        {"failing", {"exit status 3", "its standard error:\npython3: no such version here"}},
        {"unrunnable", {"cannot run " + (bin / "unrunnable" / "python3").string() + ": No such file or directory"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        // PATH holds only this one folder, so no other python3 can be found. It is restored at the
        // end of each iteration.
        const ScopedEnv path("PATH", (bin / c.path).string());
        // Constructing the host is the whole start, and it must throw.
        const Failure failure = failed_start(temp, [] { ScriptedServerHost host; });
        for (const std::string& said : c.said) EXPECT_NE(failure.message.find(said), std::string::npos) << failure.message;
        EXPECT_TRUE(failure.left_nothing);
    }
}

TEST(ScriptedServerStart, ASceneThatFailsIsReportedWithTheServersErrors) {
    const TemporaryFolder temp("server_start");
    (void)ScriptedServerHost::shared();  // its folder is not the scene's
    struct Case {
        const char* scene;
        const char* said;
    };
    const Case cases[] = {
        {"BATCHES = 1\n", "defines no BATCHES list"},
        {"raise ValueError('no such room')\n", "ValueError: no such room"},
        {"BATCHES = [\n", "SyntaxError"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scene);
        const Failure failure = failed_start(temp, [&] { ScriptedServer server(c.scene); });
        EXPECT_NE(failure.message.find("exit status 1"), std::string::npos) << failure.message;
        EXPECT_NE(failure.message.find(c.said), std::string::npos) << failure.message;
        EXPECT_TRUE(failure.left_nothing);
    }
}

// A process that has ended: gone, or a zombie that nobody reaped.
bool ended(pid_t pid) {
    // A missing or unreadable stat file means the process is gone. The state letter sits two
    // characters after the last ')', found with rfind because the name in parentheses may itself
    // contain ')'. For example, in "123 (python3) S 1", name_end is 12 and index 14 holds 'S',
    // which counts as not ended.
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text;
    if (!std::getline(stat, text)) return true;
    const std::size_t name_end = text.rfind(')');
    return name_end == std::string::npos || name_end + 2 >= text.size() || text[name_end + 2] == 'Z' ||
           text[name_end + 2] == 'X';
}

// Neither abort nor SIGKILL runs destructors, so the host and server must end without the test
// process's cleanup.
TEST(ScriptedServerEnd, TheServerEndsWhenTheTestProcessCrashes) {
    struct Case {
        const char* name;
        void (*end)();
        int signal;
    };
    const Case cases[] = {
        {"abort", [] { std::abort(); }, SIGABRT},
        {"killed", [] { raise(SIGKILL); }, SIGKILL},
    };
    const TemporaryFolder temp("server_end");  // where the ended process's folders are left
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int report[2];
        // The pipe carries the host and server process ids from the child to the parent.
        ASSERT_EQ(pipe(report), 0);
        const pid_t test_process = fork();
        ASSERT_GE(test_process, 0);
        if (test_process == 0) {
            // A test process of its own, with its own host, that ends while its server runs.
            close(report[0]);
            // Sets TMPDIR in the child only, so its folders land in temp, which this test owns.
            setenv("TMPDIR", temp.path().c_str(), 1);
            try {
                ScriptedServerHost host;
                const ScriptedServer server("BATCHES = []\n", {}, host);
                const int ids[2] = {host.pid(), server.pid()};
                // A short write exits with status 2, which the parent then sees as too few bytes
                // read.
                if (write(report[1], ids, sizeof ids) != static_cast<ssize_t>(sizeof ids)) _exit(2);
                c.end();
            } catch (...) {
            }
            // Reached only if construction threw. _exit skips static destructors, so the parent
            // sees a normal exit instead of the expected signal.
            _exit(2);
        }
        // Closing the parent's write end lets read return 0 instead of blocking when the child
        // dies before writing.
        close(report[1]);
        int ids[2] = {0, 0};
        const ssize_t got = read(report[0], ids, sizeof ids);
        close(report[0]);
        int status = 0;
        // The child is reaped before any assertion on got, so a failed check never leaves it
        // behind.
        ASSERT_EQ(waitpid(test_process, &status, 0), test_process);
        ASSERT_EQ(got, static_cast<ssize_t>(sizeof ids)) << "the test process did not start its server";
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.signal) << status;
        // Polls every 10 ms for up to 10 seconds. A zombie left by either process counts as ended.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!(ended(ids[0]) && ended(ids[1])) && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        EXPECT_TRUE(ended(ids[0])) << "the host, process " << ids[0];
        EXPECT_TRUE(ended(ids[1])) << "the server, process " << ids[1];
    }
}

}  // namespace
}  // namespace quenmoor
