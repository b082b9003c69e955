// The TOML reader under the resource file: the forms a hand-edited or differently written file
// may use, and the faults it names with their line.

#include "platform/pyxel/toml_reader.hpp"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace pyxel::toml {
namespace {

using Kind = Value::Kind;

// The value at a path of member names and array positions ("images", "0", "data", ...).
const Value* at(const Value& root, const std::vector<std::string>& path) {
    const Value* value = &root;
    for (const std::string& step : path) {
        if (value->kind == Kind::Array) {
            // std::stoul throws on a step that is not a number, so a path must give a position
            // wherever it reaches an array.
            const std::size_t index = std::stoul(step);
            // A position past the end, or a missing member below, ends the walk with nullptr
            // rather than reading out of bounds, so the caller's ASSERT_NE reports it.
            if (index >= value->items.size()) return nullptr;
            value = &value->items[index];
        } else {
            value = value->find(step);
            if (value == nullptr) return nullptr;
        }
    }
    return value;
}

// Returns the text of the std::runtime_error that parse throws, or "(no error)" when the text
// parses, so one substring search checks both outcomes. Exceptions of any other type are not
// caught here.
std::string error_of(const std::string& text) {
    try {
        (void)parse(text);
    } catch (const std::runtime_error& error) {
        return error.what();
    }
    return "(no error)";
}

// Each case parses a small document, walks a path into it and checks the kind found there. It then
// checks the integer for Integer, the item count for Array and the member count for Table.
// OtherScalar cases (strings, floats) check only that the value is reached with that kind.
TEST(TomlReader, ReadsTheFormsOfTheLanguage) {
    struct Case {
        const char* what;
        std::string text;
        std::vector<std::string> path;
        Kind kind;
        std::int64_t integer;  // for Integer
        std::size_t size;      // items of an Array, members of a Table
    };
    // For example "hex, octal, binary" expects position 2 of [0xff, 0o17, 0b101] to read as 5, and
    // "dotted key" expects a.b and a.c to build one table a with 2 members.
    const std::vector<Case> cases = {
        {"one line", "a = 1", {"a"}, Kind::Integer, 1, 0},
        {"signs and underscores", "a = -1_000", {"a"}, Kind::Integer, -1000, 0},
        {"plus sign", "a = +7", {"a"}, Kind::Integer, 7, 0},
        {"hex, octal, binary", "a = [0xff, 0o17, 0b101]", {"a", "2"}, Kind::Integer, 5, 0},
        {"hex digits", "a = 0xDead_Beef", {"a"}, Kind::Integer, 0xDEADBEEF, 0},
        {"extremes", "a = -9223372036854775808", {"a"}, Kind::Integer, INT64_MIN, 0},
        {"comments and blank lines", "# top\n\n  a = 2 # why\n\n", {"a"}, Kind::Integer, 2, 0},
        {"CRLF", "a = 1\r\nb = 2\r\n", {"b"}, Kind::Integer, 2, 0},
        {"array over lines with comments and a trailing comma", "a = [\n  1, # one\n  2,\n]\n", {"a"}, Kind::Array, 0, 2},
        {"nested arrays", "a = [[1, 2], [3]]", {"a", "0", "1"}, Kind::Integer, 2, 0},
        {"empty array", "a = []", {"a"}, Kind::Array, 0, 0},
        {"array of tables", "[[t]]\nx = 1\n[[t]]\nx = 2\n", {"t", "1", "x"}, Kind::Integer, 2, 0},
        {"table and dotted header", "[a]\n[a.b]\nc = 3\n", {"a", "b", "c"}, Kind::Integer, 3, 0},
        {"header with blanks", "[ a . b ]\nc = 3\n", {"a", "b", "c"}, Kind::Integer, 3, 0},
        {"sub-table of the last of an array of tables", "[[t]]\n[t.u]\nv = 4\n", {"t", "0", "u", "v"}, Kind::Integer, 4, 0},
        {"dotted key", "a.b = 5\na.c = 6\n", {"a"}, Kind::Table, 0, 2},
        {"quoted keys", "\"a b\" = 1\n'c.d' = 2\n\"\\u00e9\" = 3\n", {"\xC3\xA9"}, Kind::Integer, 3, 0},
        {"inline table", "a = { x = 1, y.z = [2] }", {"a", "y", "z", "0"}, Kind::Integer, 2, 0},
        {"empty inline table", "a = {}", {"a"}, Kind::Table, 0, 0},
        {"strings", "a = [\"x\\\"\\n\\t\\U0001F600\", 'c:\\\\']", {"a", "1"}, Kind::OtherScalar, 0, 0},
        {"multi-line strings", "a = \"\"\"\nx \\\n  y\"\"\"\"\nb = '''\n[not = a header]\n'''\nc = 1\n", {"c"}, Kind::Integer, 1, 0},
        {"floats", "a = [1.5, -0.0, 6e-3, 1E+2, inf, -nan, 3_000.1_4]", {"a", "6"}, Kind::OtherScalar, 0, 0},
        {"booleans and dates", "a = [true, false, 1979-05-27, 07:32:00, 1979-05-27T07:32:00Z]", {"a"}, Kind::Array, 0, 5},
        {"byte order mark", "\xEF\xBB\xBF" "a = 1", {"a"}, Kind::Integer, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Value root;
        // A parse failure is recorded with the parser's message and the case is skipped, so one
        // unread form does not stop the rest from running.
        try {
            root = parse(c.text);
        } catch (const std::runtime_error& error) {
            ADD_FAILURE() << error.what();
            continue;
        }
        const Value* value = at(root, c.path);
        // ASSERT_NE returns from the whole test body, so cases after the first unreachable path go
        // unchecked.
        ASSERT_NE(value, nullptr);
        EXPECT_EQ(value->kind, c.kind);
        if (c.kind == Kind::Integer) {
            EXPECT_EQ(value->integer, c.integer);
        } else if (c.kind == Kind::Array) {
            EXPECT_EQ(value->items.size(), c.size);
        } else if (c.kind == Kind::Table) {
            EXPECT_EQ(value->members.size(), c.size);
        }
    }
}

// Each case pairs a malformed document with a fragment that must appear in the error text. Every
// message must also begin with "bad TOML at line ", so the line number is checked even where the
// fragment leaves it out.
TEST(TomlReader, NamesTheFaultAndItsLine) {
    const std::string many_keys = [] {
        std::string text;
        for (int i = 0; i <= 64; ++i) text += "k" + std::to_string(i) + " = 1\n";
        return text;
    }();
    struct Case {
        std::string text;
        const char* message;
    };
    // The case with std::string(70, '[') opens 70 nested arrays, past the 64-level depth its
    // message names. The "a = [1\n\n 2]" case shows that blank lines inside an array still advance
    // the line count to 3.
    const std::vector<Case> cases = {
        {"a = 1\n[[t]\n", "line 2: expected ']]' to close the table header"},
        {"[t\n", "line 1: expected ']' to close the table header"},
        {"a 1", "line 1: expected '=' after a key"},
        {"= 1", "line 1: expected a key"},
        {"a =", "line 1: expected a value"},
        {"a = 1 2", "line 1: expected the end of the line"},
        {"a = 1\na = 2\n", "line 2: the key 'a' is defined twice"},
        {"a = 1\n[a]\n", "line 2: 'a' is not a table"},
        {"a = 1\n[[a]]\n", "line 2: 'a' is not an array of tables"},
        {"a = 1\na.b = 2\n", "line 2: 'a' is not a table"},
        {"a = [1, 2", "line 1: expected ',' or ']' in an array"},
        {"a = [1\n\n 2]", "line 3: expected ',' or ']' in an array"},
        {"a = { x = 1, }", "expected a key"},
        {"a = { x = 1\n}", "expected ',' or '}' in an inline table"},
        {"a = \"open\nb = 1", "line 1: a string is not closed on its line"},
        {"a = \"\"\"\n\nopen", "line 3: a multi-line string is not closed"},
        {"a = \"\\q\"", "an unknown escape in a string"},
        {"a = \"\\uD800\"", "not a Unicode scalar value"},
        {"a = \"\x01\"", "a control character in a string"},
        {"a = 9223372036854775808", "the integer 9223372036854775808 is out of range"},
        {"a = [01]", "unknown value '01'"},
        {"a = 1__0", "unknown value '1__0'"},
        {"a = True", "unknown value 'True'"},
        {"a = -0x1", "unknown value '-0x1'"},
        {"a = 1.", "unknown value '1.'"},
        {"a = 1\rb = 2", "expected the end of the line"},
        {"a = " + std::string(70, '['), "nested more than 64 deep"},
        {many_keys, "line 65: a table holds more than 64 keys"},
    };
    for (const Case& c : cases) {
        const std::string error = error_of(c.text);
        EXPECT_NE(error.find(c.message), std::string::npos) << c.text << "\ngot: " << error;
        // rfind from position 0 can only match at the start, so it returns 0 exactly when the
        // message begins with the prefix.
        EXPECT_EQ(error.rfind("bad TOML at line ", 0), 0u) << error;
    }
}

}  // namespace
}  // namespace pyxel::toml
