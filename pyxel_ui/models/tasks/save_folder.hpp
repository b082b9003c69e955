#pragma once
// The files of the campaign save folder: a save being written under a temporary name, and the
// removal of the temporary files that a front end killed during a save left behind.

#include <string>
#include <string_view>

namespace quenmoor {

// SAVE_FILE_DIR with `name` appended.
[[nodiscard]] std::string save_path(std::string_view name);

// An OSError "[Errno N] <system text>: '<path>'".
[[noreturn]] void throw_file_error(int err, const std::string& path);

// Creates the save folder and its missing parents; an existing folder is no error. Anything
// else in its place (a file, a link to nothing) is "Not a directory".
void create_save_folder();

// Removes the temporary save files written by processes of this machine's running boot that no
// longer run, once they are over an hour old. Finished saves never match. Best effort: what
// cannot be checked or removed stays, and the save goes on.
void remove_abandoned_saves();

// An open file descriptor, closed when this goes out of scope (-1: none).
class FileDescriptor {
public:
    explicit FileDescriptor(int fd) noexcept : fd_(fd) {}
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    ~FileDescriptor() { close(); }

    [[nodiscard]] int get() const noexcept { return fd_; }
    void reset(int fd) noexcept;
    // Closes now; the error of a close is the last word on whether the data was written.
    int close() noexcept;

private:
    int fd_;
};

// A save being written in the save folder under a name the listing never shows (it does not end
// in ".json"); the name carries this machine's boot and the writer's process, so that a later
// save can tell a file left by a killed writer. The file is removed when this goes out of
// scope, so a failed save leaves nothing behind, and a finished one only its final name.
class PendingSave {
public:
    PendingSave();
    PendingSave(const PendingSave&) = delete;
    PendingSave& operator=(const PendingSave&) = delete;
    ~PendingSave();

    // Writes the whole text and makes it durable before any name points at it.
    void write_all(std::string_view text);
    // Gives the written file the name `path`, unless an entry of that name exists: false then,
    // and nothing is changed.
    bool link_to(const std::string& path);

private:
    std::string path_;
    FileDescriptor fd_{-1};
};

}  // namespace quenmoor
