/*
 * Decodes UTF-8 one code point at a time, turning each invalid byte into a lone-surrogate escape,
 * and classifies Unicode white space and decimal digits for the colour mark-up. match_open_tag
 * measures an opening tag by walking code points with is_space and digit_value. tag_color_value
 * reads the digits between the offsets it returns. strip_tags scans bytes for "<" and drops each
 * opening tag that match_open_tag accepts and each CLOSE_TAG.
 */
#include "pyxel_ui/models/font_text.hpp"

#include <algorithm>
#include <array>
#include <climits>
#include <cstdint>

#include "platform/values/utf8.hpp"

namespace quenmoor::font_text {

namespace {

// Invalid bytes 0x80-0xFF map to U+DC80-U+DCFF, so 0xFF becomes U+DCFF.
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

}  // namespace

char32_t next_code_point(std::string_view text, std::size_t& pos) noexcept {
    const std::int32_t cp = utf8::decode_one(text, pos);
    if (cp >= 0) return static_cast<char32_t>(cp);
    // A negative result marks an invalid sequence, so exactly one byte is taken here and pos steps
    // past it; a lone 0xC3 gives U+DCC3.
    return ESCAPE_BASE + (static_cast<unsigned char>(text[pos++]) - 0x80u);
}

std::size_t count_code_points(std::string_view text) noexcept {
    std::size_t count = 0;
    // Every call moves pos forward at least one byte, so the loop ends; empty text counts 0, and
    // "a" followed by 0xFF counts 2.
    for (std::size_t pos = 0; pos < text.size(); ++count) (void)next_code_point(text, pos);
    return count;
}

bool is_space(char32_t c) noexcept {
    if (c <= 0x20) return c == 0x20 || (c >= 0x09 && c <= 0x0D) || (c >= 0x1C && c <= 0x1F);
    // Code points 0x21-0x84 are never blanks, which spares the longer test below.
    if (c < 0x85) return false;
    return c == 0x85 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) ||
           c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

int digit_value(char32_t c) noexcept {
    if (c >= U'0' && c <= U'9') return static_cast<int>(c - U'0');
    // Below the second run's zero only ASCII digits qualify, and those returned above.
    if (c < DIGIT_ZEROS[1]) return -1;
    // The element before upper_bound is the last run start not above c; c >= DIGIT_ZEROS[1] keeps
    // it off begin(). U+0669 gives 9, U+066A gives -1.
    const auto* it = std::upper_bound(DIGIT_ZEROS.begin(), DIGIT_ZEROS.end(), c);
    const char32_t zero = *(it - 1);
    return c - zero < 10 ? static_cast<int>(c - zero) : -1;
}

std::optional<OpenTag> match_open_tag(std::string_view text, std::size_t p) noexcept {
    if (!starts_with_at(text, p, OPEN_TAG_START)) return std::nullopt;
    // The end of the run of characters from i on that `in_run` accepts.
    const auto run_end = [&](std::size_t i, auto in_run) {
        while (i < text.size()) {
            std::size_t next = i;
            if (!in_run(next_code_point(text, next))) break;
            i = next;
        }
        return i;
    };
    const std::size_t digits_begin = run_end(p + OPEN_TAG_START.size(), is_space);
    const std::size_t i = run_end(digits_begin, [](char32_t c) { return digit_value(c) >= 0; });
    // "<color: 12>" matches; "<color:>" and "<color:12 >" do not, since ">" must follow the digits
    // directly.
    if (i == digits_begin || i >= text.size() || text[i] != '>') return std::nullopt;
    return OpenTag{i + 1, digits_begin, i};
}

int tag_color_value(std::string_view digits) noexcept {
    std::int64_t value = 0;
    for (std::size_t pos = 0; pos < digits.size();) {
        value = value * 10 + digit_value(next_code_point(digits, pos));
        // The check runs after every digit, so value never exceeds INT_MAX*10+9 and cannot
        // overflow int64; "99999999999" gives INT_MAX.
        if (value > INT_MAX) return INT_MAX;
    }
    return static_cast<int>(value);
}

std::string strip_tags(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t p = 0;
    while (p < text.size()) {
        if (text[p] == '<') {
            if (const auto tag = match_open_tag(text, p)) {
                p = tag->end;
                continue;
            }
            if (starts_with_at(text, p, CLOSE_TAG)) {
                p += CLOSE_TAG.size();
                continue;
            }
        }
        // Other bytes, including each byte of a multi-byte character, pass through unchanged:
        // "<color:8>hit</color>!" becomes "hit!".
        out.push_back(text[p++]);
    }
    return out;
}

}  // namespace quenmoor::font_text
