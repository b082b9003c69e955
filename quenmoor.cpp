// The program's entry point: start-up rules, the command line, the port choice, the engine, and
// the exit status (0 normal end or cancelled dialog, 1 an escaped failure, 2 a bad command line).

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "platform/pyxel/pyxel.hpp"
#include "platform/values/errors.hpp"
#include "platform/values/print.hpp"
#include "port_dialog/ask_port.hpp"
#include "pyxel_ui/engine.hpp"

namespace fs = std::filesystem;

// The running executable's path, by each system's own call; nothing where it cannot be told.
#if defined(__linux__)
static std::optional<fs::path> executable_path() {
    std::error_code ec;
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (ec) return std::nullopt;
    return exe;
}
#elif defined(__APPLE__)
#include <mach-o/dyld.h>
static std::optional<fs::path> executable_path() {
    std::uint32_t size = 0;
    (void)_NSGetExecutablePath(nullptr, &size);  // fails, and says the size it needs
    std::string path(size, '\0');
    if (_NSGetExecutablePath(path.data(), &size) != 0) return std::nullopt;
    path.resize(std::char_traits<char>::length(path.c_str()));
    // The path it gives may pass through links and "..": resolved, as Linux gives it.
    std::error_code ec;
    fs::path exe = fs::canonical(path, ec);
    if (ec) return std::nullopt;
    return exe;
}
#else
#error "executable_path() needs this system's call for the running executable's path"
#endif

namespace {

constexpr std::string_view kProg = "quenmoor";
constexpr std::string_view kUsage = "usage: quenmoor [-h] [--dev]\n";
constexpr std::string_view kHelp =
    "usage: quenmoor [-h] [--dev]\n"
    "\n"
    "options:\n"
    "  -h, --help  show this help message and exit\n"
    "  --dev       Run in development mode\n";
constexpr const char* kDevPort = "8000";
constexpr const char* kLoopback = "127.0.0.1";

// A standard stream that is missing would be taken by the next file or socket opened, and
// printed text would go there: fill the gap with the null device first.
void ensure_standard_streams() {
    for (int fd = 0; fd <= 2; ++fd) {
        if (fcntl(fd, F_GETFD) != -1) continue;
        const int null_fd = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
        if (null_fd >= 0 && null_fd != fd) {
            dup2(null_fd, fd);
            close(null_fd);
        }
    }
}

std::optional<fs::path> executable_dir() {
    const std::optional<fs::path> exe = executable_path();
    if (!exe) return std::nullopt;
    return exe->parent_path();
}

// Started from "/" (as a desktop launcher does), go to the folder that holds the bundle.
void apply_root_rule() {
    std::error_code ec;
    if (fs::current_path(ec) != fs::path("/") || ec) return;
    const auto dir = executable_dir();
    if (!dir) return;
    if (chdir(dir->c_str()) != 0) return;
    if (chdir("../../../") != 0) return;
}

// Whether `folder` holds the resource file. Present in any form but not a regular file (a pipe,
// a folder, a link to nothing) it is refused here, never opened, so that a pipe cannot block the
// start and the program never goes on with another tree's resources and save folder.
bool holds_resource_file(const fs::path& folder) {
    const fs::path file = folder / "pyxel_ui" / "assets" / "my_resource.pyxres";
    struct stat info {};
    if (::lstat(file.c_str(), &info) != 0) return false;
    // A link to a regular file is one.
    if (::stat(file.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        throw std::runtime_error("The resource file " + file.string() + " is not a regular file");
    return true;
}

// The run-time files are found relative to the pyxel_ui folder: the first folder above the
// executable that holds its resource file, so a build tree and a copied tree both work; the
// source folder compiled in is the last resort.
void change_to_pyxel_ui_folder() {
    std::vector<fs::path> candidates;
    if (const auto dir = executable_dir()) {
        for (fs::path p = *dir;; p = p.parent_path()) {
            candidates.push_back(p);
            if (p == p.parent_path()) break;
        }
    }
    candidates.emplace_back(QUENMOOR_SOURCE_DIR);
    for (const fs::path& folder : candidates) {
        if (holds_resource_file(folder)) {
            std::error_code ec;
            fs::current_path(folder / "pyxel_ui", ec);
            return;
        }
    }
}

[[noreturn]] void usage_error(const std::string& message) {
    quenmoor::write_text(stderr, std::string(kUsage) + std::string(kProg) + ": error: " + message + "\n");
    std::exit(2);
}

[[noreturn]] void print_help() {
    quenmoor::write_text(stdout, kHelp);
    std::exit(0);
}

// The standard parser's conventions: -h/--help, unambiguous prefixes of long options, options
// that take no value refuse "=value", anything else is an unrecognised argument.
bool parse_command_line(int argc, char** argv) {
    bool dev = false;
    std::vector<std::string> unrecognized;
    bool options_done = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (options_done || arg == "--" || arg.size() < 2 || arg[0] != '-') {
            if (arg == "--") options_done = true;
            unrecognized.push_back(arg);
            continue;
        }
        if (arg[1] == '-') {
            const auto eq = arg.find('=');
            const std::string name = arg.substr(0, eq);
            const bool help = std::string_view("--help").starts_with(name);
            const bool is_dev = std::string_view("--dev").starts_with(name);
            if (!help && !is_dev) {
                unrecognized.push_back(arg);
                continue;
            }
            if (eq != std::string::npos)
                usage_error(std::string("argument ") + (help ? "-h/--help" : "--dev") +
                            ": ignored explicit argument '" + arg.substr(eq + 1) + "'");
            if (help) print_help();
            dev = true;
            continue;
        }
        if (arg[1] == 'h') {
            if (arg.size() > 2)
                usage_error("argument -h/--help: ignored explicit argument '" + arg.substr(2) + "'");
            print_help();
        }
        unrecognized.push_back(arg);
    }
    if (!unrecognized.empty()) {
        std::string joined;
        for (const auto& a : unrecognized) joined += (joined.empty() ? "" : " ") + a;
        usage_error("unrecognized arguments: " + joined);
    }
    return dev;
}

// Shows the port dialog. Returns the chosen port text, or nothing when the player cancels.
std::optional<std::string> choose_port(const char* program_name) {
    const auto dir = executable_dir();
    if (!dir)
        throw std::runtime_error("Cannot show the port dialog: the program's own folder is unknown");
    return quenmoor::port_dialog::ask_port(*dir / quenmoor::port_dialog::kProgramName, program_name);
}

int to_port(const std::string& text) {
    int port = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), port);
    if (ec != std::errc() || end != text.data() + text.size())
        throw quenmoor::ValueError("invalid literal for int() with base 10: '" + text + "'");
    return port;
}

int run(bool dev_mode, const char* program_name) {
    std::string host = QUENMOOR_DEFAULT_SERVER_HOST;
    std::string port_text;
    if (dev_mode) {
        port_text = kDevPort;
        host = kLoopback;
    } else {
        auto chosen = choose_port(program_name);
        if (!chosen) return 0;
        port_text = *chosen;
    }
    const int port = to_port(port_text);
    change_to_pyxel_ui_folder();
    quenmoor::PyxelEngine engine(port, host);
    engine.start();
    return 0;
}

void report(const char* kind, const char* message) {
    std::fflush(stdout);
    quenmoor::write_text(stderr, std::string(kind) + ": " + message + "\n");
}

}  // namespace

int main(int argc, char** argv) {
    ensure_standard_streams();
    // A reader that has gone (a closed pipe on standard output, a server that closed the
    // connection) is an error of the write, never a signal that ends the game; the port dialog
    // gets the default back (ask_port), as it relies on it.
    ::signal(SIGPIPE, SIG_IGN);
    apply_root_rule();
    try {
        const bool dev = parse_command_line(argc, argv);
        return run(dev, argc > 0 ? argv[0] : kProg.data());
    } catch (const pyxel::NoDisplay& e) {
        std::fflush(stdout);
        quenmoor::write_text(stderr, std::string(e.what()) + "\n");  // "No display: ..." names its kind itself
    } catch (const quenmoor::Error& e) {
        report(e.kind(), e.what());
    } catch (const std::bad_alloc& e) {
        report("MemoryError", e.what());
    } catch (const std::exception& e) {
        report("RuntimeError", e.what());
    }
    return 1;
}
