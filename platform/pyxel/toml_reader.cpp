/*
 * Reads TOML into a tree of Value nodes: tables with members in insertion order, arrays, 64-bit
 * integers, and one OtherScalar kind for strings, booleans, floats and dates, which are checked
 * for form and then dropped. parse() runs Reader::document(), which walks the text line by line,
 * sending header lines to header() and key lines to key_value(); both find or make tables through
 * descend() and add(). Values are read recursively by parse_value() up to MAX_DEPTH levels, and
 * array items gather on the shared pending_ stack. Every error throws std::runtime_error naming
 * the line.
 */
#include "platform/pyxel/toml_reader.hpp"

#include <algorithm>
#include <charconv>
#include <iterator>
#include <stdexcept>
#include <utility>

namespace pyxel::toml {
namespace {

// Bounds that keep a hostile file from costing more than its size: nesting (the reader
// recurses) and keys per table (each key is checked against the others once).
constexpr int MAX_DEPTH = 64;
constexpr std::size_t MAX_KEYS = 64;

bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool is_bare_key_char(char c) {
    return is_digit(c) || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == '-';
}

bool is_token_char(char c) { return is_bare_key_char(c) || c == '+' || c == '.' || c == ':'; }

// Any character that is not a hex digit maps to 99, above every base used, so is_digit_run()
// refuses it.
int digit_value(char c) {
    return is_digit(c) ? c - '0'
           : (c >= 'a' && c <= 'f') ? c - 'a' + 10
           : (c >= 'A' && c <= 'F') ? c - 'A' + 10
                                    : 99;
}

// Digits of `base` with single underscores between them, as TOML writes numbers.
bool is_digit_run(std::string_view s, int base) {
    // Underscores must sit between digits: "1_000" passes, while "_1", "1_" and "1__0" fail. Since
    // the last character is no underscore, s[i + 1] stays inside the view.
    if (s.empty() || s.front() == '_' || s.back() == '_') return false;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '_') {
            if (s[i + 1] == '_') return false;
        } else if (digit_value(s[i]) >= base) {
            return false;
        }
    }
    return true;
}

bool is_decimal_run(std::string_view s) { return is_digit_run(s, 10); }

// [+-]? (inf | nan | integer part, then a fraction, an exponent or both).
bool is_float(std::string_view s) {
    if (!s.empty() && (s.front() == '+' || s.front() == '-')) s.remove_prefix(1);
    if (s == "inf" || s == "nan") return true;
    // Traced: "1e5" has no dot but has an exponent, so it passes; "1." fails on its empty
    // fraction; "01.5" fails on the leading zero; "3" fails because it holds neither a fraction
    // nor an exponent.
    const std::size_t exponent = s.find_first_of("eE");
    const std::string_view mantissa = s.substr(0, exponent);
    const std::size_t dot = mantissa.find('.');
    const std::string_view whole = mantissa.substr(0, dot);
    if (!is_decimal_run(whole) || (whole.size() > 1 && whole.front() == '0')) return false;
    if (dot != std::string_view::npos && !is_decimal_run(mantissa.substr(dot + 1))) return false;
    if (exponent == std::string_view::npos) return dot != std::string_view::npos;
    std::string_view power = s.substr(exponent + 1);
    if (!power.empty() && (power.front() == '+' || power.front() == '-')) power.remove_prefix(1);
    return is_decimal_run(power);
}

// Dates and times: digits with '-', ':', '.', 'T', 'Z' and offsets; not checked further, as
// nothing reads them.
bool is_date_or_time(std::string_view s) {
    // The token needs at least five characters, a leading digit and a '-' or ':', so "12345" is
    // not taken as a date.
    return s.size() >= 5 && is_digit(s.front()) && s.find_first_of("-:") != std::string_view::npos &&
           std::all_of(s.begin(), s.end(), [](char c) {
               return is_digit(c) || c == '-' || c == ':' || c == '.' || c == '+' || c == 'T' ||
                      c == 't' || c == 'Z' || c == 'z';
           });
}

void append_utf8(std::string& out, std::uint32_t code) {
    // Writes UTF-8 in one to four bytes, chosen by the code's size; escape() passes only scalar
    // values up to 0x10FFFF. For 0xE9 the second branch writes 0xC3, then 0xA9.
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

Value make(Value::Kind kind) {
    Value value;
    value.kind = kind;
    return value;
}

class Reader {
public:
    // Skips a UTF-8 byte order mark at the start. The reader keeps only a view, so the text must
    // outlive it; parse() uses it within the one call.
    explicit Reader(std::string_view text) : text_(text) {
        if (text_.starts_with("\xEF\xBB\xBF")) at_ = 3;
    }

    // Starts in the root table. Each header line switches `table`, the table that later key lines
    // fill, and each line must end after its one header or key-value pair, though a comment may
    // follow.
    Value document() {
        Value root = make(Value::Kind::Table);
        Value* table = &root;
        for (;;) {
            skip_blank_lines();
            if (done()) return root;
            if (peek() == '[') {
                table = header(root);
            } else {
                key_value(*table);
            }
            end_of_line();
        }
    }

private:
    // line_ is the 1-based line, counted only by newline().
    [[noreturn]] void fail(const std::string& what) const {
        throw std::runtime_error("bad TOML at line " + std::to_string(line_) + ": " + what);
    }

    [[nodiscard]] bool done() const { return at_ >= text_.size(); }
    // At the end peek() yields '\0', which matches no character the loops look for, so they stop
    // without their own bounds checks.
    [[nodiscard]] char peek() const { return done() ? '\0' : text_[at_]; }
    [[nodiscard]] bool ahead(std::string_view s) const { return text_.substr(at_).starts_with(s); }

    void expect(char c, const char* what) {
        if (peek() != c) fail(std::string("expected ") + what);
        ++at_;
    }

    void skip_blanks() {
        while (peek() == ' ' || peek() == '\t') ++at_;
    }

    // A newline, if one is next: "\n" or "\r\n".
    bool newline() {
        // A lone '\r' is not a newline. It stays in place, and end_of_line() and the string
        // readers then refuse it.
        if (peek() == '\n' || (peek() == '\r' && ahead("\r\n"))) {
            at_ += peek() == '\n' ? 1 : 2;
            ++line_;
            return true;
        }
        return false;
    }

    void skip_comment() {
        // Stops before the line break so that newline() still counts the line.
        if (peek() != '#') return;
        while (!done() && peek() != '\n' && peek() != '\r') ++at_;
    }

    // Blanks, comments and newlines, as between the lines of a document or the items of an array.
    void skip_blank_lines() {
        // Repeats while a newline was taken, so a run of blank and comment lines is consumed,
        // along with blanks at the start of the next line.
        do {
            skip_blanks();
            skip_comment();
        } while (newline());
    }

    void end_of_line() {
        skip_blanks();
        skip_comment();
        // The last line needs no newline, because reaching the end of the text also ends a line.
        if (!done() && !newline()) fail("expected the end of the line");
    }

    // [a.b] or [[a.b]]: the table that the following keys go into.
    Value* header(Value& root) {
        // For [[a.b]], "]]" must follow the key path as a pair; expect() takes the first ']' and
        // the extra increment takes the second.
        const bool array = ahead("[[");
        at_ += array ? 2 : 1;
        const std::vector<std::string> path = key_path();
        if (array && !ahead("]]")) fail("expected ']]' to close the table header");
        expect(']', "']' to close the table header");
        if (array) ++at_;

        // All parts but the last go through descend(), which makes missing tables on the way.
        // [[a]] appends a new table to array a each time and returns it, while [a] returns the
        // table named a, making it when absent and failing when a holds another kind.
        Value* table = &root;
        for (std::size_t i = 0; i + 1 < path.size(); ++i) table = &descend(*table, path[i]);
        Value* last = find_member(*table, path.back());
        if (array) {
            if (last == nullptr) last = &add(*table, path.back(), make(Value::Kind::Array));
            if (last->kind != Value::Kind::Array) fail("'" + path.back() + "' is not an array of tables");
            last->items.push_back(make(Value::Kind::Table));
            return &last->items.back();
        }
        if (last == nullptr) last = &add(*table, path.back(), make(Value::Kind::Table));
        if (last->kind != Value::Kind::Table) fail("'" + path.back() + "' is not a table");
        return last;
    }

    void key_value(Value& table, int depth = 0) {
        const std::vector<std::string> path = key_path();
        expect('=', "'=' after a key");
        skip_blanks();
        Value value = parse_value(depth);
        Value* into = &table;
        // A dotted key such as a.b = 1 makes or enters table a and adds b to it; a key already
        // present there fails in add().
        for (std::size_t i = 0; i + 1 < path.size(); ++i) into = &descend(*into, path[i]);
        add(*into, path.back(), std::move(value));
    }

    // The table named `key` inside `table`, made if absent; in an array of tables, its last table.
    Value& descend(Value& table, const std::string& key) {
        Value* member = find_member(table, key);
        if (member == nullptr) return add(table, key, make(Value::Kind::Table));
        // So after [[fruit]], a header [fruit.info] or a key fruit.x goes into the last fruit
        // table added. An empty array, or one whose last item is not a table, fails as not a
        // table.
        if (member->kind == Value::Kind::Array && !member->items.empty() &&
            member->items.back().kind == Value::Kind::Table) {
            return member->items.back();
        }
        if (member->kind != Value::Kind::Table) fail("'" + key + "' is not a table");
        return *member;
    }

    static Value* find_member(Value& table, std::string_view key) {
        // This reuses the const Value::find(); the table is reached through a non-const reference,
        // so the member found may be changed.
        return const_cast<Value*>(std::as_const(table).find(key));
    }

    Value& add(Value& table, const std::string& key, Value value) {
        // Each check is a linear scan over at most 64 members, which bounds the work per key. The
        // returned reference points into members and holds only until that vector grows again.
        if (table.find(key) != nullptr) fail("the key '" + key + "' is defined twice");
        if (table.members.size() == MAX_KEYS) fail("a table holds more than 64 keys");
        table.members.push_back(Member{key, std::move(value)});
        return table.members.back().value;
    }

    // key, "quoted key" or 'literal key', joined by dots.
    std::vector<std::string> key_path() {
        // Quoted parts may be empty or hold dots and spaces, as in "a b".c, and blanks are allowed
        // around each dot.
        std::vector<std::string> path;
        for (;;) {
            skip_blanks();
            if (peek() == '"' || peek() == '\'') {
                path.push_back(single_line_string());
            } else {
                const std::size_t start = at_;
                while (is_bare_key_char(peek())) ++at_;
                if (at_ == start) fail("expected a key");
                path.emplace_back(text_.substr(start, at_ - start));
            }
            skip_blanks();
            if (peek() != '.') return path;
            ++at_;
        }
    }

    Value parse_value(int depth) {
        // Depth grows by one for each array or inline table level, so 64 nested '[' fail here
        // before the recursion goes deeper.
        if (depth >= MAX_DEPTH) fail("values are nested more than 64 deep");
        switch (peek()) {
            case '"':
            case '\'':
                (void)(ahead("\"\"\"") || ahead("'''") ? multi_line_string() : single_line_string());
                return make(Value::Kind::OtherScalar);
            case '[':
                return array(depth);
            case '{':
                return inline_table(depth);
            default:
                return scalar();
        }
    }

    // The items gather on the reader's own stack first, so that each array is made once at its
    // size instead of growing item by item.
    Value array(int depth) {
        ++at_;
        // Items of nested arrays stack above this array's start index `first`. An inner array
        // moves its own items out and erases them before it returns, so this array's items stay
        // contiguous from `first`. For [1, [2, 3], 4] the inner array takes two items and shrinks
        // the stack back to one, and the outer array then ends with three. An index is kept rather
        // than an iterator because push_back may reallocate.
        const std::size_t first = pending_.size();
        for (;;) {
            skip_blank_lines();
            if (peek() == ']') break;
            pending_.push_back(parse_value(depth + 1));
            skip_blank_lines();
            // A comma may trail the last item, since the next pass meets ']' and stops; newlines
            // and comments may sit between items.
            if (peek() == ',') {
                ++at_;
                continue;
            }
            if (peek() != ']') fail("expected ',' or ']' in an array");
            break;
        }
        ++at_;
        Value out = make(Value::Kind::Array);
        const auto items = pending_.begin() + static_cast<std::ptrdiff_t>(first);
        out.items.assign(std::make_move_iterator(items), std::make_move_iterator(pending_.end()));
        pending_.erase(items, pending_.end());
        return out;
    }

    Value inline_table(int depth) {
        ++at_;
        Value out = make(Value::Kind::Table);
        skip_blanks();
        if (peek() == '}') {
            ++at_;
            return out;
        }
        // Inline tables stay on one line and take no trailing comma: after a ',' key_value() needs
        // a key and fails on '}'.
        for (;;) {
            key_value(out, depth + 1);
            skip_blanks();
            if (peek() == '}') break;
            expect(',', "',' or '}' in an inline table");
        }
        ++at_;
        return out;
    }

    Value scalar() {
        const std::size_t start = at_;
        while (is_token_char(peek())) ++at_;
        const std::string_view token = text_.substr(start, at_ - start);
        if (token.empty()) fail("expected a value");
        // Only integers keep their value; true, false, floats and dates are checked for form and
        // become OtherScalar. Token characters include '.', '+' and ':', so a float or a date is
        // read as one token.
        Value out = make(Value::Kind::Integer);
        if (integer(token, out.integer)) return out;
        if (token == "true" || token == "false" || is_float(token) || is_date_or_time(token)) {
            return make(Value::Kind::OtherScalar);
        }
        fail("unknown value '" + std::string(token) + "'");
    }

    // TOML's integer forms: a decimal with an optional sign and no leading zero, or 0x, 0o and
    // 0b digits. False for any other form; refuses one outside the signed 64-bit range.
    bool integer(std::string_view token, std::int64_t& out) const {
        int base = 10;
        bool negative = false;
        std::string_view digits = token;
        // A base prefix excludes a sign, so "-0x1" goes to the decimal branch and fails as a digit
        // run. "0x" alone is too short for the prefix and also fails there.
        if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'o' || digits[1] == 'b')) {
            base = digits[1] == 'x' ? 16 : digits[1] == 'o' ? 8 : 2;
            digits.remove_prefix(2);
        } else if (!digits.empty() && (digits[0] == '+' || digits[0] == '-')) {
            negative = digits[0] == '-';
            digits.remove_prefix(1);
        }
        if (!is_digit_run(digits, base) || (base == 10 && digits.size() > 1 && digits[0] == '0')) return false;
        // A negative value may reach 2^63, one more than a positive one. The loop tests whether
        // magnitude * base + digit > limit without overflowing: "9223372036854775808" fails on its
        // last digit, while "-9223372036854775808" fits.
        const std::uint64_t limit = negative ? std::uint64_t{1} << 63 : (std::uint64_t{1} << 63) - 1;
        std::uint64_t magnitude = 0;
        for (const char c : digits) {
            if (c == '_') continue;
            const auto digit = static_cast<std::uint64_t>(digit_value(c));
            if (magnitude > (limit - digit) / static_cast<std::uint64_t>(base)) {
                fail("the integer " + std::string(token) + " is out of range");
            }
            magnitude = magnitude * static_cast<std::uint64_t>(base) + digit;
        }
        // At the negative bound, 0 - magnitude wraps in unsigned arithmetic to 2^63 and converts
        // to the smallest int64_t.
        out = static_cast<std::int64_t>(negative ? 0 - magnitude : magnitude);
        return true;
    }

    // "basic" (with escapes) or 'literal', on one line; the text it stands for.
    std::string single_line_string() {
        const char quote = peek();
        ++at_;
        std::string out;
        for (;;) {
            // The end of the text or a line break before the closing quote fails here.
            if (done() || peek() == '\n' || peek() == '\r') fail("a string is not closed on its line");
            const char c = text_[at_];
            if (c == quote) {
                ++at_;
                return out;
            }
            // Literal strings take a backslash as text; only basic ones run escape().
            if (quote == '"' && c == '\\') {
                escape(out);
                continue;
            }
            check_string_char(c);
            out += c;
            ++at_;
        }
    }

    // """basic""" or '''literal''' over several lines; a newline right after the opening quotes
    // is not part of it, and a basic one's backslash at the end of a line joins the next.
    std::string multi_line_string() {
        const char quote = peek();
        at_ += 3;
        (void)newline();
        std::string out;
        for (;;) {
            if (done()) fail("a multi-line string is not closed");
            const char c = text_[at_];
            if (quote == '"' ? ahead("\"\"\"") : ahead("'''")) {
                // Up to two extra quotes before the closing three belong to the string: four
                // quotes close it with one quote in the text, five with two, and six or more fail.
                std::size_t quotes = 0;
                while (peek() == quote && quotes < 6) {
                    ++at_;
                    ++quotes;
                }
                if (quotes > 5) fail("too many quotes close a multi-line string");
                out.append(quotes - 3, quote);
                return out;
            }
            // newline() is tried before check_string_char(), which would refuse a line break, so
            // "\r\n" or "\n" enters the text as '\n' and line_ keeps counting.
            if (newline()) {
                out += '\n';
            } else if (quote == '"' && c == '\\') {
                // A backslash followed only by blanks up to the line break removes that break and
                // every blank and newline after it, up to the next other character.
                const std::size_t after = text_.find_first_not_of(" \t", at_ + 1);
                if (after != std::string_view::npos && (text_[after] == '\n' || text_[after] == '\r')) {
                    at_ = after;
                    while (newline()) skip_blanks();
                } else {
                    escape(out);
                }
            } else {
                check_string_char(c);
                out += c;
                ++at_;
            }
        }
    }

    void check_string_char(char c) const {
        const auto byte = static_cast<unsigned char>(c);
        // Tab is the only control character allowed; bytes of 0x80 and above pass without any
        // UTF-8 check.
        if ((byte < 0x20 && c != '\t') || byte == 0x7F) fail("a control character in a string");
    }

    void escape(std::string& out) {
        // Steps over the backslash and the letter. At the end of the text, peek() gives '\0',
        // which reaches the default case and fails.
        ++at_;
        const char c = peek();
        ++at_;
        switch (c) {
            case 'b': out += '\b'; return;
            case 't': out += '\t'; return;
            case 'n': out += '\n'; return;
            case 'f': out += '\f'; return;
            case 'r': out += '\r'; return;
            case '"': out += '"'; return;
            case '\\': out += '\\'; return;
            case 'u':
            case 'U': {
                const std::size_t length = c == 'u' ? 4 : 8;
                const std::string_view hex = text_.substr(at_, length);
                std::uint32_t code = 0;
                const auto [end, error] = std::from_chars(hex.data(), hex.data() + hex.size(), code, 16);
                // Needs exactly 4 or 8 hex digits, all consumed by from_chars, and refuses
                // surrogate code points and values past 0x10FFFF, so append_utf8() only sees
                // scalar values.
                if (hex.size() != length || error != std::errc{} || end != hex.data() + hex.size() ||
                    code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
                    fail("a \\" + std::string(1, c) + " escape is not a Unicode scalar value");
                }
                at_ += length;
                append_utf8(out, code);
                return;
            }
            default:
                fail("an unknown escape in a string");
        }
    }

    std::string_view text_;
    std::size_t at_ = 0;
    int line_ = 1;
    std::vector<Value> pending_;  // items of the arrays being read, innermost last
};

}  // namespace

// Searches in insertion order; add() refuses duplicate keys, so at most one member matches.
// Returns nullptr when the key is absent.
const Value* Value::find(std::string_view key) const {
    const auto found = std::find_if(members.begin(), members.end(),
                                    [&](const Member& member) { return member.key == key; });
    return found == members.end() ? nullptr : &found->value;
}

// Each call reads with a fresh Reader, so no state carries over between documents, and the root
// returned is always a table.
Value parse(std::string_view text) { return Reader(text).document(); }

}  // namespace pyxel::toml
