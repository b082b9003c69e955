// The JSON writer. Both styles give exactly the bytes that the server language's json.dumps
// gives with the matching settings, so messages, campaign files and task texts are the same
// whichever side wrote them.

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "platform/values/errors.hpp"
#include "platform/values/json.hpp"
#include "platform/values/py_format.hpp"
#include "platform/values/utf8.hpp"

namespace quenmoor {

namespace {

constexpr char hex_digits[] = "0123456789abcdef";

// Bytes that end a run of characters copied unchanged: controls, the quotation mark, the
// backslash, and (in the wire style only) DEL and every byte of a multi-byte character.
constexpr std::array<bool, 256> make_stop_table(bool ascii_only) {
    std::array<bool, 256> table{};
    for (int c = 0; c < 256; ++c) {
        table[c] = c < 0x20 || c == '"' || c == '\\' || (ascii_only && c >= 0x7f) ||
                   (!ascii_only && c >= 0x80);
    }
    return table;
}
constexpr auto wire_stops = make_stop_table(true);
constexpr auto compact_stops = make_stop_table(false);

// Thrown by a writer whose text would pass its limit.
struct TooLong {};

class Writer {
public:
    Writer(std::string& out, std::size_t start, JsonStyle style, std::size_t limit)
        : out_(out),
          len_(start),
          limit_(limit),
          ascii_(style == JsonStyle::wire),
          item_sep_(ascii_ ? ", " : ","),
          key_sep_(ascii_ ? ": " : ":"),
          stops_(ascii_ ? wire_stops : compact_stops) {}

    void value(const FieldValue& v) {
        using K = FieldValue::Kind;
        switch (v.kind()) {
            case K::none: put("null"); return;
            case K::boolean: put(v.as_bool() ? "true" : "false"); return;
            case K::integer:
            case K::rotation: integer(v.as_int()); return;
            case K::big_integer: put(v.as_big_integer().decimal); return;
            case K::floating: floating(v.as_double()); return;
            case K::string: string(v.as_string()); return;
            case K::list:
            case K::tuple: array(v); return;
            case K::map: object(v); return;
            case K::deque: throw TypeError("Object of type deque is not JSON serializable");
            case K::object:
                throw TypeError("Object of type " + cut_for_message(v.as_object().name) +
                                " is not JSON serializable");
        }
    }

    // Where the text ends in the buffer; what lies beyond is unused room.
    [[nodiscard]] std::size_t end() const { return len_; }

private:
    // The text is written into `out_` grown ahead by resizing; `len_` is what is written so far.
    // This keeps the per-character appends free of std::string's bookkeeping. The buffer never
    // grows past the limit.
    void room(std::size_t n) {
        if (n > limit_ - len_) throw TooLong{};
        if (len_ + n > out_.size()) out_.resize(std::min(std::max(out_.size() * 2, len_ + n + 4096), limit_));
    }
    void put(char c) {
        room(1);
        out_[len_++] = c;
    }
    void put(std::string_view s) {
        room(s.size());
        std::memcpy(out_.data() + len_, s.data(), s.size());
        len_ += s.size();
    }
    void put_u_escape(std::uint32_t unit) {
        const char esc[6] = {'\\', 'u', hex_digits[(unit >> 12) & 15], hex_digits[(unit >> 8) & 15],
                             hex_digits[(unit >> 4) & 15], hex_digits[unit & 15]};
        put(std::string_view(esc, 6));
    }

    void integer(std::int64_t i) {
        char buf[24];
        auto end = std::to_chars(buf, buf + sizeof buf, i).ptr;
        put(std::string_view(buf, static_cast<std::size_t>(end - buf)));
    }

    void floating(double d) {
        if (std::isnan(d)) {
            put("NaN");
        } else if (std::isinf(d)) {
            put(d > 0 ? "Infinity" : "-Infinity");
        } else {
            char buf[python_float_repr_max];
            put(std::string_view(buf, format_python_float_repr(d, buf)));
        }
    }

    void string(const std::string& s) {
        put('"');
        const auto* data = reinterpret_cast<const unsigned char*>(s.data());
        const std::size_t n = s.size();
        std::size_t pos = 0;
        while (pos < n) {
            std::size_t run = pos;
            while (run < n && !stops_[data[run]]) ++run;
            put(std::string_view(s).substr(pos, run - pos));
            if (run == n) break;
            pos = run;
            const unsigned char c = data[pos];
            if (c < 0x80) {
                escape_ascii(c);
                ++pos;
                continue;
            }
            const std::size_t start = pos;
            const std::int32_t cp = utf8::decode_one(s, pos);
            if (cp < 0) throw ValueError("string is not valid UTF-8: " + cut_for_message(FieldValue(s).repr()));
            if (!ascii_) {
                put(std::string_view(s).substr(start, pos - start));
            } else if (cp < 0x10000) {
                put_u_escape(static_cast<std::uint32_t>(cp));
            } else {
                const auto v = static_cast<std::uint32_t>(cp - 0x10000);
                put_u_escape(0xD800 | (v >> 10));
                put_u_escape(0xDC00 | (v & 0x3FF));
            }
        }
        put('"');
    }

    void escape_ascii(unsigned char c) {
        switch (c) {
            case '"': put("\\\""); return;
            case '\\': put("\\\\"); return;
            case '\n': put("\\n"); return;
            case '\r': put("\\r"); return;
            case '\t': put("\\t"); return;
            case '\b': put("\\b"); return;
            case '\f': put("\\f"); return;
            default: put_u_escape(c); return;  // other controls and DEL
        }
    }

    void key(const FieldValue& k) {
        using K = FieldValue::Kind;
        switch (k.kind()) {
            case K::string: string(k.as_string()); return;
            case K::integer:
                put('"');
                integer(k.as_int());
                put('"');
                return;
            case K::big_integer:
                put('"');
                put(k.as_big_integer().decimal);
                put('"');
                return;
            case K::floating:
                put('"');
                floating(k.as_double());
                put('"');
                return;
            case K::boolean: put(k.as_bool() ? "\"true\"" : "\"false\""); return;
            case K::none: put("\"null\""); return;
            default:
                throw TypeError(std::string("keys must be str, int, float, bool or None, not ") +
                                k.kind_name());
        }
    }

    // Containers being written, for the language's refusal of a container inside itself; the
    // count also bounds the recursion.
    void enter(const void* container) {
        if (std::find(open_.begin(), open_.end(), container) != open_.end()) {
            throw ValueError("Circular reference detected");
        }
        if (open_.size() >= 2 * json_max_depth) {
            throw ValueError("nesting deeper than " + std::to_string(2 * json_max_depth) +
                             " levels");
        }
        open_.push_back(container);
    }

    void array(const FieldValue& v) {
        const FieldItems items = v.items();
        enter(items.data());
        put('[');
        for (std::size_t i = 0; i < items.size(); ++i) {
            if (i != 0) put(item_sep_);
            value(items[i]);
        }
        put(']');
        open_.pop_back();
    }

    void object(const FieldValue& v) {
        const FieldMap& map = v.as_map();
        enter(&map);
        put('{');
        bool first = true;
        for (const auto& [k, item] : map) {
            if (!first) put(item_sep_);
            first = false;
            key(k);
            put(key_sep_);
            value(item);
        }
        put('}');
        open_.pop_back();
    }

    std::string& out_;
    std::size_t len_;
    std::size_t limit_;  // where the text may end at most
    bool ascii_;
    std::string_view item_sep_;
    std::string_view key_sep_;
    const std::array<bool, 256>& stops_;
    std::vector<const void*> open_;
};

// Writes after `buf`'s first `start` bytes and returns where the text ends; `buf` may be left
// longer than that. On a failure `buf` is cut back to `start`; TooLong when the text would end
// past `limit`.
std::size_t write_json(std::string& buf, std::size_t start, const FieldValue& value, JsonStyle style,
                       std::size_t limit = std::numeric_limits<std::size_t>::max()) {
    buf.resize(std::max(buf.size(), start));
    Writer writer(buf, start, style, limit);
    try {
        writer.value(value);
    } catch (...) {
        buf.resize(start);
        throw;
    }
    return writer.end();
}

}  // namespace

std::string json_dumps(const FieldValue& value, JsonStyle style) {
    std::string text;
    text.resize(write_json(text, 0, value, style));
    return text;
}

std::optional<std::string> json_dumps_within(const FieldValue& value, std::size_t max_bytes, JsonStyle style) {
    std::string text;
    try {
        text.resize(write_json(text, 0, value, style, max_bytes));
    } catch (const TooLong&) {
        return std::nullopt;
    }
    return text;
}

}  // namespace quenmoor
