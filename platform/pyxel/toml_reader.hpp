#pragma once
// A small TOML reader for the resource file: tables, arrays of tables, arrays, inline tables,
// dotted and quoted keys, comments, and every scalar form. Integers are kept; strings, floats,
// booleans and dates are checked and kept only as "another scalar", since the resource file
// reads nothing else.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace pyxel::toml {

struct Member;

struct Value {
    enum class Kind : std::uint8_t { Integer, Array, Table, OtherScalar };

    Kind kind = Kind::Table;
    std::int64_t integer = 0;     // Integer
    std::vector<Value> items;     // Array, and an array of tables
    std::vector<Member> members;  // Table, in the order written

    // The member named `key` of a table, or nullptr.
    [[nodiscard]] const Value* find(std::string_view key) const;
};

struct Member {
    std::string key;
    Value value;
};

// The root table of `text`. Throws std::runtime_error("bad TOML at line N: ...") where the text
// is not TOML or goes past the reader's bounds (nesting depth, keys in one table).
[[nodiscard]] Value parse(std::string_view text);

}  // namespace pyxel::toml
