// The JSON reader: the grammar and the error messages of the server language's json.loads, over
// strictly decoded UTF-8, with a bound on nesting so that no text can exhaust the stack.

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <system_error>

#include "platform/values/errors.hpp"
#include "platform/values/json.hpp"
#include "platform/values/utf8.hpp"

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
    while (pos < text.size()) {
        if (utf8::decode_one(text, pos) < 0) throw_utf8_error(text, pos);
    }
}

std::size_t skip_white_space(std::string_view text, std::size_t p) {
    while (p < text.size() &&
           (text[p] == ' ' || text[p] == '\t' || text[p] == '\n' || text[p] == '\r')) {
        ++p;
    }
    return p;
}

// Bytes that end a run of plain string content: the quote, the backslash, the control characters
// and the bytes outside ASCII, whose sequence is checked.
constexpr std::array<bool, 256> make_string_stops() {
    std::array<bool, 256> stops{};
    for (int c = 0; c < 0x20; ++c) stops[c] = true;
    for (int c = 0x80; c < 0x100; ++c) stops[c] = true;
    stops['"'] = true;
    stops['\\'] = true;
    return stops;
}
constexpr auto string_stops = make_string_stops();

// The end of the string content at `p` that stands for itself, well-formed UTF-8 included: the
// position of the next quote, backslash, control character or malformed sequence, or the end.
std::size_t plain_content_end(std::string_view text, std::size_t p) {
    while (p < text.size()) {
        const auto c = static_cast<unsigned char>(text[p]);
        if (!string_stops[c]) {
            ++p;
        } else if (c < 0x80 || utf8::decode_one(text, p) < 0) {
            break;
        }
    }
    return p;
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
        if (text_.starts_with("\xEF\xBB\xBF")) {
            fail("Unexpected UTF-8 BOM (decode using utf-8-sig)", 0);
        }
        skip_ws();
        FieldValue result = value();
        skip_ws();
        if (pos_ != text_.size()) fail("Extra data", pos_);
        return result;
    }

private:
    // "msg: line L column C (char N)", with positions counted in characters as the language does.
    [[noreturn]] void fail(const std::string& msg, std::size_t where) const {
        std::size_t line = 1;
        std::size_t chars = 0;
        std::size_t line_start_chars = 0;
        for (std::size_t i = 0; i < where && i < text_.size(); ++i) {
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

    void skip_ws() { pos_ = skip_white_space(text_, pos_); }

    bool at(char c) const { return pos_ < text_.size() && text_[pos_] == c; }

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

    // Each level of nesting is a level of recursion here.
    void enter() {
        if (++depth_ > json_max_depth) {
            fail("nesting deeper than " + std::to_string(json_max_depth) + " levels", pos_);
        }
    }

    FieldValue array() {
        enter();
        ++pos_;  // '['
        FieldList items;
        skip_ws();
        if (at(']')) {
            ++pos_;
        } else {
            while (true) {
                skip_ws();
                items.push_back(value());
                skip_ws();
                if (at(']')) {
                    ++pos_;
                    break;
                }
                if (!at(',')) fail("Expecting ',' delimiter", pos_);
                ++pos_;
            }
        }
        --depth_;
        return FieldValue::list(std::move(items));
    }

    FieldValue object() {
        enter();
        ++pos_;  // '{'
        FieldMap map;
        skip_ws();
        if (at('}')) {
            ++pos_;
        } else {
            while (true) {
                if (!at('"')) fail("Expecting property name enclosed in double quotes", pos_);
                FieldValue key(string());
                skip_ws();
                if (!at(':')) fail("Expecting ':' delimiter", pos_);
                ++pos_;
                skip_ws();
                map.set(std::move(key), value());  // a repeated key: first place, last value
                skip_ws();
                if (at('}')) {
                    ++pos_;
                    break;
                }
                if (!at(',')) fail("Expecting ',' delimiter", pos_);
                ++pos_;
                skip_ws();
            }
        }
        --depth_;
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
        ++pos_;  // the opening quote
        std::string out;
        while (true) {
            const std::size_t end = plain_content_end(text_, pos_);
            out.append(text_.substr(pos_, end - pos_));
            pos_ = end;
            if (pos_ >= text_.size()) fail("Unterminated string starting at", begin);
            const char c = text_[pos_];
            if (c == '"') {
                ++pos_;
                return out;
            }
            // Everything before is read, so this is the text's first malformed sequence.
            if (static_cast<unsigned char>(c) >= 0x80) throw_utf8_error(text_, pos_);
            if (c != '\\') fail("Invalid control character at", pos_);
            if (pos_ + 1 >= text_.size()) fail("Unterminated string starting at", begin);
            const char esc = text_[pos_ + 1];
            switch (esc) {
                case '"': out.push_back('"'); break;
                case '\\': out.push_back('\\'); break;
                case '/': out.push_back('/'); break;
                case 'b': out.push_back('\b'); break;
                case 'f': out.push_back('\f'); break;
                case 'n': out.push_back('\n'); break;
                case 'r': out.push_back('\r'); break;
                case 't': out.push_back('\t'); break;
                case 'u': unicode_escape(out); continue;
                default: fail("Invalid \\escape", pos_);
            }
            pos_ += 2;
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
        if (!is_float) return integer(token);
        return FieldValue(to_double(token));
    }

    static FieldValue integer(std::string_view token) {
        std::int64_t v = 0;
        const auto [ptr, ec] = std::from_chars(token.data(), token.data() + token.size(), v);
        if (ec == std::errc{}) return FieldValue(v);
        const std::size_t digits = token.front() == '-' ? token.size() - 1 : token.size();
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
};

}  // namespace

FieldValue json_loads(std::string_view text) {
    // The reader checks the bytes outside ASCII where it meets them, in strings (anywhere else
    // they are a syntax error). The language decodes the whole text before it parses it, so a
    // malformed sequence anywhere in the text is the failure, whatever else is wrong.
    try {
        return Reader(text).document();
    } catch (const ValueError&) {
        check_utf8(text);
        throw;
    }
}

}  // namespace quenmoor
