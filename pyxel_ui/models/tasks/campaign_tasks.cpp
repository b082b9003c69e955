// Saving the campaign state the server hands over into a new numbered file of the save folder,
// and loading every saved campaign back. A save is all or nothing and never replaces a file; a
// load skips a file it cannot read, so that one bad file does not cost the player every save.

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>  // renameat2
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "backend/utils/config.hpp"
#include "backend/utils/utilities.hpp"
#include "platform/values/errors.hpp"
#include "platform/values/json.hpp"
#include "pyxel_ui/models/tasks.hpp"

namespace quenmoor {
namespace {

// Larger files are not loaded.
constexpr std::int64_t kMaxSaveFileBytes = 1000000;

std::string save_path(std::string_view name) { return std::string(SAVE_FILE_DIR).append(name); }

std::string campaign_filename(std::int64_t number) {
    return "campaign_" + std::to_string(number) + ".json";
}

[[noreturn]] void throw_os_error(int err, const std::string& path) {
    throw OSError("[Errno " + std::to_string(err) + "] " + std::strerror(err) + ": '" + path + "'");
}

// The lowest number from `from` on whose file name the listing does not hold.
std::int64_t unused_number(const std::vector<std::string>& listing, std::int64_t from) {
    const std::unordered_set<std::string_view> taken(listing.begin(), listing.end());
    while (taken.contains(campaign_filename(from))) ++from;
    return from;
}

class FileDescriptor {
public:
    explicit FileDescriptor(int fd) noexcept : fd_(fd) {}
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    ~FileDescriptor() { close(); }

    [[nodiscard]] int get() const noexcept { return fd_; }
    void reset(int fd) noexcept {
        close();
        fd_ = fd;
    }
    // Closes now; the error of a close is the last word on whether the data was written.
    int close() noexcept {
        const int rc = fd_ >= 0 ? ::close(fd_) : 0;
        fd_ = -1;
        return rc;
    }

private:
    int fd_;
};

// A save being written under a name the listing never shows (it does not end in ".json"). It is
// removed when this goes out of scope, so a failed save leaves nothing behind, and a finished
// one only its final name.
class PendingSave {
public:
    PendingSave() {
        const std::string stem = save_path(".saving-" + std::to_string(::getpid()) + "-");
        for (int attempt = 0;; ++attempt) {
            path_ = stem + std::to_string(attempt) + ".tmp";
            // 0666 as any text file the player's programs make; the umask narrows it.
            const int fd = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (fd >= 0) {
                fd_.reset(fd);
                return;
            }
            // A name left by an earlier run that ended during a save: take the next.
            if (errno != EEXIST) throw_os_error(errno, path_);
        }
    }
    PendingSave(const PendingSave&) = delete;
    PendingSave& operator=(const PendingSave&) = delete;
    ~PendingSave() {
        fd_.close();
        ::unlink(path_.c_str());
    }

    // Writes the whole text and makes it durable before any name points at it.
    void write_all(std::string_view text) {
        while (!text.empty()) {
            const ssize_t n = ::write(fd_.get(), text.data(), text.size());
            if (n < 0) {
                if (errno == EINTR) continue;
                throw_os_error(errno, path_);
            }
            text.remove_prefix(static_cast<std::size_t>(n));
        }
        if (::fsync(fd_.get()) != 0 || fd_.close() != 0) throw_os_error(errno, path_);
    }

    // Gives the written file the name `path`, unless an entry of that name exists: false then,
    // and nothing is changed.
    bool link_to(const std::string& path) {
        if (::link(path_.c_str(), path.c_str()) == 0) return true;
        if (errno == EEXIST) return false;
        if (errno != EPERM && errno != EOPNOTSUPP && errno != ENOSYS) throw_os_error(errno, path);
        // No hard links on this disk (FAT, some network shares): a rename that refuses to
        // replace does the same in one step.
        if (::renameat2(AT_FDCWD, path_.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE) == 0)
            return true;
        if (errno == EEXIST) return false;
        throw_os_error(errno, path);
    }

private:
    std::string path_;
    FileDescriptor fd_{-1};
};

void create_save_folder() {
    const std::string folder(SAVE_FILE_DIR);
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec) throw_os_error(ec.value(), folder);
}

// The printed lines of a skipped file; its position in the listing still counts.
std::nullopt_t too_large(const std::string& name, std::int64_t size) {
    std::cout << "Save file " << name << " is too large (" << size << " bytes)" << std::endl;
    return std::nullopt;
}
std::nullopt_t unreadable(const std::string& name, std::string_view reason) {
    std::cout << "Save file " << name << " could not be read: " << reason << std::endl;
    return std::nullopt;
}

// The parsed content of one listed file, or nothing when it is skipped. The size is taken before
// anything is read, and the read stops one byte past the limit, so a file that grows meanwhile
// costs no more than that.
std::optional<FieldValue> read_save_file(const std::string& name) {
    const std::string path = save_path(name);
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return unreadable(name, std::strerror(errno));
    if (info.st_size > kMaxSaveFileBytes) return too_large(name, info.st_size);

    // Not blocking: a pipe of that name must not hold the frame.
    FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (fd.get() < 0 || ::fstat(fd.get(), &info) != 0)
        return unreadable(name, std::strerror(errno));
    if (S_ISDIR(info.st_mode)) return unreadable(name, std::strerror(EISDIR));
    if (!S_ISREG(info.st_mode)) return unreadable(name, "not a regular file");
    if (info.st_size > kMaxSaveFileBytes) return too_large(name, info.st_size);

    constexpr auto kCap = static_cast<std::size_t>(kMaxSaveFileBytes) + 1;
    std::string text(std::min(static_cast<std::size_t>(info.st_size) + 1, kCap), '\0');
    std::size_t got = 0;
    while (true) {
        if (got == text.size()) {
            if (got == kCap) break;
            text.resize(std::min(2 * got, kCap));
        }
        const ssize_t n = ::read(fd.get(), text.data() + got, text.size() - got);
        if (n < 0) {
            if (errno == EINTR) continue;
            return unreadable(name, std::strerror(errno));
        }
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    if (got > static_cast<std::size_t>(kMaxSaveFileBytes)) {
        const std::int64_t grown = ::fstat(fd.get(), &info) == 0 ? info.st_size : 0;
        return too_large(name, std::max(grown, static_cast<std::int64_t>(got)));
    }
    text.resize(got);
    try {
        return json_loads(text);
    } catch (const ValueError& e) {
        return unreadable(name, e.what());
    }
}

}  // namespace

std::string SaveCampaign::get_unused_filename() const {
    return campaign_filename(unused_number(get_campaign_filenames(), 0));
}

std::optional<FieldValue> SaveCampaign::perform(ViewManager&, UserInputManager&) {
    if (!campaign_state.is_object())
        throw TypeError(std::string("campaign_state must be an object with attributes, not ") +
                        campaign_state.kind_name());
    const FieldObject& state = campaign_state.as_object();
    // The whole text first: a value with no JSON form fails before the disk is touched.
    const std::string text =
        json_dumps(state.attributes ? FieldValue::map(*state.attributes) : FieldValue::map());

    const std::vector<std::string> listing = get_campaign_filenames();
    std::int64_t number = unused_number(listing, 0);
    create_save_folder();
    PendingSave pending;
    pending.write_all(text);
    // The listing may miss a file that holds the name (a disk that ignores case, another front
    // end saving at the same time): the link refuses it, and the next free number is tried.
    while (!pending.link_to(save_path(campaign_filename(number))))
        number = unused_number(listing, number + 1);
    return FieldValue(campaign_filename(number));
}

std::optional<FieldValue> LoadCampaign::perform(ViewManager&, UserInputManager&) {
    FieldMap answer;
    std::size_t position = 0;
    for (const std::string& name : get_campaign_filenames()) {
        if (std::optional<FieldValue> value = read_save_file(name))
            answer.set(std::to_string(position) + ": " + name, std::move(*value));
        ++position;
    }
    return FieldValue::map(std::move(answer));
}

}  // namespace quenmoor
