#include "port_dialog/ask_port.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string_view>

#include "port_dialog/answer.hpp"

extern char** environ;

namespace quenmoor::port_dialog {
namespace {

constexpr std::string_view kPrefix = "Cannot show the port dialog: ";

[[noreturn]] void fail(const std::string& why) {
    throw std::runtime_error(std::string(kPrefix) + why);
}

std::string errno_text(int err) { return std::strerror(err); }

// Closes the descriptor when it goes out of scope.
struct Fd {
    int fd = -1;
    ~Fd() {
        if (fd >= 0) close(fd);
    }
};

// The program's whole output, or as much of it as can still be an answer plus one byte.
std::string read_output(int fd) {
    std::string out;
    char buf[64];
    while (out.size() <= kMaxAnswerSize) {
        const ssize_t n = read(fd, buf, sizeof buf);
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR) continue;
            break;
        }
        out.append(buf, static_cast<std::size_t>(n));
    }
    return out;
}

// Close-on-exec set after the pipe is made rather than with it, as POSIX gives it on every
// system: sound because the program has one thread, so no other one can spawn in between.
void make_pipe(int ends[2]) {
    if (pipe(ends) != 0) fail("no pipe: " + errno_text(errno));
    for (int i = 0; i < 2; ++i)
        if (fcntl(ends[i], F_SETFD, FD_CLOEXEC) != 0) {
            const int err = errno;
            close(ends[0]);
            close(ends[1]);
            fail("no pipe: " + errno_text(err));
        }
}

int wait_for(pid_t pid) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0)
        if (errno != EINTR) fail("waiting for " + std::string(kProgramName) + ": " + errno_text(errno));
    return status;
}

}  // namespace

std::optional<std::string> ask_port(const std::filesystem::path& program, const char* name) {
    int ends[2];
    make_pipe(ends);
    Fd read_end{ends[0]};
    Fd write_end{ends[1]};

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, write_end.fd, STDOUT_FILENO);
    // The game ignores SIGPIPE, and an ignored signal stays ignored across exec: the dialog gets
    // the default back, so that one that writes on past its answer ends when the pipe closes.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t default_signals;
    sigemptyset(&default_signals);
    sigaddset(&default_signals, SIGPIPE);
    posix_spawnattr_setsigdefault(&attributes, &default_signals);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
    char* const argv[] = {const_cast<char*>(name), nullptr};
    pid_t pid = 0;
    const int err = posix_spawn(&pid, program.c_str(), &actions, &attributes, argv, environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    if (err != 0) fail("cannot run " + program.string() + ": " + errno_text(err));
    close(write_end.fd);
    write_end.fd = -1;

    const std::string output = read_output(read_end.fd);
    close(read_end.fd);  // a program that writes on past the answer ends on a broken pipe
    read_end.fd = -1;
    const int status = wait_for(pid);

    if (WIFSIGNALED(status))
        fail(std::string(kProgramName) + " was ended by signal " + std::to_string(WTERMSIG(status)));
    switch (WEXITSTATUS(status)) {
    case kChosen:
        if (const auto port = parse_answer(output)) return std::string(*port);
        fail(std::string(kProgramName) + " gave no valid port");
    case kCancelled:
        return std::nullopt;
    case kToolkitFailed:
        fail("the window system could not be started (is a display available? --dev skips this dialog)");
    default:
        fail(std::string(kProgramName) + " ended with status " +
             std::to_string(WEXITSTATUS(status)));
    }
}

}  // namespace quenmoor::port_dialog
