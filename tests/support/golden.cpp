#include "tests/support/golden.hpp"

#include <png.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <vector>

#include "platform/pyxel/headless.hpp"
#include "platform/pyxel/palette.hpp"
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

fs::path failure_copy(const std::string& relative_path) {
    fs::path out = fs::path(QUENMOOR_BINARY_DIR) / "golden_failures" / relative_path;
    fs::create_directories(out.parent_path());
    return out;
}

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
    if (expected.rgb.empty()) {
        const fs::path actual = failure_copy(relative_path);
        pyxel::headless::save_png(actual.string());
        return ::testing::AssertionFailure()
               << "cannot read golden " << golden.string() << " (" << error
               << "); the screen is saved at " << actual.string()
               << "; look at it and run with UPDATE_GOLDEN=1 to accept it";
    }
    const RgbImage actual = screen_rgb();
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
    if (differing == 0) return ::testing::AssertionSuccess();
    const fs::path copy = failure_copy(relative_path);
    pyxel::headless::save_png(copy.string());
    const auto w = static_cast<std::size_t>(actual.width);
    return ::testing::AssertionFailure()
           << differing << " pixels differ from " << golden.string() << ", the first at ("
           << first % w << ", " << first / w << "); the screen is saved at " << copy.string();
}

}  // namespace quenmoor::testing
