/*
 * Builds number modifiers, lists campaign save files and wraps text lines in colour tags, with a
 * private UTF-8 decoder and a Unicode-aware strip that serve only the colour wrapper. Each
 * modifier's lambda captures its operand by value and throws ValueError through check_overflow
 * rather than return a wrapped result. The listing's directory handle is closed by a unique_ptr
 * deleter on every exit path.
 */
#include "backend/utils/utilities.hpp"

#include <dirent.h>

#include <memory>

#include "backend/utils/config.hpp"
#include "platform/values/errors.hpp"

namespace quenmoor {
namespace {

// The server's integers do not overflow; ours refuse to instead of wrapping.
void check_overflow(bool overflowed) {
    if (overflowed) throw ValueError("integer overflow in modifier");
}

bool ends_with(std::string_view s, std::string_view suffix) {
    return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

// Decodes the code point starting at s[i] (length in *len); an invalid byte counts as itself.
char32_t decode_at(std::string_view s, std::size_t i, std::size_t* len) {
    const auto b0 = static_cast<unsigned char>(s[i]);
    // The length comes from the lead byte: 0xxxxxxx is 1, 110xxxxx 2, 1110xxxx 3, 11110xxx 4; a
    // continuation byte or 0xF8 and above gives 0. For example 0xC3 >> 5 is 6, so 2.
    std::size_t n = b0 < 0x80 ? 1 : (b0 >> 5) == 0x6 ? 2 : (b0 >> 4) == 0xE ? 3 : (b0 >> 3) == 0x1E ? 4 : 0;
    // A sequence cut off by the end of s also counts as one invalid byte, so callers always
    // advance at least one byte.
    if (n == 0 || i + n > s.size()) {
        *len = 1;
        return 0xFFFD;
    }
    char32_t cp = n == 1 ? b0 : n == 2 ? (b0 & 0x1F) : n == 3 ? (b0 & 0x0F) : (b0 & 0x07);
    for (std::size_t k = 1; k < n; ++k) {
        const auto b = static_cast<unsigned char>(s[i + k]);
        // Each trailing byte must be 10xxxxxx; otherwise only the lead byte is consumed.
        if ((b >> 6) != 0x2) {
            *len = 1;
            return 0xFFFD;
        }
        cp = (cp << 6) | (b & 0x3F);
    }
    *len = n;
    return cp;
}

// White space as the server's language strips it (Unicode's set, not only ASCII).
bool is_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || (c >= 0x1C && c <= 0x20) || c == 0x85 || c == 0xA0 ||
           c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 ||
           c == 0x202F || c == 0x205F || c == 0x3000;
}

std::string_view strip(std::string_view s) {
    std::size_t begin = 0;
    while (begin < s.size()) {
        std::size_t len = 0;
        if (!is_space(decode_at(s, begin, &len))) break;
        begin += len;
    }
    std::size_t end = s.size();
    while (end > begin) {
        std::size_t start = end - 1;
        // Steps back over at most three continuation bytes to find where the last code point
        // starts, never going before begin.
        while (start > begin && (static_cast<unsigned char>(s[start]) >> 6) == 0x2 && end - start < 4) {
            --start;
        }
        std::size_t len = 0;
        const char32_t cp = decode_at(s, start, &len);
        // Stops when the decode from start does not end exactly at end, which keeps stray
        // continuation bytes. For "ab\xC2\xA0": start is 2, U+00A0 has length 2, 2 + 2 == 4 and it
        // is a space, so end becomes 2.
        if (start + len != end || !is_space(cp)) break;
        end = start;
    }
    return s.substr(begin, end - begin);
}

}  // namespace

Modifier make_multiply_modifier(std::int64_t multiplier, std::string multiplier_text) {
    return {[multiplier](std::int64_t y) {
                std::int64_t r = 0;
                // The builtin stores the wrapped product in r and returns true on overflow; the
                // throw keeps that value from being returned.
                check_overflow(__builtin_mul_overflow(multiplier, y, &r));
                return r;
            },
            std::move(multiplier_text)};
}

Modifier make_additive_modifier(std::int64_t modifier_num) {
    // to_string already writes the "-" for negatives, so only zero and positives get a sign added:
    // 0 gives "+0".
    std::string label = (modifier_num >= 0 ? "+" : "") + std::to_string(modifier_num);
    return {[modifier_num](std::int64_t y) {
                std::int64_t r = 0;
                check_overflow(__builtin_add_overflow(modifier_num, y, &r));
                return r;
            },
            std::move(label)};
}

std::vector<std::string> get_campaign_filenames() {
    return get_campaign_filenames(std::string(SAVE_FILE_DIR));
}

std::vector<std::string> get_campaign_filenames(const std::string& folder) {
    std::vector<std::string> names;
    std::unique_ptr<DIR, int (*)(DIR*)> dir(opendir(folder.c_str()), closedir);
    if (!dir) return names;
    // readdir returns null at the end; "." and ".." are dropped by the ".json" test.
    while (const dirent* entry = readdir(dir.get())) {
        const std::string_view name = entry->d_name;
        // "campaign_" may appear anywhere in the name, not only at its start.
        if (ends_with(name, ".json") && name.find("campaign_") != std::string_view::npos) {
            names.emplace_back(name);
        }
    }
    return names;
}

std::string wrap_color_tags(std::string_view text, std::int64_t color) {
    const std::string open = "<color:" + std::to_string(color) + ">";
    std::string out;
    std::string_view rest = strip(text);
    while (true) {
        const std::size_t nl = rest.find('\n');
        // With no newline left, substr(0, npos) takes the whole rest.
        const std::string_view line = rest.substr(0, nl);
        // Empty lines, as in "a\n\nb", are skipped and get no separator; inner lines are not
        // stripped, so a line of spaces is still wrapped.
        if (!line.empty()) {
            if (!out.empty()) out += '\n';
            out.append(open).append(line).append("</color>");
        }
        if (nl == std::string_view::npos) break;
        rest.remove_prefix(nl + 1);
    }
    return out;
}

}  // namespace quenmoor
