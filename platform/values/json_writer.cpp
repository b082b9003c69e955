// The JSON writer. Both styles give exactly the bytes that the server language's json.dumps
// gives with the matching settings, so messages, campaign files and task texts are the same
// whichever side wrote them.

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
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

void append_u_escape(std::string& out, std::uint32_t unit) {
    const char esc[6] = {'\\', 'u', hex_digits[(unit >> 12) & 15], hex_digits[(unit >> 8) & 15],
                         hex_digits[(unit >> 4) & 15], hex_digits[unit & 15]};
    out.append(esc, 6);
}

class Writer {
public:
    Writer(std::string& out, JsonStyle style)
        : out_(out),
          ascii_(style == JsonStyle::wire),
          item_sep_(ascii_ ? ", " : ","),
          key_sep_(ascii_ ? ": " : ":"),
          stops_(ascii_ ? wire_stops : compact_stops) {}

    void value(const FieldValue& v) {
        using K = FieldValue::Kind;
        switch (v.kind()) {
            case K::none: out_ += "null"; return;
            case K::boolean: out_ += v.as_bool() ? "true" : "false"; return;
            case K::integer:
            case K::rotation: integer(v.as_int()); return;
            case K::big_integer: out_ += v.as_big_integer().decimal; return;
            case K::floating: floating(v.as_double()); return;
            case K::string: string(v.as_string()); return;
            case K::list:
            case K::tuple: array(v); return;
            case K::map: object(v); return;
            case K::deque: throw TypeError("Object of type deque is not JSON serializable");
            case K::object:
                throw TypeError("Object of type " + v.as_object().name +
                                " is not JSON serializable");
        }
    }

private:
    void integer(std::int64_t i) {
        char buf[24];
        auto end = std::to_chars(buf, buf + sizeof buf, i).ptr;
        out_.append(buf, end);
    }

    void floating(double d) {
        if (std::isnan(d)) {
            out_ += "NaN";
        } else if (std::isinf(d)) {
            out_ += d > 0 ? "Infinity" : "-Infinity";
        } else {
            append_python_float_repr(out_, d);
        }
    }

    void string(const std::string& s) {
        out_.push_back('"');
        const auto* data = reinterpret_cast<const unsigned char*>(s.data());
        const std::size_t n = s.size();
        std::size_t pos = 0;
        while (pos < n) {
            std::size_t run = pos;
            while (run < n && !stops_[data[run]]) ++run;
            out_.append(s, pos, run - pos);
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
            if (cp < 0) throw ValueError("string is not valid UTF-8: " + FieldValue(s).repr());
            if (!ascii_) {
                out_.append(s, start, pos - start);
            } else if (cp < 0x10000) {
                append_u_escape(out_, static_cast<std::uint32_t>(cp));
            } else {
                const auto v = static_cast<std::uint32_t>(cp - 0x10000);
                append_u_escape(out_, 0xD800 | (v >> 10));
                append_u_escape(out_, 0xDC00 | (v & 0x3FF));
            }
        }
        out_.push_back('"');
    }

    void escape_ascii(unsigned char c) {
        switch (c) {
            case '"': out_ += "\\\""; return;
            case '\\': out_ += "\\\\"; return;
            case '\n': out_ += "\\n"; return;
            case '\r': out_ += "\\r"; return;
            case '\t': out_ += "\\t"; return;
            case '\b': out_ += "\\b"; return;
            case '\f': out_ += "\\f"; return;
            default: append_u_escape(out_, c); return;  // other controls and DEL
        }
    }

    void key(const FieldValue& k) {
        using K = FieldValue::Kind;
        switch (k.kind()) {
            case K::string: string(k.as_string()); return;
            case K::integer:
                out_.push_back('"');
                integer(k.as_int());
                out_.push_back('"');
                return;
            case K::big_integer:
                out_.push_back('"');
                out_ += k.as_big_integer().decimal;
                out_.push_back('"');
                return;
            case K::floating:
                out_.push_back('"');
                floating(k.as_double());
                out_.push_back('"');
                return;
            case K::boolean: out_ += k.as_bool() ? "\"true\"" : "\"false\""; return;
            case K::none: out_ += "\"null\""; return;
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
        const FieldList& items = v.items();
        enter(&items);
        out_.push_back('[');
        for (std::size_t i = 0; i < items.size(); ++i) {
            if (i != 0) out_ += item_sep_;
            value(items[i]);
        }
        out_.push_back(']');
        open_.pop_back();
    }

    void object(const FieldValue& v) {
        const FieldMap& map = v.as_map();
        enter(&map);
        out_.push_back('{');
        bool first = true;
        for (const auto& [k, item] : map) {
            if (!first) out_ += item_sep_;
            first = false;
            key(k);
            out_ += key_sep_;
            value(item);
        }
        out_.push_back('}');
        open_.pop_back();
    }

    std::string& out_;
    bool ascii_;
    std::string_view item_sep_;
    std::string_view key_sep_;
    const std::array<bool, 256>& stops_;
    std::vector<const void*> open_;
};

}  // namespace

void json_dump_to(std::string& out, const FieldValue& value, JsonStyle style) {
    Writer(out, style).value(value);
}

std::string json_dumps(const FieldValue& value, JsonStyle style) {
    std::string out;
    json_dump_to(out, value, style);
    return out;
}

}  // namespace quenmoor
