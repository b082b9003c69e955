#pragma once
// Strict UTF-8 decoding and encoding of single code points (no overlong forms, no surrogates,
// nothing above U+10FFFF), shared by the JSON reader and writer and the value reprs.

#include <cstdint>
#include <string>
#include <string_view>

namespace quenmoor::utf8 {

// Decodes the code point at `pos` and advances past it; returns -1 (pos unchanged) when the
// bytes there are not a well-formed sequence.
inline std::int32_t decode_one(std::string_view s, std::size_t& pos) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
    const std::size_t n = s.size() - pos;
    const unsigned char b0 = byte(pos);
    if (b0 < 0x80) {
        ++pos;
        return b0;
    }
    const auto cont = [&](std::size_t i) { return (byte(pos + i) & 0xC0) == 0x80; };
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        if (n < 2 || !cont(1)) return -1;
        const std::int32_t cp = ((b0 & 0x1F) << 6) | (byte(pos + 1) & 0x3F);
        pos += 2;
        return cp;
    }
    if (b0 >= 0xE0 && b0 <= 0xEF) {
        if (n < 3 || !cont(1) || !cont(2)) return -1;
        const std::int32_t cp =
            ((b0 & 0x0F) << 12) | ((byte(pos + 1) & 0x3F) << 6) | (byte(pos + 2) & 0x3F);
        if (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF)) return -1;
        pos += 3;
        return cp;
    }
    if (b0 >= 0xF0 && b0 <= 0xF4) {
        if (n < 4 || !cont(1) || !cont(2) || !cont(3)) return -1;
        const std::int32_t cp = ((b0 & 0x07) << 18) | ((byte(pos + 1) & 0x3F) << 12) |
                                ((byte(pos + 2) & 0x3F) << 6) | (byte(pos + 3) & 0x3F);
        if (cp < 0x10000 || cp > 0x10FFFF) return -1;
        pos += 4;
        return cp;
    }
    return -1;
}

// Appends the UTF-8 form of a code point (a scalar value: not a surrogate, at most U+10FFFF).
inline void append(std::string& out, std::uint32_t cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

// True when the whole text is well-formed UTF-8.
inline bool valid(std::string_view s) {
    std::size_t pos = 0;
    while (pos < s.size()) {
        if (decode_one(s, pos) < 0) return false;
    }
    return true;
}

}  // namespace quenmoor::utf8
