/*
 * Encodes an indexed image as a PNG and writes it in one go. write_indexed_png builds the IHDR,
 * PLTE, IDAT and IEND chunks, and chunk frames each one with its length and CRC-32. The IDAT body
 * comes from zlib_compress, which finds matches through hash chains and emits literal and match
 * symbols through literal, match and BitWriter into one fixed-Huffman block. BitWriter holds the
 * only running state: it gathers bits into bytes and is finished once, after the last symbol.
 */
#pragma once
// A small writer of 8-bit indexed PNG files for the art tools. It carries its own deflate
// (fixed Huffman codes with greedy LZ77), so the tools need no compression library; flat
// pixel art compresses well enough that way.

#include <algorithm>
#include <array>
#include <cstdint>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace quenmoor::art {

// Writes `pixels` (width * height indices into `palette`, 0xRRGGBB each) as a PNG file.
void write_indexed_png(const std::string& path, int width, int height, const std::vector<std::uint8_t>& pixels,
                       const std::vector<std::uint32_t>& palette);

// ---- implementation ----

namespace png_detail {

// Fills each byte from its least significant bit upward; finish flushes a partial last byte with
// zero padding and moves the buffer out, so it is called once.
class BitWriter {
public:
    // Deflate packs values from the least significant bit up.
    void bits(std::uint32_t value, int count) {
        for (int i = 0; i < count; ++i) push((value >> i) & 1u);
    }
    // Huffman codes go most significant bit first.
    void code(std::uint32_t value, int count) {
        // Example: for 0b110 with count 3, bits pushes 0, 1, 1 while code pushes 1, 1, 0.
        for (int i = count - 1; i >= 0; --i) push((value >> i) & 1u);
    }
    std::vector<std::uint8_t> finish() {
        if (used_ > 0) out_.push_back(current_);
        return std::move(out_);
    }

private:
    void push(std::uint32_t bit) {
        // `used_` is the next free bit position in `current_`; the eighth bit completes the byte.
        current_ = static_cast<std::uint8_t>(current_ | (bit << used_));
        if (++used_ == 8) {
            out_.push_back(current_);
            current_ = 0;
            used_ = 0;
        }
    }
    std::vector<std::uint8_t> out_;
    std::uint8_t current_ = 0;
    int used_ = 0;
};

// Fixed Huffman table for symbols 0 to 287: 0-143 take 8 bits from 0x30, 144-255 take 9 bits from
// 0x190, 256-279 take 7 bits from 0, and 280-287 take 8 bits from 0xC0. Example: 200 becomes 0x190
// + 56 = 0x1C8 in 9 bits.
inline void literal(BitWriter& out, int symbol) {
    if (symbol < 144) {
        out.code(static_cast<std::uint32_t>(0x30 + symbol), 8);
    } else if (symbol < 256) {
        out.code(static_cast<std::uint32_t>(0x190 + symbol - 144), 9);
    } else if (symbol < 280) {
        out.code(static_cast<std::uint32_t>(symbol - 256), 7);
    } else {
        out.code(static_cast<std::uint32_t>(0xC0 + symbol - 280), 8);
    }
}

// Encodes a back-reference of length 3 to 258 and distance 1 to 32768. Each base table is scanned
// downward for the last base not above the value; that base gives the code, and the remainder goes
// into its extra bits.
inline void match(BitWriter& out, int length, int distance) {
    static constexpr std::array<int, 29> kLengthBase = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                                        31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
    static constexpr std::array<int, 29> kLengthExtra = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                                         2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
    static constexpr std::array<int, 30> kDistBase = {1,   2,   3,   4,   5,   7,    9,    13,   17,   25,
                                                      33,  49,  65,  97,  129, 193,  257,  385,  513,  769,
                                                      1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
    static constexpr std::array<int, 30> kDistExtra = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                                       6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
    // Example: length 12 stops at base 11 (index 8), giving symbol 265 with one extra bit of value
    // 1; length 258 takes index 28 with no extra bits.
    std::size_t l = kLengthBase.size() - 1;
    while (kLengthBase[l] > length) --l;
    literal(out, 257 + static_cast<int>(l));
    out.bits(static_cast<std::uint32_t>(length - kLengthBase[l]), kLengthExtra[l]);
    // Distance codes are fixed 5-bit values, sent most significant bit first. Example: distance 6
    // stops at base 5, giving code 4 and one extra bit of value 1.
    std::size_t d = kDistBase.size() - 1;
    while (kDistBase[d] > distance) --d;
    out.code(static_cast<std::uint32_t>(d), 5);
    out.bits(static_cast<std::uint32_t>(distance - kDistBase[d]), kDistExtra[d]);
}

// A zlib stream: header, one fixed-Huffman deflate block, Adler-32.
inline std::vector<std::uint8_t> zlib_compress(const std::vector<std::uint8_t>& data) {
    constexpr int kWindow = 32768;
    constexpr int kMaxMatch = 258;
    constexpr int kChain = 64;
    // The hash covers three bytes; head holds the latest position for each hash, and prev links
    // each position to the previous one with the same hash, with -1 ending the chain.
    constexpr std::size_t kHashSize = 1u << 15;
    BitWriter out;
    out.bits(1, 1);  // final block
    out.bits(1, 2);  // fixed Huffman codes
    std::vector<int> head(kHashSize, -1);
    std::vector<int> prev(data.size(), -1);
    const auto hash = [&](std::size_t i) {
        return ((static_cast<std::size_t>(data[i]) << 10) ^ (static_cast<std::size_t>(data[i + 1]) << 5) ^ data[i + 2]) &
               (kHashSize - 1);
    };
    const auto insert = [&](std::size_t i) {
        // Positions within two bytes of the end have no three-byte hash, so they are never
        // inserted.
        if (i + 2 < data.size()) {
            const std::size_t h = hash(i);
            prev[i] = head[h];
            head[h] = static_cast<int>(i);
        }
    };
    std::size_t i = 0;
    while (i < data.size()) {
        int best_length = 0;
        int best_distance = 0;
        if (i + 2 < data.size()) {
            int candidate = head[hash(i)];
            // A match may not run past the data or beyond 258 bytes. It may overlap the current
            // position, because the source bytes are read from data as it stands.
            const int limit = static_cast<int>(std::min<std::size_t>(kMaxMatch, data.size() - i));
            // At most 64 candidates are tried, newest first. The walk stops at the first candidate
            // more than 32768 bytes back, since chains run from nearer to farther positions.
            for (int tries = 0; candidate >= 0 && tries < kChain; ++tries, candidate = prev[static_cast<std::size_t>(candidate)]) {
                const int distance = static_cast<int>(i) - candidate;
                if (distance > kWindow) break;
                int length = 0;
                while (length < limit && data[static_cast<std::size_t>(candidate + length)] == data[i + static_cast<std::size_t>(length)]) {
                    ++length;
                }
                // Only a strictly longer match replaces the best, so among equal lengths the
                // nearest one, found first, is kept.
                if (length > best_length) {
                    best_length = length;
                    best_distance = distance;
                    if (length == limit) break;
                }
            }
        }
        // Greedy: the longest match is taken at once, and anything under 3 bytes goes out as one
        // literal. Every position a match covers is still inserted so later searches can reach it.
        if (best_length >= 3) {
            match(out, best_length, best_distance);
            for (int k = 0; k < best_length; ++k) insert(i + static_cast<std::size_t>(k));
            i += static_cast<std::size_t>(best_length);
        } else {
            literal(out, data[i]);
            insert(i);
            ++i;
        }
    }
    literal(out, 256);  // end of block

    // Adler-32 of the uncompressed data, reduced at each step so a and b stay below 65521.
    std::uint32_t a = 1;
    std::uint32_t b = 0;
    for (std::uint8_t byte : data) {
        a = (a + byte) % 65521u;
        b = (b + a) % 65521u;
    }
    // 0x78 0x01 is a zlib header for deflate with a 32K window; the deflate body follows, then the
    // Adler-32 value with its most significant byte first.
    std::vector<std::uint8_t> stream = {0x78, 0x01};
    const std::vector<std::uint8_t> body = out.finish();
    stream.insert(stream.end(), body.begin(), body.end());
    const std::uint32_t adler = (b << 16) | a;
    for (int shift = 24; shift >= 0; shift -= 8) stream.push_back(static_cast<std::uint8_t>(adler >> shift));
    return stream;
}

// Bitwise CRC-32 with the reflected polynomial 0xEDB88320. The mask 0u - (crc & 1u) is all ones
// when the low bit is set, so the polynomial is applied without a branch. Passing an earlier
// result as crc continues that checksum.
inline std::uint32_t crc32(const std::uint8_t* data, std::size_t size, std::uint32_t crc = 0) {
    crc = ~crc;
    for (std::size_t i = 0; i < size; ++i) {
        crc ^= data[i];
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

inline void put32(std::vector<std::uint8_t>& out, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(value >> shift));
}

// Chunk layout: big-endian body length, four type bytes, the body, then a CRC over the type and
// body only, which is why start is taken after the length is written.
inline void chunk(std::vector<std::uint8_t>& out, const char* type, const std::vector<std::uint8_t>& body) {
    put32(out, static_cast<std::uint32_t>(body.size()));
    const std::size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), body.begin(), body.end());
    put32(out, crc32(out.data() + start, out.size() - start));
}

}  // namespace png_detail

inline void write_indexed_png(const std::string& path, int width, int height, const std::vector<std::uint8_t>& pixels,
                              const std::vector<std::uint32_t>& palette) {
    using namespace png_detail;
    // Rejects an empty image, a pixel count other than width * height, and a palette outside 1 to
    // 256 entries.
    if (width < 1 || height < 1 || pixels.size() != static_cast<std::size_t>(width) * static_cast<std::size_t>(height) ||
        palette.empty() || palette.size() > 256) {
        throw std::runtime_error("write_indexed_png: bad image for " + path);
    }
    std::vector<std::uint8_t> png = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    std::vector<std::uint8_t> header;
    put32(header, static_cast<std::uint32_t>(width));
    put32(header, static_cast<std::uint32_t>(height));
    header.insert(header.end(), {8, 3, 0, 0, 0});  // 8 bits, indexed, deflate, no filter choice, no interlace
    chunk(png, "IHDR", header);
    std::vector<std::uint8_t> colours;
    for (std::uint32_t rgb : palette) {
        colours.insert(colours.end(), {static_cast<std::uint8_t>(rgb >> 16), static_cast<std::uint8_t>(rgb >> 8),
                                       static_cast<std::uint8_t>(rgb)});
    }
    chunk(png, "PLTE", colours);
    std::vector<std::uint8_t> raw;
    // Each row gets a leading filter byte, hence the height extra bytes.
    raw.reserve(pixels.size() + static_cast<std::size_t>(height));
    for (int y = 0; y < height; ++y) {
        raw.push_back(0);  // filter: none
        const auto row = pixels.begin() + static_cast<std::ptrdiff_t>(y) * width;
        raw.insert(raw.end(), row, row + width);
    }
    chunk(png, "IDAT", zlib_compress(raw));
    chunk(png, "IEND", {});
    // The file is truncated and written in one call; the stream state checked afterwards covers
    // both a failed open and a failed write.
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
    if (!file) throw std::runtime_error("cannot write " + path);
}

}  // namespace quenmoor::art
