/*
 * Pulls one named file out of a zip archive held in memory. It finds the end-of-directory record
 * by scanning backward from the end, then walks the central directory entry by entry, comparing
 * names. It follows the match to its local header, copies or inflates the data, and checks its
 * length and CRC-32. Every field read goes through Bytes, so a field that would lie past the
 * archive's end throws std::runtime_error instead of being read.
 */
#include "platform/pyxel/zip_entry.hpp"

#include <zlib.h>

#include <cstdint>
#include <limits>
#include <stdexcept>

namespace pyxel {
namespace {

constexpr std::uint32_t kEndSignature = 0x06054b50;
constexpr std::uint32_t kDirectorySignature = 0x02014b50;
constexpr std::uint32_t kLocalSignature = 0x04034b50;
// Fixed lengths of the three records; each is followed by variable-length name, extra and comment
// fields whose lengths it records.
constexpr std::size_t kEndSize = 22;
constexpr std::size_t kDirectorySize = 46;
constexpr std::size_t kLocalSize = 30;
// The end record's trailing comment has a 16-bit length, so the record starts at most this far
// before its last possible position.
constexpr std::size_t kMaxComment = 0xFFFF;
constexpr std::uint16_t kStored = 0;
constexpr std::uint16_t kDeflated = 8;

[[noreturn]] void fail(const std::string& what) { throw std::runtime_error(what); }

// Little-endian fields at fixed offsets, every read checked against the archive's end.
class Bytes {
public:
    explicit Bytes(std::string_view data) : data_(data) {}

    std::uint32_t u16(std::size_t at) const { return get(at, 2); }
    std::uint32_t u32(std::size_t at) const { return get(at, 4); }
    std::string_view span(std::size_t at, std::size_t size) const {
        // Written as a subtraction so that at + size cannot wrap around; at equal to the size
        // gives an empty view, which is allowed.
        if (at > data_.size() || size > data_.size() - at) fail("damaged zip archive");
        return data_.substr(at, size);
    }
    std::size_t size() const { return data_.size(); }

private:
    std::uint32_t get(std::size_t at, std::size_t n) const {
        const std::string_view b = span(at, n);
        std::uint32_t v = 0;
        // Walks the bytes from last to first so the first byte ends up lowest: bytes 50 4b 05 06
        // give 0x06054b50.
        for (std::size_t i = n; i-- > 0;) v = (v << 8) | static_cast<unsigned char>(b[i]);
        return v;
    }
    std::string_view data_;
};

// The end-of-directory record: the last place its signature stands, within a comment's reach
// of the end.
std::size_t find_end_record(const Bytes& zip) {
    if (zip.size() < kEndSize) fail("not a zip archive");
    // Example: a 100-byte archive gives lowest 0, so every start from 78 down to 0 is tried.
    const std::size_t lowest = zip.size() - kEndSize > kMaxComment ? zip.size() - kEndSize - kMaxComment : 0;
    // Starting one past the last possible start and post-decrementing tests zip.size() - kEndSize
    // first and stops at lowest without wrapping when lowest is 0; the backward order returns the
    // signature nearest the end.
    for (std::size_t at = zip.size() - kEndSize + 1; at-- > lowest;) {
        if (zip.u32(at) == kEndSignature) return at;
    }
    fail("not a zip archive");
}

std::string inflate_raw(std::string_view packed, std::size_t unpacked_size) {
    std::string out(unpacked_size, '\0');
    z_stream stream{};
    // Negative window bits select a raw deflate stream with no zlib header, the form zip entries
    // store.
    if (inflateInit2(&stream, -MAX_WBITS) != Z_OK) fail("cannot start inflating");
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(packed.data()));
    stream.avail_in = static_cast<uInt>(packed.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    // One call with the whole input and an output buffer of exactly the declared size; anything
    // but a clean stream end that fills the buffer exactly counts as damage.
    const int status = inflate(&stream, Z_FINISH);
    const bool whole = status == Z_STREAM_END && stream.total_out == out.size();
    // Freed before the check so that the failing path also releases zlib's state.
    inflateEnd(&stream);
    if (!whole) fail("damaged compressed data");
    return out;
}

}  // namespace

std::string zip_entry(std::string_view archive, std::string_view name, std::size_t max_size) {
    const Bytes zip(archive);
    const std::size_t end = find_end_record(zip);
    // End-record fields: the total entry count at offset 10 and the central directory's start at
    // offset 16.
    const std::uint32_t entries = zip.u16(end + 10);
    std::size_t at = zip.u32(end + 16);
    for (std::uint32_t i = 0; i < entries; ++i) {
        if (zip.u32(at) != kDirectorySignature) fail("damaged zip directory");
        const std::uint32_t name_size = zip.u16(at + 28);
        // The next directory entry follows this one's name, extra field and comment, whose lengths
        // sit at offsets 28, 30 and 32.
        const std::size_t next =
            at + kDirectorySize + name_size + zip.u16(at + 30) + zip.u16(at + 32);
        // Names are compared byte for byte, and the first entry with the requested name wins.
        if (zip.span(at + kDirectorySize, name_size) != name) {
            at = next;
            continue;
        }
        const std::uint32_t flags = zip.u16(at + 8);
        const std::uint32_t method = zip.u16(at + 10);
        const std::uint32_t crc = zip.u32(at + 16);
        const std::uint32_t packed_size = zip.u32(at + 20);
        const std::uint32_t size = zip.u32(at + 24);
        const std::size_t local = zip.u32(at + 42);
        // Bit 0 of the general-purpose flags marks an encrypted entry.
        if ((flags & 1) != 0) fail(std::string(name) + " is encrypted");
        if (method != kStored && method != kDeflated) {
            fail(std::string(name) + " is compressed in a way this reader does not know");
        }
        // size is the unpacked size from the directory; the all-ones value is refused as well,
        // because the format writes it when the real size is kept elsewhere.
        if (size > max_size || size == std::numeric_limits<std::uint32_t>::max()) {
            fail(std::string(name) + " is larger than " + std::to_string(max_size >> 20) + " MiB");
        }
        if (zip.u32(local) != kLocalSignature) fail("damaged zip entry");
        // The local header carries its own name and extra lengths, which may differ from the
        // directory's, so the data start is computed from them.
        const std::size_t data = local + kLocalSize + zip.u16(local + 26) + zip.u16(local + 28);
        const std::string_view packed = zip.span(data, packed_size);
        std::string bytes = method == kStored ? std::string(packed) : inflate_raw(packed, size);
        // Catches a stored entry whose packed and unpacked sizes disagree.
        if (bytes.size() != size) fail("damaged zip entry");
        // The CRC-32 of the unpacked bytes must equal the value the directory recorded.
        const auto sum = crc32(0L, reinterpret_cast<const Bytef*>(bytes.data()),
                               static_cast<uInt>(bytes.size()));
        if (sum != crc) fail(std::string(name) + " does not match its checksum");
        return bytes;
    }
    fail("no " + std::string(name) + " in the archive");
}

}  // namespace pyxel
