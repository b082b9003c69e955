#include "pyxel_ui/models/tasks/save_folder.hpp"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <charconv>
#include <climits>
#include <cstring>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "backend/utils/config.hpp"
#include "platform/values/errors.hpp"

// What each system has its own call for: the text that names the running boot (empty where it
// cannot be read), and a rename that fails with EEXIST rather than replace what has the name.
#if defined(__linux__)
static std::string read_boot_id() {
    std::string text;
    if (std::FILE* file = std::fopen("/proc/sys/kernel/random/boot_id", "r")) {
        char line[64] = {};
        if (std::fgets(line, sizeof line, file) != nullptr) text = line;
        std::fclose(file);
        if (!text.empty() && text.back() == '\n') text.pop_back();
    }
    return text;
}

static int rename_without_replacing(const char* from, const char* to) {
    return ::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE);
}
#elif defined(__APPLE__)
#include <sys/sysctl.h>
#include <cctype>
static std::string read_boot_id() {
    char text[64] = {};
    std::size_t size = sizeof text - 1;
    if (::sysctlbyname("kern.bootsessionuuid", text, &size, nullptr, 0) != 0) return {};
    std::string id(text);
    // In capitals there; Linux writes it in small letters, which the check below expects.
    for (char& c : id) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return id;
}

static int rename_without_replacing(const char* from, const char* to) {
    return ::renamex_np(from, to, RENAME_EXCL);
}
#else
#error "save_folder.cpp needs this system's boot id and a rename that never replaces"
#endif

namespace quenmoor {
namespace {

// A temporary save file is named kPendingPrefix + boot id + "-" + pid + "-" + attempt +
// kPendingSuffix.
constexpr std::string_view kPendingPrefix = ".saving-";
constexpr std::string_view kPendingSuffix = ".tmp";
// A younger file is kept even when its writer is gone.
constexpr std::time_t kAbandonedAfterSeconds = 60 * 60;

// The kernel's identifier of the running boot, unique to this machine and boot: a pid is only
// meaningful together with it. "unknown" where it cannot be read, which no cleanup matches.
const std::string& boot_id() {
    static const std::string id = [] {
        const std::string text = read_boot_id();
        const bool valid =
            text.size() == 36 && text.find_first_not_of("0123456789abcdef-") == std::string::npos;
        return valid ? text : std::string("unknown");
    }();
    return id;
}

// The number written in decimal (no sign, no leading zero) after the last "-" of `s`, which is
// cut off there with it.
std::optional<long long> take_last_number(std::string_view& s) {
    const std::size_t dash = s.rfind('-');
    if (dash == std::string_view::npos) return std::nullopt;
    const std::string_view digits = s.substr(dash + 1);
    long long n = 0;
    if (std::from_chars(digits.data(), digits.data() + digits.size(), n).ec != std::errc() ||
        std::to_string(n) != digits)
        return std::nullopt;
    s = s.substr(0, dash);
    return n;
}

// The writer's pid when `name` is a temporary save file that a process of this boot wrote.
std::optional<pid_t> writer_of(std::string_view name) {
    if (!name.starts_with(kPendingPrefix) || !name.ends_with(kPendingSuffix)) return std::nullopt;
    name.remove_prefix(kPendingPrefix.size());
    name.remove_suffix(kPendingSuffix.size());
    const std::optional<long long> attempt = take_last_number(name);
    const std::optional<long long> pid = take_last_number(name);
    // kill() treats 0 and negative numbers as process groups: only a real pid may pass.
    if (!attempt || !pid || *pid <= 0 || *pid > INT_MAX || name != boot_id() || name == "unknown")
        return std::nullopt;
    return static_cast<pid_t>(*pid);
}

bool runs(pid_t pid) { return ::kill(pid, 0) == 0 || errno != ESRCH; }

}  // namespace

std::string save_path(std::string_view name) { return std::string(SAVE_FILE_DIR).append(name); }

void throw_file_error(int err, const std::string& path) {
    throw OSError("[Errno " + std::to_string(err) + "] " + std::strerror(err) + ": '" + path + "'");
}

void create_save_folder() {
    const std::string folder(SAVE_FILE_DIR);
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    // An existing folder is accepted above, so what exists in its place is something else.
    if (ec == std::errc::file_exists) ec = std::make_error_code(std::errc::not_a_directory);
    if (ec) throw_file_error(ec.value(), folder);
}

void remove_abandoned_saves() {
    const std::string folder(SAVE_FILE_DIR);
    const std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder.c_str()), ::closedir);
    if (!dir) return;
    const std::time_t now = std::time(nullptr);
    while (const dirent* entry = ::readdir(dir.get())) {
        const std::optional<pid_t> writer = writer_of(entry->d_name);
        if (!writer || runs(*writer)) continue;
        const std::string path = save_path(entry->d_name);
        struct stat info {};
        if (::lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) continue;
        if (now - info.st_mtime > kAbandonedAfterSeconds) ::unlink(path.c_str());
    }
}

void FileDescriptor::reset(int fd) noexcept {
    close();
    fd_ = fd;
}

int FileDescriptor::close() noexcept {
    const int rc = fd_ >= 0 ? ::close(fd_) : 0;
    fd_ = -1;
    return rc;
}

PendingSave::PendingSave() {
    const std::string stem =
        save_path(std::string(kPendingPrefix) + boot_id() + "-" + std::to_string(::getpid()) + "-");
    for (int attempt = 0;; ++attempt) {
        path_ = stem + std::to_string(attempt) + std::string(kPendingSuffix);
        // 0666 as any text file the player's programs make; the umask narrows it.
        const int fd = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            fd_.reset(fd);
            return;
        }
        // A name left by an earlier process of the same pid that ended during a save: take the next.
        if (errno != EEXIST) throw_file_error(errno, path_);
    }
}

PendingSave::~PendingSave() {
    fd_.close();
    ::unlink(path_.c_str());
}

void PendingSave::write_all(std::string_view text) {
    while (!text.empty()) {
        const ssize_t n = ::write(fd_.get(), text.data(), text.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            throw_file_error(errno, path_);
        }
        text.remove_prefix(static_cast<std::size_t>(n));
    }
    if (::fsync(fd_.get()) != 0 || fd_.close() != 0) throw_file_error(errno, path_);
}

bool PendingSave::link_to(const std::string& path) {
    if (::link(path_.c_str(), path.c_str()) == 0) return true;
    if (errno == EEXIST) return false;
    if (errno != EPERM && errno != EOPNOTSUPP && errno != ENOSYS) throw_file_error(errno, path);
    // No hard links on this disk (FAT, some network shares): a rename that refuses to replace
    // does the same in one step.
    if (rename_without_replacing(path_.c_str(), path.c_str()) == 0) return true;
    if (errno == EEXIST) return false;
    throw_file_error(errno, path);
}

}  // namespace quenmoor
