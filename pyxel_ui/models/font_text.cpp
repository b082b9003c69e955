#include "pyxel_ui/models/font_text.hpp"

#include <algorithm>
#include <array>
#include <climits>
#include <cstdint>

namespace quenmoor::font_text {

namespace {

constexpr char32_t ESCAPE_BASE = 0xDC80;  // invalid byte b (>= 0x80) -> ESCAPE_BASE + (b - 0x80)

// First code point of every run of ten Unicode decimal digits (category Nd), Unicode 14.
constexpr std::array<char32_t, 66> DIGIT_ZEROS = {
    0x30,    0x660,   0x6F0,   0x7C0,   0x966,   0x9E6,   0xA66,   0xAE6,   0xB66,   0xBE6,
    0xC66,   0xCE6,   0xD66,   0xDE6,   0xE50,   0xED0,   0xF20,   0x1040,  0x1090,  0x17E0,
    0x1810,  0x1946,  0x19D0,  0x1A80,  0x1A90,  0x1B50,  0x1BB0,  0x1C40,  0x1C50,  0xA620,
    0xA8D0,  0xA900,  0xA9D0,  0xA9F0,  0xAA50,  0xABF0,  0xFF10,  0x104A0, 0x10D30, 0x11066,
    0x110F0, 0x11136, 0x111D0, 0x112F0, 0x11450, 0x114D0, 0x11650, 0x116C0, 0x11730, 0x118E0,
    0x11950, 0x11C50, 0x11D50, 0x11DA0, 0x16A60, 0x16AC0, 0x16B50, 0x1D7CE, 0x1D7D8, 0x1D7E2,
    0x1D7EC, 0x1D7F6, 0x1E140, 0x1E2F0, 0x1E950, 0x1FBF0,
};

// Length of the valid UTF-8 sequence at s[i] and its code point, or 0 when it is not valid.
std::size_t decode_one(std::string_view s, std::size_t i, char32_t& out) noexcept {
    const auto b0 = static_cast<unsigned char>(s[i]);
    if (b0 < 0x80) {
        out = b0;
        return 1;
    }
    std::size_t len = 0;
    char32_t cp = 0;
    char32_t min = 0;
    if ((b0 & 0xE0) == 0xC0) {
        len = 2, cp = b0 & 0x1Fu, min = 0x80;
    } else if ((b0 & 0xF0) == 0xE0) {
        len = 3, cp = b0 & 0x0Fu, min = 0x800;
    } else if ((b0 & 0xF8) == 0xF0) {
        len = 4, cp = b0 & 0x07u, min = 0x10000;
    } else {
        return 0;
    }
    if (i + len > s.size()) return 0;
    for (std::size_t k = 1; k < len; ++k) {
        const auto b = static_cast<unsigned char>(s[i + k]);
        if ((b & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (b & 0x3Fu);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    out = cp;
    return len;
}

}  // namespace

std::u32string decode_utf8(std::string_view text) {
    std::u32string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        char32_t cp = 0;
        const std::size_t len = decode_one(text, i, cp);
        if (len == 0) {
            out.push_back(ESCAPE_BASE + (static_cast<unsigned char>(text[i]) - 0x80u));
            ++i;
        } else {
            out.push_back(cp);
            i += len;
        }
    }
    return out;
}

void append_utf8(std::string& out, std::u32string_view text) {
    for (const char32_t c : text) {
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
        } else if (c >= ESCAPE_BASE && c < ESCAPE_BASE + 0x80) {
            out.push_back(static_cast<char>(0x80 + (c - ESCAPE_BASE)));
        } else if (c < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (c >> 6)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else if (c < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (c >> 12)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (c >> 18)));
            out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
}

std::string encode_utf8(std::u32string_view text) {
    std::string out;
    out.reserve(text.size());
    append_utf8(out, text);
    return out;
}

std::size_t count_code_points(std::string_view text) noexcept {
    std::size_t count = 0;
    std::size_t i = 0;
    while (i < text.size()) {
        char32_t cp = 0;
        const std::size_t len = decode_one(text, i, cp);
        i += len == 0 ? 1 : len;
        ++count;
    }
    return count;
}

bool is_space(char32_t c) noexcept {
    if (c <= 0x20) return c == 0x20 || (c >= 0x09 && c <= 0x0D) || (c >= 0x1C && c <= 0x1F);
    if (c < 0x85) return false;
    return c == 0x85 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) ||
           c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

int digit_value(char32_t c) noexcept {
    if (c >= U'0' && c <= U'9') return static_cast<int>(c - U'0');
    if (c < DIGIT_ZEROS[1]) return -1;
    const auto* it = std::upper_bound(DIGIT_ZEROS.begin(), DIGIT_ZEROS.end(), c);
    const char32_t zero = *(it - 1);
    return c - zero < 10 ? static_cast<int>(c - zero) : -1;
}

std::optional<OpenTag> match_open_tag(std::u32string_view text, std::size_t p) noexcept {
    if (!starts_with_at(text, p, OPEN_TAG_START)) return std::nullopt;
    std::size_t i = p + OPEN_TAG_START.size();
    while (i < text.size() && is_space(text[i])) ++i;
    const std::size_t digits_begin = i;
    while (i < text.size() && digit_value(text[i]) >= 0) ++i;
    if (i == digits_begin || i >= text.size() || text[i] != U'>') return std::nullopt;
    return OpenTag{i + 1, digits_begin, i};
}

int tag_color_value(std::u32string_view digits) noexcept {
    std::int64_t value = 0;
    for (const char32_t c : digits) {
        value = value * 10 + digit_value(c);
        if (value > INT_MAX) return INT_MAX;
    }
    return static_cast<int>(value);
}

std::u32string strip_tags(std::u32string_view text) {
    std::u32string out;
    out.reserve(text.size());
    std::size_t p = 0;
    while (p < text.size()) {
        if (text[p] == U'<') {
            if (const auto tag = match_open_tag(text, p)) {
                p = tag->end;
                continue;
            }
            if (starts_with_at(text, p, CLOSE_TAG)) {
                p += CLOSE_TAG.size();
                continue;
            }
        }
        out.push_back(text[p++]);
    }
    return out;
}

}  // namespace quenmoor::font_text
