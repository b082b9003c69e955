// The JSON reader: the grammar and the error messages of the server language's json.loads,
// over strictly decoded UTF-8, with a bound on nesting so that no text can exhaust the stack.

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define QUENMOOR_JSON_AVX2 1
#endif

#include "platform/values/errors.hpp"
#include "platform/values/json.hpp"
#include "platform/values/utf8.hpp"
#include "platform/values/vector_paths.hpp"

namespace quenmoor {

namespace {

// The language refuses to convert integers with more digits than this.
constexpr std::size_t max_integer_digits = 4300;

// The UTF-8 decoder's failure for the first malformed sequence, worded as the language's.
[[noreturn]] void throw_utf8_error(std::string_view text, std::size_t pos) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char b0 = byte(pos);
    char hex[8];
    std::snprintf(hex, sizeof hex, "0x%02x", b0);
    const std::string prefix = "'utf-8' codec can't decode ";
    if (b0 < 0xC2 || b0 > 0xF4) {
        throw ValueError(prefix + "byte " + hex + " in position " + std::to_string(pos) +
                         ": invalid start byte");
    }
    const std::size_t need = b0 < 0xE0 ? 2 : b0 < 0xF0 ? 3 : 4;
    // How far the sequence is well-formed (the second byte's range depends on the first).
    std::size_t good = 1;
    while (good < need && pos + good < text.size()) {
        const unsigned char c = byte(pos + good);
        unsigned char lo = 0x80;
        unsigned char hi = 0xBF;
        if (good == 1) {
            if (b0 == 0xE0) lo = 0xA0;
            if (b0 == 0xED) hi = 0x9F;
            if (b0 == 0xF0) lo = 0x90;
            if (b0 == 0xF4) hi = 0x8F;
        }
        if (c < lo || c > hi) break;
        ++good;
    }
    const bool at_end = pos + good == text.size();
    const std::string where =
        good == 1
            ? "byte " + std::string(hex) + " in position " + std::to_string(pos)
            : "bytes in position " + std::to_string(pos) + "-" + std::to_string(pos + good - 1);
    throw ValueError(prefix + where +
                     (at_end ? ": unexpected end of data" : ": invalid continuation byte"));
}

void check_utf8(std::string_view text) {
    std::size_t pos = 0;
    const std::size_t n = text.size();
    while (pos < n) {
        // Skip ASCII eight bytes at a time: most texts are nearly all ASCII.
        while (pos + 8 <= n) {
            std::uint64_t word = 0;
            std::memcpy(&word, text.data() + pos, 8);
            if ((word & 0x8080808080808080ULL) != 0) break;
            pos += 8;
        }
        if (pos >= n) break;
        if (static_cast<unsigned char>(text[pos]) < 0x80) {
            ++pos;
            continue;
        }
        if (utf8::decode_one(text, pos) < 0) throw_utf8_error(text, pos);
    }
}

// Bytes that end a run of plain string content: the quote, the backslash, control characters,
// and bytes outside ASCII (whose sequence is checked before the run goes on).
constexpr std::array<bool, 256> make_string_stops() {
    std::array<bool, 256> table{};
    for (int c = 0; c < 0x20; ++c) table[c] = true;
    for (int c = 0x80; c < 0x100; ++c) table[c] = true;
    table['"'] = true;
    table['\\'] = true;
    return table;
}
constexpr auto string_stops = make_string_stops();

#if defined(QUENMOOR_JSON_AVX2)
// Past 64-byte pieces without a stop byte, where the processor has AVX2 (chosen at run time).
__attribute__((target("avx2"))) std::size_t skip_plain_wide(const char* data, std::size_t p,
                                                            std::size_t n) {
    const __m256i quote = _mm256_set1_epi8('"');
    const __m256i backslash = _mm256_set1_epi8('\\');
    const __m256i space = _mm256_set1_epi8(0x20);
    for (; p + 64 <= n; p += 64) {
        const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + p));
        const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + p + 32));
        const __m256i quotes = _mm256_or_si256(_mm256_cmpeq_epi8(a, quote),
                                               _mm256_cmpeq_epi8(b, quote));
        const __m256i backslashes = _mm256_or_si256(_mm256_cmpeq_epi8(a, backslash),
                                                    _mm256_cmpeq_epi8(b, backslash));
        // Signed bytes: below 0x20 is a control character or (negative) a byte outside ASCII.
        const __m256i low = _mm256_or_si256(_mm256_cmpgt_epi8(space, a),
                                            _mm256_cmpgt_epi8(space, b));
        const __m256i hit = _mm256_or_si256(_mm256_or_si256(quotes, backslashes), low);
        if (!_mm256_testz_si256(hit, hit)) break;
    }
    return p;
}
#endif

// The position of the first stop byte at or after `p`, or `n`, a byte at a time.
inline std::size_t find_stop_bytewise(const char* data, std::size_t p, std::size_t n) {
    while (p < n && !string_stops[static_cast<unsigned char>(data[p])]) ++p;
    return p;
}

// The same, eight bytes at a time while none of them can be a stop.
inline std::size_t find_stop_words(const char* data, std::size_t p, std::size_t n) {
    constexpr std::uint64_t ones = 0x0101010101010101ULL;
    constexpr std::uint64_t highs = 0x8080808080808080ULL;
    while (p + 8 <= n) {
        std::uint64_t w = 0;
        std::memcpy(&w, data + p, 8);
        const std::uint64_t q = w ^ (ones * '"');
        const std::uint64_t b = w ^ (ones * '\\');
        const std::uint64_t hit = ((q - ones) & ~q) | ((b - ones) & ~b) | (w - ones * 0x20) | w;
        if ((hit & highs) != 0) break;
        p += 8;
    }
    return find_stop_bytewise(data, p, n);
}

#if defined(__SSE2__)
// The same with SSE2: long runs 64 bytes to a branch (with AVX2 when `wide`), then 16 a step.
inline std::size_t find_stop_sse2(const char* data, std::size_t p, std::size_t n,
                                  [[maybe_unused]] bool wide) {
    const __m128i quote = _mm_set1_epi8('"');
    const __m128i backslash = _mm_set1_epi8('\\');
    const __m128i space = _mm_set1_epi8(0x20);
    // Signed bytes: below 0x20 is a control character or (negative) a byte outside ASCII.
    const auto hits = [&](const char* at) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
        return _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, quote), _mm_cmpeq_epi8(v, backslash)),
                            _mm_cmplt_epi8(v, space));
    };
    const auto stops = [&](const char* at) {
        return static_cast<unsigned>(_mm_movemask_epi8(hits(at)));
    };
#if defined(QUENMOOR_JSON_AVX2)
    if (wide && p + 64 <= n) p = skip_plain_wide(data, p, n);
#endif
    while (p + 64 <= n) {
        const __m128i any = _mm_or_si128(_mm_or_si128(hits(data + p), hits(data + p + 16)),
                                         _mm_or_si128(hits(data + p + 32), hits(data + p + 48)));
        if (_mm_movemask_epi8(any) != 0) break;
        p += 64;
    }
    while (p + 16 <= n) {
        if (const unsigned mask = stops(data + p); mask != 0) {
            return p + static_cast<std::size_t>(__builtin_ctz(mask));
        }
        p += 16;
    }
    if (p < n && n >= 16) {
        // The last 16 bytes of the text, without those before `p`.
        const std::size_t skip = p - (n - 16);
        const unsigned mask = stops(data + n - 16) >> skip;
        return mask != 0 ? p + static_cast<std::size_t>(__builtin_ctz(mask)) : n;
    }
    return find_stop_bytewise(data, p, n);
}
#endif

// The position of the first stop byte at or after `p`, or `n`. Task texts are mostly one long
// base64 string, so this is where the reader spends its time.
inline std::size_t find_string_stop(const char* data, std::size_t p, std::size_t n) {
    using vector_paths::Width;
    [[maybe_unused]] const Width width = vector_paths::current();
#if defined(__SSE2__)
    if (width >= Width::sse2) return find_stop_sse2(data, p, n, width >= Width::avx2);
#endif
    return find_stop_words(data, p, n);
}

inline std::size_t skip_white_space(const char* data, std::size_t p, std::size_t n) {
    while (p < n) {
        const char c = data[p];
        if (c != ' ' && c != '\t' && c != '\n' && c != '\r') break;
        ++p;
    }
    return p;
}

// A string without escapes at `p` (its opening quote): its content, with `p` moved past the
// closing quote; nothing when it has an escape or is not well formed.
std::optional<std::string_view> plain_string(std::string_view text, std::size_t& p) {
    const char* const data = text.data();
    const std::size_t n = text.size();
    std::size_t q = p + 1;
    while (true) {
        q = find_string_stop(data, q, n);
        if (q >= n) return std::nullopt;
        const auto c = static_cast<unsigned char>(data[q]);
        if (c >= 0x80) {
            if (utf8::decode_one(text, q) < 0) return std::nullopt;
            continue;
        }
        if (c != '"') return std::nullopt;
        const std::string_view content = text.substr(p + 1, q - p - 1);
        p = q + 1;
        return content;
    }
}

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

class Reader {
public:
    explicit Reader(std::string_view text) : text_(text) {}

    FieldValue document() {
        if (text_.substr(0, 3) == "\xEF\xBB\xBF")
            fail("Unexpected UTF-8 BOM (decode using utf-8-sig)", 0);
        skip_ws();
        FieldValue result = value();
        skip_ws();
        if (pos_ != text_.size()) fail("Extra data", pos_);
        return result;
    }

private:
    // "msg: line L column C (char N)", with positions counted in characters as the language does.
    [[noreturn]] void fail(const std::string& msg, std::size_t at) const {
        std::size_t line = 1;
        std::size_t chars = 0;
        std::size_t line_start_chars = 0;
        for (std::size_t i = 0; i < at && i < text_.size(); ++i) {
            const auto c = static_cast<unsigned char>(text_[i]);
            if ((c & 0xC0) == 0x80) continue;  // continuation byte: same character
            ++chars;
            if (c == '\n') {
                ++line;
                line_start_chars = chars;
            }
        }
        const std::size_t column = chars - line_start_chars + 1;
        throw ValueError(msg + ": line " + std::to_string(line) + " column " +
                         std::to_string(column) + " (char " + std::to_string(chars) + ")");
    }

    void skip_ws() { pos_ = skip_white_space(text_.data(), pos_, text_.size()); }

    bool starts_with(std::string_view word) const {
        return text_.substr(pos_, word.size()) == word;
    }

    FieldValue value() {
        if (pos_ >= text_.size()) fail("Expecting value", pos_);
        switch (text_[pos_]) {
            case '"': return FieldValue(string());
            case '{': return object();
            case '[': return array();
            case 'n':
                if (starts_with("null")) {
                    pos_ += 4;
                    return FieldValue();
                }
                break;
            case 't':
                if (starts_with("true")) {
                    pos_ += 4;
                    return FieldValue(true);
                }
                break;
            case 'f':
                if (starts_with("false")) {
                    pos_ += 5;
                    return FieldValue(false);
                }
                break;
            case 'N':
                if (starts_with("NaN")) {
                    pos_ += 3;
                    return FieldValue(std::nan(""));
                }
                break;
            case 'I':
                if (starts_with("Infinity")) {
                    pos_ += 8;
                    return FieldValue(HUGE_VAL);
                }
                break;
            case '-':
                if (starts_with("-Infinity")) {
                    pos_ += 9;
                    return FieldValue(-HUGE_VAL);
                }
                return number();
            default:
                if (text_[pos_] >= '0' && text_[pos_] <= '9') return number();
                break;
        }
        fail("Expecting value", pos_);
    }

    void enter(std::size_t at) {
        if (++depth_ > json_max_depth) {
            fail("nesting deeper than " + std::to_string(json_max_depth) + " levels", at);
        }
    }

    // Items are gathered on one scratch stack and moved into a container of the exact size at
    // its end: one allocation per container instead of a growing vector each.
    FieldValue array() {
        enter(pos_);
        ++pos_;  // '['
        const std::size_t mark = scratch_.size();
        skip_ws();
        if (pos_ < text_.size() && text_[pos_] == ']') {
            ++pos_;
        } else {
            while (true) {
                skip_ws();
                scratch_.push_back(value());
                skip_ws();
                if (pos_ < text_.size() && text_[pos_] == ']') {
                    ++pos_;
                    break;
                }
                if (pos_ >= text_.size() || text_[pos_] != ',') {
                    fail("Expecting ',' delimiter", pos_);
                }
                ++pos_;
            }
        }
        --depth_;
        const auto first = scratch_.begin() + static_cast<std::ptrdiff_t>(mark);
        FieldValue result = FieldValue::list(
            FieldList(std::make_move_iterator(first), std::make_move_iterator(scratch_.end())));
        scratch_.erase(first, scratch_.end());
        return result;
    }

    FieldValue object() {
        enter(pos_);
        ++pos_;  // '{'
        const std::size_t mark = scratch_.size();
        skip_ws();
        if (pos_ < text_.size() && text_[pos_] == '}') {
            ++pos_;
        } else {
            while (true) {
                if (pos_ >= text_.size() || text_[pos_] != '"') {
                    fail("Expecting property name enclosed in double quotes", pos_);
                }
                scratch_.emplace_back(string());
                skip_ws();
                if (pos_ >= text_.size() || text_[pos_] != ':') {
                    fail("Expecting ':' delimiter", pos_);
                }
                ++pos_;
                skip_ws();
                scratch_.push_back(value());
                skip_ws();
                if (pos_ < text_.size() && text_[pos_] == '}') {
                    ++pos_;
                    break;
                }
                if (pos_ >= text_.size() || text_[pos_] != ',') {
                    fail("Expecting ',' delimiter", pos_);
                }
                ++pos_;
                skip_ws();
            }
        }
        --depth_;
        FieldMap map;
        map.reserve((scratch_.size() - mark) / 2);
        for (std::size_t i = mark; i < scratch_.size(); i += 2) {
            map.set(std::move(scratch_[i]), std::move(scratch_[i + 1]));  // a repeat replaces
        }
        scratch_.erase(scratch_.begin() + static_cast<std::ptrdiff_t>(mark), scratch_.end());
        return FieldValue::map(std::move(map));
    }

    // Four hex digits at `at`, or -1.
    int hex4(std::size_t at) const {
        if (at + 4 > text_.size()) return -1;
        int v = 0;
        for (std::size_t i = 0; i < 4; ++i) {
            const int d = hex_value(text_[at + i]);
            if (d < 0) return -1;
            v = v * 16 + d;
        }
        return v;
    }

    std::string string() {
        const std::size_t begin = pos_;
        const char* const data = text_.data();
        const std::size_t n = text_.size();
        std::size_t run = pos_ + 1;  // past the opening quote
        std::size_t p = run;
        std::string out;
        while (true) {
            // Up to the next quote, backslash, control character or byte outside ASCII; runs
            // are appended whole.
            p = find_string_stop(data, p, n);
            if (p >= n) fail("Unterminated string starting at", begin);
            const auto c = static_cast<unsigned char>(data[p]);
            if (c >= 0x80) {
                // Everything before is ASCII or checked, so this is the text's first fault.
                if (utf8::decode_one(text_, p) < 0) throw_utf8_error(text_, p);
                continue;
            }
            if (c == '"') {
                pos_ = p + 1;
                if (out.empty()) return std::string(data + run, p - run);
                out.append(data + run, p - run);
                return out;
            }
            out.append(data + run, p - run);
            if (c != '\\') fail("Invalid control character at", p);
            pos_ = p;
            if (pos_ + 1 >= n) fail("Unterminated string starting at", begin);
            const char esc = data[pos_ + 1];
            switch (esc) {
                case '"': out.push_back('"'); break;
                case '\\': out.push_back('\\'); break;
                case '/': out.push_back('/'); break;
                case 'b': out.push_back('\b'); break;
                case 'f': out.push_back('\f'); break;
                case 'n': out.push_back('\n'); break;
                case 'r': out.push_back('\r'); break;
                case 't': out.push_back('\t'); break;
                case 'u': unicode_escape(out); break;
                default: fail("Invalid \\escape", pos_);
            }
            if (esc != 'u') pos_ += 2;
            run = p = pos_;
        }
    }

    // At a backslash followed by 'u'; appends the character and moves past its escape(s).
    void unicode_escape(std::string& out) {
        const std::size_t u_at = pos_ + 1;
        const int unit = hex4(pos_ + 2);
        if (unit < 0) fail("Invalid \\uXXXX escape", u_at);
        pos_ += 6;
        auto cp = static_cast<std::uint32_t>(unit);
        if (cp >= 0xD800 && cp <= 0xDBFF && starts_with("\\u")) {
            const int low = hex4(pos_ + 2);
            if (low < 0) fail("Invalid \\uXXXX escape", pos_ + 1);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                cp = 0x10000 + ((cp - 0xD800) << 10) + (static_cast<std::uint32_t>(low) - 0xDC00);
                pos_ += 6;
            }
        }
        if (cp >= 0xD800 && cp <= 0xDFFF) {
            // The language keeps such a character, but UTF-8 text cannot hold it.
            fail(
                "Lone surrogate \\u" + std::string(text_.substr(u_at + 1, 4)) + " is not supported",
                u_at - 1);
        }
        utf8::append(out, cp);
    }

    FieldValue number() {
        const std::size_t start = pos_;
        std::size_t p = pos_;
        const auto digit = [&](std::size_t i) {
            return i < text_.size() && text_[i] >= '0' && text_[i] <= '9';
        };
        if (text_[p] == '-') ++p;
        if (!digit(p)) fail("Expecting value", start);
        if (text_[p] == '0') {
            ++p;
        } else {
            while (digit(p)) ++p;
        }
        const std::size_t int_end = p;
        bool is_float = false;
        if (p < text_.size() && text_[p] == '.' && digit(p + 1)) {
            is_float = true;
            p += 1;
            while (digit(p)) ++p;
        }
        if (p < text_.size() && (text_[p] == 'e' || text_[p] == 'E')) {
            std::size_t q = p + 1;
            if (q < text_.size() && (text_[q] == '+' || text_[q] == '-')) ++q;
            if (digit(q)) {
                is_float = true;
                while (digit(q)) ++q;
                p = q;
            }
        }
        pos_ = p;
        const std::string_view token = text_.substr(start, p - start);
        if (!is_float) return integer(token, int_end - start);
        return FieldValue(to_double(token));
    }

    FieldValue integer(std::string_view token, std::size_t length) {
        std::int64_t v = 0;
        auto [ptr, ec] = std::from_chars(token.data(), token.data() + length, v);
        if (ec == std::errc{}) return FieldValue(v);
        const std::size_t digits = token.front() == '-' ? length - 1 : length;
        if (digits > max_integer_digits) {
            throw ValueError("Exceeds the limit (" + std::to_string(max_integer_digits) +
                             " digits) for integer string conversion: value has " +
                             std::to_string(digits) + " digits");
        }
        return FieldValue(BigInteger{std::string(token)});
    }

    static double to_double(std::string_view token) {
        double d = 0.0;
        auto [ptr, ec] = std::from_chars(token.data(), token.data() + token.size(), d);
        if (ec == std::errc{}) return d;
        // Out of range: an infinity or a zero, decided by the magnitude of the leading digit.
        const bool negative = token.front() == '-';
        const std::size_t e_at = token.find_first_of("eE");
        const std::string_view mantissa = token.substr(0, e_at);
        long long exponent = 0;
        if (e_at != std::string_view::npos) {
            std::string_view exp_text = token.substr(e_at + 1);
            const bool exp_negative = exp_text.front() == '-';
            if (exp_text.front() == '+' || exp_text.front() == '-') exp_text.remove_prefix(1);
            for (char c : exp_text) {
                exponent = std::min(exponent * 10 + (c - '0'), 1LL << 40);  // saturate
            }
            if (exp_negative) exponent = -exponent;
        }
        // Position of the first significant digit relative to the decimal point.
        const std::size_t point = mantissa.find('.');
        const std::size_t int_digits = point == std::string_view::npos ? mantissa.size() : point;
        long long lead = 0;
        bool found = false;
        for (std::size_t i = negative ? 1 : 0; i < mantissa.size(); ++i) {
            if (mantissa[i] == '.' || mantissa[i] == '0') continue;
            lead = static_cast<long long>(int_digits) - static_cast<long long>(i) -
                   (i > int_digits ? 0 : 1);
            found = true;
            break;
        }
        const bool huge = found && lead + exponent > 0;
        const double magnitude = huge ? HUGE_VAL : 0.0;
        return negative ? -magnitude : magnitude;
    }

    std::string_view text_;
    std::size_t pos_ = 0;
    std::size_t depth_ = 0;
    FieldList scratch_;
};

}  // namespace

std::optional<std::size_t> json_string_members(std::string_view text,
                                               std::span<JsonStringMember> out) {
    const char* const data = text.data();
    const std::size_t n = text.size();
    const auto at = [&](std::size_t p, char c) { return p < n && data[p] == c; };
    std::size_t p = skip_white_space(data, 0, n);
    if (!at(p, '{')) return std::nullopt;
    p = skip_white_space(data, p + 1, n);
    std::size_t count = 0;
    if (at(p, '}')) {
        ++p;
    } else {
        while (true) {
            if (!at(p, '"') || count == out.size()) return std::nullopt;
            const auto name = plain_string(text, p);
            if (!name) return std::nullopt;
            p = skip_white_space(data, p, n);
            if (!at(p, ':')) return std::nullopt;
            p = skip_white_space(data, p + 1, n);
            if (!at(p, '"')) return std::nullopt;
            const auto value = plain_string(text, p);
            if (!value) return std::nullopt;
            out[count++] = {*name, *value};
            p = skip_white_space(data, p, n);
            if (at(p, '}')) {
                ++p;
                break;
            }
            if (!at(p, ',')) return std::nullopt;
            p = skip_white_space(data, p + 1, n);
        }
    }
    if (skip_white_space(data, p, n) != n) return std::nullopt;
    return count;
}

FieldValue json_loads(std::string_view text) {
    // Bytes outside ASCII are checked where the reader meets them, in strings (anywhere else
    // they are a syntax error). The language decodes the whole text before it parses, so a
    // failure reports a malformed sequence anywhere in the text first.
    try {
        return Reader(text).document();
    } catch (const ValueError&) {
        check_utf8(text);
        throw;
    }
}

}  // namespace quenmoor
