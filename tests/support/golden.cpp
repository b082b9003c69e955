#include "tests/support/golden.hpp"

#include <png.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <set>
#include <vector>

#include "platform/pyxel/headless.hpp"
#include "platform/pyxel/palette.hpp"
#include "platform/pyxel/png_writer.hpp"
#include "platform/pyxel/pyxel.hpp"

namespace quenmoor::testing {
namespace fs = std::filesystem;

namespace {

struct RgbImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgb;  // 3 bytes per pixel, row by row
};

// Reads a PNG as 8-bit RGB; an empty image and the reason when it cannot.
RgbImage read_png(const fs::path& path, std::string& error) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_file(&image, path.c_str()) == 0) {
        error = image.message;
        return {};
    }
    // Goldens are screens; a header claiming more is not one of ours.
    if (image.width > 1 << 14 || image.height > 1 << 14) {
        png_image_free(&image);
        error = "larger than 16384 x 16384";
        return {};
    }
    image.format = PNG_FORMAT_RGB;
    RgbImage out;
    out.width = static_cast<int>(image.width);
    out.height = static_cast<int>(image.height);
    out.rgb.resize(PNG_IMAGE_SIZE(image));
    // An alpha channel, if any, is dropped by compositing onto black.
    if (png_image_finish_read(&image, nullptr, out.rgb.data(), 0, nullptr) == 0) {
        error = image.message;
        return {};
    }
    return out;
}

RgbImage screen_rgb() {
    RgbImage out;
    out.width = pyxel::width();
    out.height = pyxel::height();
    const std::uint8_t* screen = pyxel::headless::screen();
    const std::size_t count = static_cast<std::size_t>(out.width) * static_cast<std::size_t>(out.height);
    out.rgb.reserve(count * 3);
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint32_t c = pyxel::RGB_TABLE[screen[i]];
        out.rgb.push_back(static_cast<std::uint8_t>(c >> 16));
        out.rgb.push_back(static_cast<std::uint8_t>(c >> 8));
        out.rgb.push_back(static_cast<std::uint8_t>(c));
    }
    return out;
}

// Copies of mismatched screens wait for the end of their test and are written only if it failed,
// as a test may make a screen differ on purpose. A passing test removes the copies of its goldens
// that an earlier run left.
class FailureCopies : public ::testing::EmptyTestEventListener {
public:
    static FailureCopies& instance() {
        static FailureCopies* const copies = [] {
            auto* listener = new FailureCopies;  // owned by GoogleTest once appended
            ::testing::UnitTest::GetInstance()->listeners().Append(listener);
            return listener;
        }();
        return *copies;
    }

    // The path the copy of `relative_path` gets; `screen` is empty where the screen matched.
    fs::path keep(const std::string& relative_path, RgbImage screen) {
        fs::path path = fs::path(QUENMOOR_BINARY_DIR) / "golden_failures" / relative_path;
        pending_.push_back({path, std::move(screen)});
        return path;
    }

    void OnTestEnd(const ::testing::TestInfo& test) override {
        std::set<fs::path> written;  // the first mismatch of a golden is the one to look at
        for (const auto& [path, screen] : pending_) {
            if (!test.result()->Failed()) {
                fs::remove(path);
            } else if (!screen.rgb.empty() && written.insert(path).second) {
                fs::create_directories(path.parent_path());
                std::vector<std::uint32_t> pixels;
                for (std::size_t i = 0; i < screen.rgb.size(); i += 3) {
                    pixels.push_back(std::uint32_t{screen.rgb[i]} << 16 | std::uint32_t{screen.rgb[i + 1]} << 8 |
                                     screen.rgb[i + 2]);
                }
                pyxel::write_png(path.string(), screen.width, screen.height, pixels.data());
            }
        }
        pending_.clear();
    }

private:
    struct Copy {
        fs::path path;
        RgbImage screen;
    };
    std::vector<Copy> pending_;
};

}  // namespace

bool updating_goldens() {
    const char* flag = std::getenv("UPDATE_GOLDEN");
    return flag != nullptr && std::string(flag) == "1";
}

::testing::AssertionResult screen_matches_golden(const std::string& relative_path) {
    const fs::path golden = fs::path(QUENMOOR_SOURCE_DIR) / "tests" / relative_path;
    if (updating_goldens()) {
        fs::create_directories(golden.parent_path());
        pyxel::headless::save_png(golden.string());
        std::cout << "[ golden   ] rewrote " << golden.string() << "\n";
        return ::testing::AssertionSuccess();
    }
    std::string error;
    const RgbImage expected = read_png(golden, error);
    RgbImage actual = screen_rgb();
    if (expected.rgb.empty()) {
        const fs::path copy = FailureCopies::instance().keep(relative_path, std::move(actual));
        return ::testing::AssertionFailure()
               << "cannot read golden " << golden.string() << " (" << error
               << "); the screen is saved at " << copy.string()
               << "; look at it and run with UPDATE_GOLDEN=1 to accept it";
    }
    if (expected.width != actual.width || expected.height != actual.height) {
        return ::testing::AssertionFailure()
               << "golden " << golden.string() << " is " << expected.width << " x "
               << expected.height << ", the screen " << actual.width << " x " << actual.height;
    }
    std::size_t differing = 0;
    std::size_t first = 0;
    for (std::size_t i = 0; i < actual.rgb.size(); i += 3) {
        if (actual.rgb[i] != expected.rgb[i] || actual.rgb[i + 1] != expected.rgb[i + 1] ||
            actual.rgb[i + 2] != expected.rgb[i + 2]) {
            if (differing++ == 0) first = i / 3;
        }
    }
    const auto w = static_cast<std::size_t>(actual.width);
    if (differing == 0) {
        (void)FailureCopies::instance().keep(relative_path, {});
        return ::testing::AssertionSuccess();
    }
    const fs::path copy = FailureCopies::instance().keep(relative_path, std::move(actual));
    return ::testing::AssertionFailure()
           << differing << " pixels differ from " << golden.string() << ", the first at ("
           << first % w << ", " << first / w << "); the screen is saved at " << copy.string();
}

}  // namespace quenmoor::testing
