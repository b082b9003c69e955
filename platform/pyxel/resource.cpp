#include "platform/pyxel/resource.hpp"

#include <minizip/unzip.h>
#include <toml++/toml.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace pyxel {
namespace {

constexpr const char* kTomlEntry = "pyxel_resource.toml";
constexpr std::int64_t kNewestFormat = 4;
constexpr int kMaxSide = 256;  // the engine's bank size
constexpr std::size_t kMaxImages = 3;
// Three full banks written as "255, " are under 1 MiB; anything far larger is not ours.
constexpr std::size_t kMaxTomlBytes = std::size_t{16} << 20;
constexpr std::size_t kMaxFileBytes = std::size_t{16} << 20;
// toml++ makes a key or a table header of n parts into n nested tables, which it walks and frees
// by recursion, a stack frame per part; its own depth limit covers arrays and inline tables only.
// Resource files hold no dotted key and one-part headers. Eight parts leave room for a file made
// by hand, and even under the 256 nested values toml++ admits they keep the tree a few thousand
// tables deep.
constexpr std::size_t kMaxKeyParts = 8;

[[noreturn]] void fail(const std::string& what) { throw std::runtime_error(what); }

// The archive as minizip's file: the whole file is read first (bounded), so the file and the
// fuzzer take the same path through the library.
struct MemoryFile {
    std::string_view bytes;
    std::uint64_t at = 0;
};

voidpf open_memory(voidpf opaque, const void*, int) { return opaque; }

uLong read_memory(voidpf, voidpf stream, void* buffer, uLong size) {
    MemoryFile& file = *static_cast<MemoryFile*>(stream);
    const std::uint64_t n = std::min<std::uint64_t>(size, file.bytes.size() - file.at);
    std::memcpy(buffer, file.bytes.data() + file.at, n);
    file.at += n;
    return static_cast<uLong>(n);
}

uLong write_memory(voidpf, voidpf, const void*, uLong) { return 0; }

ZPOS64_T tell_memory(voidpf, voidpf stream) { return static_cast<MemoryFile*>(stream)->at; }

long seek_memory(voidpf, voidpf stream, ZPOS64_T offset, int origin) {
    MemoryFile& file = *static_cast<MemoryFile*>(stream);
    const std::uint64_t base = origin == ZLIB_FILEFUNC_SEEK_SET   ? 0
                               : origin == ZLIB_FILEFUNC_SEEK_CUR ? file.at
                                                                  : file.bytes.size();
    if (offset > file.bytes.size() - base) return -1;
    file.at = base + offset;
    return 0;
}

int close_memory(voidpf, voidpf) { return 0; }

int error_memory(voidpf, voidpf) { return 0; }

struct ZipCloser {
    void operator()(unzFile zip) const { unzClose(zip); }
};
using Zip = std::unique_ptr<std::remove_pointer_t<unzFile>, ZipCloser>;

// The unpacked pyxel_resource.toml, checked against its size and checksum.
std::string toml_entry(std::string_view archive) {
    MemoryFile file{archive};
    zlib_filefunc64_def io{&open_memory, &read_memory, &write_memory, &tell_memory,
                           &seek_memory, &close_memory, &error_memory, &file};
    const Zip zip(unzOpen2_64("", &io));
    if (!zip) fail("not a zip archive");
    const std::string name = kTomlEntry;
    const int found = unzLocateFile(zip.get(), kTomlEntry, 1);
    if (found == UNZ_END_OF_LIST_OF_FILE) fail("no " + name + " in the archive");
    if (found != UNZ_OK) fail("damaged zip directory");

    unz_file_info64 info{};
    if (unzGetCurrentFileInfo64(zip.get(), &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK) {
        fail("damaged zip directory");
    }
    if ((info.flag & 1) != 0) fail(name + " is encrypted");
    if (info.compression_method != 0 && info.compression_method != Z_DEFLATED) {
        fail(name + " is compressed in a way this reader does not know");
    }
    // The size comes from the directory; minizip never unpacks more than it, so this bounds
    // whatever the compressed data holds.
    if (info.uncompressed_size > kMaxTomlBytes) fail(name + " is larger than 16 MiB");
    if (unzOpenCurrentFile(zip.get()) != UNZ_OK) fail("damaged zip entry");
    std::string text(static_cast<std::size_t>(info.uncompressed_size), '\0');
    const int read = unzReadCurrentFile(zip.get(), text.data(), static_cast<unsigned>(text.size()));
    // Closing checks the checksum, but only once the whole entry was read.
    const int closed = unzCloseCurrentFile(zip.get());
    if (read == Z_DATA_ERROR) fail("damaged compressed data");
    if (read < 0 || static_cast<std::size_t>(read) != text.size()) fail("damaged zip entry");
    if (closed == UNZ_CRCERROR) fail(name + " does not match its checksum");
    if (closed != UNZ_OK) fail("damaged zip entry");
    return text;
}

std::int64_t integer_field(const toml::table& image, std::string_view key, std::size_t index) {
    const std::string where = "image " + std::to_string(index) + ": ";
    const toml::node* value = image.get(key);
    if (value == nullptr) fail(where + "missing '" + std::string(key) + "'");
    if (!value->is_integer()) fail(where + "'" + std::string(key) + "' is not an integer");
    return value->as_integer()->get();
}

ImageData read_image(const toml::table& image, std::size_t index) {
    const std::string where = "image " + std::to_string(index) + ": ";
    const std::int64_t width = integer_field(image, "width", index);
    const std::int64_t height = integer_field(image, "height", index);
    if (width < 1 || width > kMaxSide || height < 1 || height > kMaxSide) {
        fail(where + "size " + std::to_string(width) + " x " + std::to_string(height) +
             " is outside 1 to 256");
    }
    const toml::node* data = image.get("data");
    if (data == nullptr) fail(where + "missing 'data'");
    if (!data->is_array()) fail(where + "'data' is not an array of rows");
    const toml::array& rows = *data->as_array();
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
        if (!rows[r].is_array()) fail(row_where + "not an array");
        const toml::array& row = *rows[r].as_array();
        if (row.empty()) fail(row_where + "empty");
        if (row.size() > w) {
            fail(row_where + std::to_string(row.size()) + " values, wider than the width " +
                 std::to_string(width));
        }
        for (const toml::node& cell : row) {
            if (!cell.is_integer()) fail(row_where + "a value is not an integer");
            const std::int64_t value = cell.as_integer()->get();
            if (value < 0 || value > 255) {
                fail(row_where + "value " + std::to_string(value) + " is outside 0 to 255");
            }
            out.pixels.push_back(static_cast<std::uint8_t>(value));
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

[[noreturn]] void fail_at(std::string_view text, std::size_t at, const std::string& what) {
    const auto before = text.substr(0, at);
    fail("bad TOML at line " + std::to_string(std::count(before.begin(), before.end(), '\n') + 1) + ": " +
         what);
}

// The keys and table headers of a TOML text, each checked against kMaxKeyParts. Only as much of
// TOML is read as tells keys from strings, comments and values; whatever toml++ refuses may be
// read any way here, since toml++ stops at it.
class KeyPartScan {
public:
    explicit KeyPartScan(std::string_view text) : text_(text) {}

    void run() {
        std::vector<char> open;  // the '[' and '{' of the values being read
        bool key_next = true;
        while (at_ < text_.size()) {
            const char c = text_[at_];
            if (c == '#') {
                while (at_ < text_.size() && text_[at_] != '\n') ++at_;
            } else if (c == '\n') {
                ++at_;
                key_next = key_next || open.empty();
            } else if (c == ' ' || c == '\t' || c == '\r') {
                ++at_;
            } else if (key_next && open.empty() && c == '[') {
                ++at_;
                if (peek() == '[') ++at_;
                skip_blanks();
                key("a table header");
                key_next = false;  // its closing brackets then pop nothing
            } else if (key_next && (is_bare(c) || c == '"' || c == '\'')) {
                key("a key");
                key_next = false;
            } else if (c == '"' || c == '\'') {
                skip_string();
            } else {
                ++at_;
                if (c == '[' || c == '{') open.push_back(c);
                if ((c == ']' || c == '}') && !open.empty()) open.pop_back();
                key_next = (c == '{' || c == ',') && !open.empty() && open.back() == '{';
            }
        }
    }

private:
    static bool is_bare(char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
               c == '-';
    }

    char peek(std::size_t ahead = 0) const {
        return at_ + ahead < text_.size() ? text_[at_ + ahead] : '\0';
    }

    void skip_blanks() {
        while (peek() == ' ' || peek() == '\t') ++at_;
    }

    // From its opening quote past its closing one: basic and literal, one line or several.
    void skip_string() {
        const char quote = text_[at_];
        const bool basic = quote == '"';
        if (peek(1) == quote && peek(2) == quote) {
            at_ += 3;
            while (at_ < text_.size()) {
                if (basic && text_[at_] == '\\') {
                    at_ += 2;
                } else if (peek() == quote && peek(1) == quote && peek(2) == quote) {
                    at_ += 3;
                    // Up to two more quotes end the string's text.
                    for (int extra = 0; extra < 2 && peek() == quote; ++extra) ++at_;
                    return;
                } else {
                    ++at_;
                }
            }
            return;
        }
        ++at_;
        while (at_ < text_.size() && text_[at_] != '\n') {
            const char c = text_[at_++];
            if (c == quote) return;
            if (basic && c == '\\' && peek() != '\n') ++at_;
        }
    }

    void key(const char* what) {
        const std::size_t start = at_;
        for (std::size_t parts = 1;; ++parts) {
            if (parts > kMaxKeyParts) {
                fail_at(text_, start, std::string(what) + " of more than " + std::to_string(kMaxKeyParts) +
                                          " parts, which resource files do not hold");
            }
            if (peek() == '"' || peek() == '\'') {
                skip_string();
            } else {
                while (is_bare(peek())) ++at_;
            }
            skip_blanks();
            if (peek() != '.') return;
            ++at_;
            skip_blanks();
        }
    }

    std::string_view text_;
    std::size_t at_ = 0;
};

}  // namespace

std::vector<ImageData> parse_resource_toml(const std::string& toml_text) {
    // Resource files are ASCII. toml++ 3.3 reaches undefined behaviour on some documents that
    // are not TOML, where a Latin, Greek or Cyrillic letter follows a key or a value, so no other
    // byte reaches it.
    const auto other = std::find_if(toml_text.begin(), toml_text.end(),
                                    [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
    if (other != toml_text.end()) {
        fail_at(toml_text, static_cast<std::size_t>(other - toml_text.begin()),
                "a byte outside ASCII, which resource files do not hold");
    }
    KeyPartScan(toml_text).run();
    toml::table root;
    try {
        root = toml::parse(toml_text);
    } catch (const toml::parse_error& error) {
        fail("bad TOML at line " + std::to_string(error.source().begin.line) + ": " +
             std::string(error.description()));
    }

    const toml::node* version = root.get("format_version");
    if (version == nullptr) fail("missing 'format_version'");
    if (!version->is_integer()) fail("'format_version' is not an integer");
    const std::int64_t format = version->as_integer()->get();
    if (format < 1 || format > kNewestFormat) {
        fail("unsupported format_version " + std::to_string(format) + " (1 to 4 are read)");
    }

    std::vector<ImageData> images;
    const toml::node* list = root.get("images");
    if (list == nullptr) return images;  // sections are optional: the banks stay as they are
    if (!list->is_array()) fail("'images' is not an array of tables");
    const toml::array& tables = *list->as_array();
    if (tables.size() > kMaxImages) {
        fail("the file holds " + std::to_string(tables.size()) + " images; the engine has 3 banks");
    }
    for (std::size_t i = 0; i < tables.size(); ++i) {
        if (!tables[i].is_table()) fail("image " + std::to_string(i) + ": not a table");
        images.push_back(read_image(*tables[i].as_table(), i));
    }
    return images;
}

std::vector<ImageData> read_resource_archive(std::string_view archive) {
    return parse_resource_toml(toml_entry(archive));
}

std::vector<ImageData> read_resource_images(const std::string& path) {
    try {
        return read_resource_archive(read_file(path));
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
