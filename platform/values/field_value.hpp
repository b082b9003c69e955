#pragma once
// FieldValue: the values that task fields, campaign files and server replies carry, with the
// equality of the language the game server is written in: a tuple never equals a list, the
// integer 3 equals the float 3.0 (and hashes alike), a boolean is a kind of its own.
// Lists, maps, deques and objects are shared: copying a FieldValue copies a reference, so the
// aliasing that a pickle memo sets up stays observable. Tuples and strings are immutable.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quenmoor {

class FieldValue;
class FieldMap;

// An integer outside the signed 64-bit range, kept as its exact decimal text ("-123..."),
// so a campaign file can be read and posted back unchanged. Only the JSON reader makes these.
struct BigInteger {
    std::string decimal;
    bool operator==(const BigInteger&) const = default;
};

// A member of the server's RotationDirection enumeration: 1 (counter-clockwise) or -1.
struct RotationMember {
    int value = -1;
    bool operator==(const RotationMember&) const = default;
};

using FieldList = std::vector<FieldValue>;
// A read-only view of a list's, tuple's or deque's items; valid while the value lives (and, for
// a list or deque, until it changes).
using FieldItems = std::span<const FieldValue>;

// An object value: its class reference (module and class-name texts) and its attributes.
struct FieldObject {
    std::string module;
    std::string name;
    std::shared_ptr<FieldMap> attributes;
};

class FieldValue {
public:
    enum class Kind : std::uint8_t {
        none, boolean, integer, big_integer, floating, string,
        list, tuple, map, deque, rotation, object
    };

    FieldValue() noexcept = default;  // none
    FieldValue(std::nullptr_t) noexcept {}
    FieldValue(bool b) noexcept : kind_(Kind::boolean), bits_(b ? 1 : 0) {}
    FieldValue(int i) noexcept : kind_(Kind::integer), bits_(i) {}
    FieldValue(std::int64_t i) noexcept : kind_(Kind::integer), bits_(i) {}
    FieldValue(double d) noexcept : kind_(Kind::floating), bits_(std::bit_cast<std::int64_t>(d)) {}
    FieldValue(BigInteger b);
    FieldValue(RotationMember r) noexcept : kind_(Kind::rotation), bits_(r.value) {}
    FieldValue(std::string s);
    FieldValue(const char* s) : FieldValue(std::string(s)) {}
    FieldValue(std::string_view s) : FieldValue(std::string(s)) {}

    // Containers. A list, map, deque or object made here is new and unshared.
    static FieldValue list(FieldList items = {});
    static FieldValue tuple(FieldList items = {});
    // The same, the items moved out of `items`.
    static FieldValue tuple(std::span<FieldValue> items);
    // A tuple of `n` items, the i-th being `item(i)`.
    template <class Item>
    static FieldValue tuple_of(std::size_t n, Item&& item);
    static FieldValue deque(FieldList items = {});
    static FieldValue map();
    static FieldValue map(FieldMap m);
    static FieldValue object(std::string module, std::string name);

    [[nodiscard]] Kind kind() const noexcept { return kind_; }
    [[nodiscard]] static const char* kind_name(Kind k) noexcept;  // "list", "tuple", ...
    [[nodiscard]] const char* kind_name() const noexcept { return kind_name(kind()); }

    [[nodiscard]] bool is_none() const noexcept { return kind() == Kind::none; }
    [[nodiscard]] bool is_bool() const noexcept { return kind() == Kind::boolean; }
    [[nodiscard]] bool is_int() const noexcept { return kind() == Kind::integer; }
    [[nodiscard]] bool is_float() const noexcept { return kind() == Kind::floating; }
    // integer or float (not boolean, not rotation)
    [[nodiscard]] bool is_number() const noexcept { return is_int() || is_float(); }
    [[nodiscard]] bool is_string() const noexcept { return kind() == Kind::string; }
    [[nodiscard]] bool is_list() const noexcept { return kind() == Kind::list; }
    [[nodiscard]] bool is_tuple() const noexcept { return kind() == Kind::tuple; }
    [[nodiscard]] bool is_map() const noexcept { return kind() == Kind::map; }
    [[nodiscard]] bool is_deque() const noexcept { return kind() == Kind::deque; }
    [[nodiscard]] bool is_rotation() const noexcept { return kind() == Kind::rotation; }
    [[nodiscard]] bool is_object() const noexcept { return kind() == Kind::object; }
    // list, tuple or deque
    [[nodiscard]] bool is_sequence() const noexcept { return is_list() || is_tuple() || is_deque(); }

    // Typed access. Each throws TypeError ("expected <kind>, got <kind>") on another kind.
    [[nodiscard]] bool as_bool() const;
    [[nodiscard]] std::int64_t as_int() const;   // integer, or a rotation member's value
    [[nodiscard]] double as_double() const;      // integer or float
    [[nodiscard]] const BigInteger& as_big_integer() const;
    [[nodiscard]] const std::string& as_string() const;
    [[nodiscard]] RotationMember as_rotation() const;
    [[nodiscard]] FieldList& as_list() const;    // list only
    [[nodiscard]] FieldItems as_tuple() const;   // tuple only
    [[nodiscard]] FieldList& as_deque() const;   // deque only
    [[nodiscard]] FieldItems items() const;      // list, tuple or deque
    [[nodiscard]] FieldMap& as_map() const;
    [[nodiscard]] FieldObject& as_object() const;

    // The truth value of the server's language: none, false, 0, 0.0, "" and empty containers
    // are false; an object is true.
    [[nodiscard]] bool truthy() const;

    // Identity of shared containers (same list, map, deque or object); false for other kinds.
    [[nodiscard]] bool same_object(const FieldValue& other) const noexcept;

    // Value equality as described at the top. Containers compare by content, objects by their
    // class texts and attributes; a rotation member equals its integer; integers and floats
    // compare exactly (2**53 + 1 != 2.0**53); NaN equals nothing.
    friend bool operator==(const FieldValue& a, const FieldValue& b);
    // Usable as a map key: none, boolean, integer, float, string, or a tuple of such.
    [[nodiscard]] bool is_hashable() const;
    [[nodiscard]] std::size_t hash() const;  // throws TypeError when not hashable

    // The server language's repr, for messages and test output: (1, 2), (1,), [1, 2], {'a': 1},
    // 'text', None, True, 1e+16, deque([1]), <RotationDirection.CLOCK_WISE: -1>.
    [[nodiscard]] std::string repr() const;
    // The language's str: a string as it is, any other value as its repr.
    [[nodiscard]] std::string str() const;

private:
    [[noreturn]] void wrong_kind(const char* expected) const;

    void need(Kind k, const char* expected) const {
        if (kind_ != k) wrong_kind(expected);
    }
    // The block as a T, after checking that the value is of kind `k`.
    template <class T>
    [[nodiscard]] T& block(Kind k, const char* expected) const {
        need(k, expected);
        return *static_cast<T*>(block_.get());
    }

    // A plain kind tag, a number and a shared block, so that copying, moving and destroying a
    // value need no dispatch on its kind.
    Kind kind_ = Kind::none;
    std::int64_t bits_ = 0;  // a boolean, integer or rotation member; a float's bits; a tuple's length
    std::shared_ptr<void> block_;  // the string, big integer, items, map or object; else empty
};

template <class Item>
FieldValue FieldValue::tuple_of(std::size_t n, Item&& item) {
    auto block = std::make_shared<FieldValue[]>(n);
    for (std::size_t i = 0; i < n; ++i) block[i] = item(i);
    FieldValue v;
    v.kind_ = Kind::tuple;
    v.bits_ = static_cast<std::int64_t>(n);
    v.block_ = std::move(block);
    return v;
}

// A map from hashable FieldValue keys to values, in insertion order. Setting a present key
// replaces its value in its old position.
class FieldMap {
public:
    using Entry = std::pair<FieldValue, FieldValue>;
    using Entries = std::vector<Entry>;

    FieldMap() = default;
    FieldMap(std::initializer_list<Entry> entries);

    // The one way in. Throws TypeError when the key is not hashable.
    void set(FieldValue key, FieldValue value);
    [[nodiscard]] const FieldValue* find(const FieldValue& key) const;
    [[nodiscard]] FieldValue* find(const FieldValue& key);
    [[nodiscard]] bool contains(const FieldValue& key) const { return find(key) != nullptr; }
    // Throws KeyError carrying the key's repr when absent.
    [[nodiscard]] const FieldValue& at(const FieldValue& key) const;
    [[nodiscard]] FieldValue& at(const FieldValue& key);
    bool erase(const FieldValue& key);
    void reserve(std::size_t n);

    [[nodiscard]] std::size_t size() const noexcept { return entries_.size(); }
    [[nodiscard]] bool empty() const noexcept { return entries_.empty(); }
    [[nodiscard]] auto begin() const noexcept { return entries_.begin(); }
    [[nodiscard]] auto end() const noexcept { return entries_.end(); }
    [[nodiscard]] const Entries& entries() const noexcept { return entries_; }

    friend bool operator==(const FieldMap& a, const FieldMap& b);  // same pairs, order ignored

private:
    // The slot of index_ that holds the position of `key`'s entry, or the empty one where it
    // would go.
    [[nodiscard]] std::size_t slot_of(const FieldValue& key) const;
    // Rebuilds index_ with room for `n` entries.
    void reindex(std::size_t n);

    Entries entries_;
    // The entries' positions + 1 (0: empty) by the keys' hashes, with linear probing; a power of
    // two in size, never more than half full.
    std::vector<std::uint32_t> index_;
};

}  // namespace quenmoor
