#include "tests/support/golden.hpp"

#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <iostream>
#include <sstream>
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

std::uint32_t be32(const std::string& s, std::size_t at) {
    return (std::uint32_t{static_cast<unsigned char>(s[at])} << 24) |
           (std::uint32_t{static_cast<unsigned char>(s[at + 1])} << 16) |
           (std::uint32_t{static_cast<unsigned char>(s[at + 2])} << 8) |
           std::uint32_t{static_cast<unsigned char>(s[at + 3])};
}

int paeth(int a, int b, int c) {
    const int p = a + b - c;
    const int pa = std::abs(p - a);
    const int pb = std::abs(p - b);
    const int pc = std::abs(p - c);
    if (pa <= pb && pa <= pc) return a;
    return pb <= pc ? b : c;
}

// Decodes an 8-bit RGB or RGBA PNG without interlacing (what the screen dump writes) to RGB;
// an empty image and the reason when it cannot.
RgbImage read_png(const fs::path& path, std::string& error) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        error = "no such file";
        return {};
    }
    const std::string data((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (data.size() < 8 || data.compare(0, 8, std::string("\x89PNG\r\n\x1a\n", 8)) != 0) {
        error = "not a PNG file";
        return {};
    }
    RgbImage out;
    int channels = 0;
    std::string packed;
    for (std::size_t at = 8; at + 12 <= data.size();) {
        const std::uint32_t length = be32(data, at);
        if (length > data.size() - at - 12) {
            error = "truncated chunk";
            return {};
        }
        const std::string type = data.substr(at + 4, 4);
        if (type == "IHDR" && length >= 13) {
            out.width = static_cast<int>(be32(data, at + 8));
            out.height = static_cast<int>(be32(data, at + 12));
            const int depth = static_cast<unsigned char>(data[at + 16]);
            const int colour_type = static_cast<unsigned char>(data[at + 17]);
            const int interlace = static_cast<unsigned char>(data[at + 20]);
            channels = colour_type == 2 ? 3 : colour_type == 6 ? 4 : 0;
            if (depth != 8 || channels == 0 || interlace != 0 || out.width <= 0 || out.height <= 0 ||
                out.width > 1 << 14 || out.height > 1 << 14) {
                error = "only 8-bit RGB or RGBA PNGs without interlacing are read";
                return {};
            }
        } else if (type == "IDAT") {
            packed.append(data, at + 8, length);
        } else if (type == "IEND") {
            break;
        }
        at += 12 + length;
    }
    if (channels == 0) {
        error = "no image header";
        return {};
    }
    const std::size_t stride = static_cast<std::size_t>(out.width) * static_cast<std::size_t>(channels);
    const std::size_t rows = static_cast<std::size_t>(out.height);
    std::vector<std::uint8_t> raw(rows * (stride + 1));
    uLongf raw_size = static_cast<uLongf>(raw.size());
    if (uncompress(raw.data(), &raw_size, reinterpret_cast<const Bytef*>(packed.data()),
                   static_cast<uLong>(packed.size())) != Z_OK ||
        raw_size != raw.size()) {
        error = "damaged image data";
        return {};
    }
    std::vector<std::uint8_t> pixels(rows * stride);
    for (std::size_t y = 0; y < rows; ++y) {
        const std::uint8_t filter = raw[y * (stride + 1)];
        const std::uint8_t* in = &raw[y * (stride + 1) + 1];
        std::uint8_t* row = &pixels[y * stride];
        const std::uint8_t* up = y > 0 ? &pixels[(y - 1) * stride] : nullptr;
        for (std::size_t i = 0; i < stride; ++i) {
            const int a = i >= static_cast<std::size_t>(channels) ? row[i - static_cast<std::size_t>(channels)] : 0;
            const int b = up ? up[i] : 0;
            const int c = up && i >= static_cast<std::size_t>(channels) ? up[i - static_cast<std::size_t>(channels)] : 0;
            int predictor = 0;
            switch (filter) {
                case 0: predictor = 0; break;
                case 1: predictor = a; break;
                case 2: predictor = b; break;
                case 3: predictor = (a + b) / 2; break;
                case 4: predictor = paeth(a, b, c); break;
                default: error = "unknown row filter"; return {};
            }
            row[i] = static_cast<std::uint8_t>(in[i] + predictor);
        }
    }
    out.rgb.reserve(rows * static_cast<std::size_t>(out.width) * 3);
    for (std::size_t i = 0; i < pixels.size(); i += static_cast<std::size_t>(channels)) {
        out.rgb.insert(out.rgb.end(), pixels.begin() + static_cast<std::ptrdiff_t>(i),
                       pixels.begin() + static_cast<std::ptrdiff_t>(i) + 3);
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
