#pragma once
// A fresh folder <root> under the system's temporary folder, with <root>/pyxel_ui the working
// folder while it lives, as the program runs in its pyxel_ui folder. The old working folder
// comes back and <root> is removed when it ends. Also whole-file reading and writing.

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>

namespace quenmoor::testing {

class TemporaryWorkingFolder {
public:
    explicit TemporaryWorkingFolder(const std::string& prefix) : old_cwd_(std::filesystem::current_path()) {
        std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "_XXXXXX")).string();
        if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot make a temporary folder");
        root_ = pattern;
        std::filesystem::create_directory(root_ / "pyxel_ui");
        std::filesystem::current_path(root_ / "pyxel_ui");
    }
    ~TemporaryWorkingFolder() {
        std::error_code ignored;
        std::filesystem::current_path(old_cwd_, ignored);
        std::filesystem::remove_all(root_, ignored);
    }
    TemporaryWorkingFolder(const TemporaryWorkingFolder&) = delete;
    TemporaryWorkingFolder& operator=(const TemporaryWorkingFolder&) = delete;

    [[nodiscard]] const std::filesystem::path& root() const noexcept { return root_; }

private:
    std::filesystem::path old_cwd_;
    std::filesystem::path root_;
};

inline std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

inline void write_file(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

}  // namespace quenmoor::testing
