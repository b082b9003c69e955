#include "platform/pyxel/png_writer.hpp"

#include <zlib.h>

#include <cerrno>
#include <cstring>
#include <cstdio>
#include <stdexcept>
#include <vector>

namespace pyxel {

namespace {

void put_u32(std::string& out, std::uint32_t value) {
    out.push_back(static_cast<char>((value >> 24) & 0xFF));
    out.push_back(static_cast<char>((value >> 16) & 0xFF));
    out.push_back(static_cast<char>((value >> 8) & 0xFF));
    out.push_back(static_cast<char>(value & 0xFF));
}

void put_chunk(std::string& out, const char (&type)[5], const std::string& body) {
    put_u32(out, static_cast<std::uint32_t>(body.size()));
    const std::size_t start = out.size();
    out.append(type, 4);
    out += body;
    const auto* bytes = reinterpret_cast<const Bytef*>(out.data() + start);
    put_u32(out, static_cast<std::uint32_t>(crc32(0L, bytes, static_cast<uInt>(out.size() - start))));
}

}  // namespace

std::string encode_png(int width, int height, const std::uint32_t* rgb) {
    if (width <= 0 || height <= 0) {
        throw std::invalid_argument("a PNG needs a positive size");
    }
    const auto w = static_cast<std::size_t>(width);
    const auto h = static_cast<std::size_t>(height);
    // Each row: filter byte 0, then R, G, B per pixel.
    std::vector<Bytef> raw;
    raw.reserve(h * (1 + w * 3));
    for (std::size_t y = 0; y < h; ++y) {
        raw.push_back(0);
        for (std::size_t x = 0; x < w; ++x) {
            const std::uint32_t p = rgb[y * w + x];
            raw.push_back(static_cast<Bytef>((p >> 16) & 0xFF));
            raw.push_back(static_cast<Bytef>((p >> 8) & 0xFF));
            raw.push_back(static_cast<Bytef>(p & 0xFF));
        }
    }
    uLongf packed_size = compressBound(static_cast<uLong>(raw.size()));
    std::string packed(packed_size, '\0');
    if (compress2(reinterpret_cast<Bytef*>(packed.data()), &packed_size, raw.data(),
                  static_cast<uLong>(raw.size()), 6) != Z_OK) {
        throw std::runtime_error("PNG compression failed");
    }
    packed.resize(packed_size);

    std::string header;
    put_u32(header, static_cast<std::uint32_t>(width));
    put_u32(header, static_cast<std::uint32_t>(height));
    header += std::string("\x08\x02\x00\x00\x00", 5);  // 8 bits, RGB, deflate, no filter, no interlace

    std::string out("\x89PNG\r\n\x1a\n", 8);
    put_chunk(out, "IHDR", header);
    put_chunk(out, "IDAT", packed);
    put_chunk(out, "IEND", "");
    return out;
}

void write_png(const std::string& path, int width, int height, const std::uint32_t* rgb) {
    const std::string png = encode_png(width, height, rgb);
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        throw std::runtime_error("cannot write " + path + ": " + std::strerror(errno));
    }
    const bool written = std::fwrite(png.data(), 1, png.size(), file) == png.size();
    if (std::fclose(file) != 0 || !written) {
        throw std::runtime_error("cannot write " + path);
    }
}

}  // namespace pyxel
