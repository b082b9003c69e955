#include "platform/pyxel/resource.hpp"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/pyxel/toml_reader.hpp"
#include "platform/pyxel/zip_entry.hpp"

namespace pyxel {
namespace {

constexpr const char* kTomlEntry = "pyxel_resource.toml";
constexpr std::int64_t kNewestFormat = 4;
constexpr int kMaxSide = 256;  // the engine's bank size
constexpr std::size_t kMaxImages = 3;
// Three full banks written as "255, " are under 1 MiB; anything far larger is not ours.
constexpr std::size_t kMaxTomlBytes = std::size_t{16} << 20;
constexpr std::size_t kMaxFileBytes = std::size_t{16} << 20;

[[noreturn]] void fail(const std::string& what) { throw std::runtime_error(what); }

using toml::Value;

std::int64_t integer_field(const Value& image, std::string_view key, std::size_t index) {
    const std::string where = "image " + std::to_string(index) + ": ";
    const Value* value = image.find(key);
    if (value == nullptr) fail(where + "missing '" + std::string(key) + "'");
    if (value->kind != Value::Kind::Integer) fail(where + "'" + std::string(key) + "' is not an integer");
    return value->integer;
}

ImageData read_image(const Value& image, std::size_t index) {
    const std::string where = "image " + std::to_string(index) + ": ";
    const std::int64_t width = integer_field(image, "width", index);
    const std::int64_t height = integer_field(image, "height", index);
    if (width < 1 || width > kMaxSide || height < 1 || height > kMaxSide) {
        fail(where + "size " + std::to_string(width) + " x " + std::to_string(height) +
             " is outside 1 to 256");
    }
    const Value* data = image.find("data");
    if (data == nullptr) fail(where + "missing 'data'");
    if (data->kind != Value::Kind::Array) fail(where + "'data' is not an array of rows");
    const std::vector<Value>& rows = data->items;
    if (rows.empty()) fail(where + "'data' holds no rows");
    if (rows.size() > static_cast<std::size_t>(height)) {
        fail(where + "'data' holds " + std::to_string(rows.size()) + " rows, more than the height " +
             std::to_string(height));
    }

    ImageData out;
    out.width = static_cast<int>(width);
    out.height = static_cast<int>(height);
    const auto w = static_cast<std::size_t>(width);
    out.pixels.reserve(w * static_cast<std::size_t>(height));
    for (std::size_t r = 0; r < rows.size(); ++r) {
        const std::string row_where = where + "row " + std::to_string(r) + ": ";
        if (rows[r].kind != Value::Kind::Array) fail(row_where + "not an array");
        const std::vector<Value>& row = rows[r].items;
        if (row.empty()) fail(row_where + "empty");
        if (row.size() > w) {
            fail(row_where + std::to_string(row.size()) + " values, wider than the width " +
                 std::to_string(width));
        }
        for (const Value& cell : row) {
            if (cell.kind != Value::Kind::Integer) fail(row_where + "a value is not an integer");
            if (cell.integer < 0 || cell.integer > 255) {
                fail(row_where + "value " + std::to_string(cell.integer) + " is outside 0 to 255");
            }
            out.pixels.push_back(static_cast<std::uint8_t>(cell.integer));
        }
        // A short row repeats its last value up to the width.
        const std::uint8_t last = out.pixels.back();
        out.pixels.resize(out.pixels.size() + (w - row.size()), last);
    }
    // A short row list repeats its last row down to the height.
    const std::size_t filled = out.pixels.size();
    out.pixels.resize(w * static_cast<std::size_t>(height));
    const auto last_row = out.pixels.begin() + static_cast<std::ptrdiff_t>(filled - w);
    for (std::size_t at = filled; at < out.pixels.size(); at += w) {
        std::copy_n(last_row, w, out.pixels.begin() + static_cast<std::ptrdiff_t>(at));
    }
    return out;
}

void check_image(const ImageData& image, std::size_t index) {
    if (image.width < 1 || image.width > kMaxSide || image.height < 1 || image.height > kMaxSide) {
        fail("image " + std::to_string(index) + ": size " + std::to_string(image.width) + " x " +
             std::to_string(image.height) + " is outside 1 to 256");
    }
    if (image.pixels.size() != static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height)) {
        fail("image " + std::to_string(index) + ": pixel count does not match its size");
    }
}

void append_row(std::string& out, const std::uint8_t* row, std::size_t width) {
    std::size_t kept = width;
    while (kept > 1 && row[kept - 1] == row[kept - 2]) --kept;
    out += '[';
    for (std::size_t x = 0; x < kept; ++x) {
        if (x > 0) out += ", ";
        out += std::to_string(row[x]);
    }
    out += ']';
}

std::string read_file(const std::string& path) {
    const std::unique_ptr<std::FILE, int (*)(std::FILE*)> in(std::fopen(path.c_str(), "rb"), &std::fclose);
    if (!in) fail("cannot open it");
    std::string bytes;
    char chunk[1 << 16];
    std::size_t n = 0;
    while ((n = std::fread(chunk, 1, sizeof chunk, in.get())) > 0) {
        if (bytes.size() + n > kMaxFileBytes) fail("it is larger than 16 MiB");
        bytes.append(chunk, n);
    }
    if (std::ferror(in.get()) != 0) fail("cannot read it");
    return bytes;
}

}  // namespace

std::vector<ImageData> parse_resource_toml(const std::string& toml_text) {
    const Value root = toml::parse(toml_text);

    const Value* version = root.find("format_version");
    if (version == nullptr) fail("missing 'format_version'");
    if (version->kind != Value::Kind::Integer) fail("'format_version' is not an integer");
    if (version->integer < 1 || version->integer > kNewestFormat) {
        fail("unsupported format_version " + std::to_string(version->integer) + " (1 to 4 are read)");
    }

    std::vector<ImageData> images;
    const Value* list = root.find("images");
    if (list == nullptr) return images;  // sections are optional: the banks stay as they are
    if (list->kind != Value::Kind::Array) fail("'images' is not an array of tables");
    if (list->items.size() > kMaxImages) {
        fail("the file holds " + std::to_string(list->items.size()) + " images; the engine has 3 banks");
    }
    for (std::size_t i = 0; i < list->items.size(); ++i) {
        const Value& image = list->items[i];
        if (image.kind != Value::Kind::Table) fail("image " + std::to_string(i) + ": not a table");
        images.push_back(read_image(image, i));
    }
    return images;
}

std::vector<ImageData> read_resource_images(const std::string& path) {
    try {
        return parse_resource_toml(zip_entry(read_file(path), kTomlEntry, kMaxTomlBytes));
    } catch (const std::exception& error) {
        throw std::runtime_error("cannot load resource file '" + path + "': " + error.what());
    }
}

std::string format_resource_toml(const std::vector<ImageData>& images) {
    if (images.size() > kMaxImages) fail("at most 3 images can be written");
    // Empty sections come first as plain keys: TOML puts no key after the first table.
    std::string out = "format_version = 2\ntilemaps = []\nsounds = []\nmusics = []\n";
    for (std::size_t i = 0; i < images.size(); ++i) {
        const ImageData& image = images[i];
        check_image(image, i);
        const auto w = static_cast<std::size_t>(image.width);
        std::size_t rows = static_cast<std::size_t>(image.height);
        const std::uint8_t* px = image.pixels.data();
        while (rows > 1 && std::equal(px + (rows - 1) * w, px + rows * w, px + (rows - 2) * w)) --rows;

        out += "\n[[images]]\nwidth = " + std::to_string(image.width) +
               "\nheight = " + std::to_string(image.height) + "\ndata = [";
        for (std::size_t r = 0; r < rows; ++r) {
            if (r > 0) out += ", ";
            append_row(out, px + r * w, w);
        }
        out += "]\n";
    }
    return out;
}

}  // namespace pyxel
