/*
 * Implements FieldValue, a tagged value that mirrors the server language's kinds, and FieldMap, an
 * insertion-ordered dictionary keyed by it. Scalars sit in bits_, while strings, big integers,
 * containers and objects are held through the shared_ptr block_; same_object treats two values as
 * one object when they hold the same block. Equality follows the language: integers, big integers,
 * floats and rotation members compare by numeric value across kinds, and hash is arranged so that
 * numbers equal across kinds hash alike. repr reproduces the language's printed form, and FieldMap
 * keeps its entries in a vector with an open-addressing index of 1-based positions into it.
 */
#include "platform/values/field_value.hpp"

#include <charconv>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <stdexcept>

#include "platform/values/errors.hpp"
#include "platform/values/printable.hpp"
#include "platform/values/py_format.hpp"
#include "platform/values/utf8.hpp"

namespace quenmoor {

namespace {

// The final mix of every hash.
constexpr std::size_t mix(std::uint64_t x) {
    // Xor-shifts and multiplications fold high bits into low ones, which matters because FieldMap
    // uses only the low bits of a hash to pick a slot.
    x ^= x >> 30;
    x *= 0xbf58476d1ce4e5b9ULL;
    x ^= x >> 27;
    x *= 0x94d049bb133111ebULL;
    x ^= x >> 31;
    return static_cast<std::size_t>(x);
}

constexpr std::size_t combine(std::size_t seed, std::size_t h) {
    // The seed is scaled before the new hash is added, so combine(a, b) and combine(b, a) differ
    // in general; the added constant keeps a zero seed and a zero hash from mixing to zero, as
    // mix(0) is 0.
    return mix(seed * 31 + h + 0x9e3779b97f4a7c15ULL);
}

// Salts keep kinds that never compare equal apart in the hash.
constexpr std::size_t salt_none = 0x1234;
constexpr std::size_t salt_bool = 0x5678;
constexpr std::size_t salt_string = 0x9abc;
constexpr std::size_t salt_tuple = 0xdef0;
constexpr std::size_t salt_big = 0x2468;

// 2^63 is exactly representable; int64 values run from -2^63 up to, but not including, it.
constexpr double two_pow_63 = 9223372036854775808.0;

// An integral double inside the int64 range, as that integer.
bool double_as_int64(double d, std::int64_t& out) {
    // The negated range test also rejects NaN, since every comparison with NaN is false; -2^63
    // itself is accepted because it fits.
    if (!(d >= -two_pow_63 && d < two_pow_63) || std::trunc(d) != d) return false;
    out = static_cast<std::int64_t>(d);
    return true;
}

// Accepts only a whole string that from_chars reads as an int64, e.g. "-42"; "12x", or a value
// past 2^63 - 1, gives false.
bool decimal_as_int64(const std::string& text, std::int64_t& out) {
    const char* first = text.data();
    const char* last = first + text.size();
    auto [ptr, ec] = std::from_chars(first, last, out);
    return ec == std::errc{} && ptr == last;
}

// The exact decimal digits of an integral, finite double (any magnitude).
std::string exact_integer_decimal(double d) {
    const bool negative = std::signbit(d);
    int exp = 0;
    double m = std::frexp(std::fabs(d), &exp);  // |d| = m * 2^exp, m in [0.5, 1)
    auto mantissa = static_cast<std::uint64_t>(std::ldexp(m, 53));
    // Example: 6 gives m = 0.75 and exp = 3, so mantissa = 3 * 2^51 and shift = -50; fifty right
    // shifts leave 6.
    int shift = exp - 53;
    while (shift < 0) {  // only trailing zero bits remain to be dropped for an integral value
        mantissa >>= 1;
        ++shift;
    }
    std::vector<std::uint32_t> limbs;  // base 1e9, least significant first
    while (mantissa != 0) {
        limbs.push_back(static_cast<std::uint32_t>(mantissa % 1000000000U));
        mantissa /= 1000000000U;
    }
    // A positive shift doubles the base-1e9 number once per bit, carrying into a new top limb when
    // needed, so doubles far beyond 2^64 still print exactly.
    for (int i = 0; i < shift; ++i) {
        std::uint32_t carry = 0;
        for (auto& limb : limbs) {
            const std::uint64_t v = std::uint64_t{limb} * 2 + carry;
            limb = static_cast<std::uint32_t>(v % 1000000000U);
            carry = static_cast<std::uint32_t>(v / 1000000000U);
        }
        if (carry != 0) limbs.push_back(carry);
    }
    // Zero, including negative zero, leaves no limbs and prints a plain "0" with no sign.
    if (limbs.empty()) return "0";
    std::string out = negative ? "-" : "";
    // The top limb prints unpadded and each lower one is padded to nine digits, so limbs {5, 1}
    // read "1000000005".
    out += std::to_string(limbs.back());
    for (std::size_t i = limbs.size() - 1; i-- > 0;) {
        std::string part = std::to_string(limbs[i]);
        out.append(9 - part.size(), '0');
        out += part;
    }
    return out;
}

bool big_equals_double(const BigInteger& big, double d) {
    // Only a finite whole double can equal an integer; the match is by text, so it holds only when
    // big.decimal has the same plain digits, with a leading '-' for negatives.
    if (!std::isfinite(d) || std::trunc(d) != d) return false;
    return exact_integer_decimal(d) == big.decimal;
}

// Integer view of the integer-like kinds (integer, rotation member).
bool integer_like(const FieldValue& v, std::int64_t& out) {
    if (v.is_int()) {
        out = v.as_int();
        return true;
    }
    if (v.is_rotation()) {
        out = v.as_rotation().value;
        return true;
    }
    return false;
}

bool is_numeric(FieldValue::Kind k) {
    using K = FieldValue::Kind;
    return k == K::integer || k == K::big_integer || k == K::floating || k == K::rotation;
}

bool numbers_equal(const FieldValue& a, const FieldValue& b) {
    std::int64_t ia = 0;
    std::int64_t ib = 0;
    const bool a_int = integer_like(a, ia);
    const bool b_int = integer_like(b, ib);
    if (a_int && b_int) return ia == ib;
    if (a.is_float() && b.is_float()) return a.as_double() == b.as_double();
    // A float against an int64-like value matches only when the float is whole and in range: 3 ==
    // 3.0, but the float 2^63 matches only a big integer spelling 9223372036854775808.
    if (a.is_float() || b.is_float()) {
        const FieldValue& f = a.is_float() ? a : b;
        const FieldValue& other = a.is_float() ? b : a;
        const double d = f.as_double();
        if (other.kind() == FieldValue::Kind::big_integer) {
            return big_equals_double(other.as_big_integer(), d);
        }
        std::int64_t as_int = 0;
        return double_as_int64(d, as_int) && as_int == (a_int ? ia : ib);
    }
    // At least one big integer, no float.
    const bool a_big = a.kind() == FieldValue::Kind::big_integer;
    const bool b_big = b.kind() == FieldValue::Kind::big_integer;
    if (a_big && b_big) return a.as_big_integer() == b.as_big_integer();
    const BigInteger& big = a_big ? a.as_big_integer() : b.as_big_integer();
    // A big integer equals an int64-like value only when its digits parse as int64 to the same
    // number.
    std::int64_t big_value = 0;
    return decimal_as_int64(big.decimal, big_value) && big_value == (a_int ? ia : ib);
}

// Called only for two values of one kind, so a list never equals a tuple with the same items; the
// items compare with ==, so the cross-kind number rules apply inside.
bool sequences_equal(FieldItems a, FieldItems b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (!(a[i] == b[i])) return false;
    }
    return true;
}

[[noreturn]] void throw_wrong_kind(const char* expected, const FieldValue& got) {
    throw TypeError(std::string("expected ") + expected + ", got " + got.kind_name());
}

// The language's repr of a string: single quotes unless the text holds a single quote and no
// double quote; what the language does not call printable escaped, in the shortest of its three
// forms that holds the code point.
void append_string_repr(std::string& out, const std::string& s) {
    const bool has_single = s.find('\'') != std::string::npos;
    const bool has_double = s.find('"') != std::string::npos;
    const char quote = has_single && !has_double ? '"' : '\'';
    out.push_back(quote);
    static constexpr char hex[] = "0123456789abcdef";
    const auto put_escape = [&](char form, std::uint32_t value, int digits) {
        out.push_back('\\');
        out.push_back(form);
        for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4) {
            out.push_back(hex[(value >> shift) & 15]);
        }
    };
    std::size_t pos = 0;
    while (pos < s.size()) {
        const std::size_t start = pos;
        const std::int32_t decoded = utf8::decode_one(s, pos);
        if (decoded < 0) {  // stray byte: show it, never stop
            put_escape('x', static_cast<unsigned char>(s[start]), 2);
            // Advances by one byte only, so the following byte gets its own chance to start a
            // character.
            pos = start + 1;
            continue;
        }
        const auto cp = static_cast<std::uint32_t>(decoded);
        // These four have short escapes of their own and bypass the quote and printable checks.
        switch (cp) {
            case '\\': out += "\\\\"; continue;
            case '\n': out += "\\n"; continue;
            case '\r': out += "\\r"; continue;
            case '\t': out += "\\t"; continue;
            default: break;
        }
        // Only the chosen quote character needs escaping; the other kind of quote is printed as
        // is.
        if (cp == static_cast<std::uint32_t>(quote)) {
            out.push_back('\\');
            out.push_back(quote);
        } else if (unicode::is_printable(cp)) {
            // A printable character keeps its original UTF-8 bytes rather than being re-encoded.
            out.append(s, start, pos - start);
        } else if (cp <= 0xff) {
            put_escape('x', cp, 2);
        } else if (cp <= 0xffff) {
            put_escape('u', cp, 4);
        } else {
            put_escape('U', cp, 8);
        }
    }
    out.push_back(quote);
}

void append_repr(std::string& out, const FieldValue& v);

void append_items(std::string& out, FieldItems items) {
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i != 0) out += ", ";
        append_repr(out, items[i]);
    }
}

// Entries print in the map's iteration order, and keys go through repr too, so a string key keeps
// its quotes: {'a': 1}.
void append_map(std::string& out, const FieldMap& m) {
    out.push_back('{');
    bool first = true;
    for (const auto& [key, value] : m) {
        if (!first) out += ", ";
        first = false;
        append_repr(out, key);
        out += ": ";
        append_repr(out, value);
    }
    out.push_back('}');
}

void append_repr(std::string& out, const FieldValue& v) {
    using K = FieldValue::Kind;
    switch (v.kind()) {
        case K::none: out += "None"; return;
        case K::boolean: out += v.as_bool() ? "True" : "False"; return;
        case K::integer: out += std::to_string(v.as_int()); return;
        case K::big_integer: out += v.as_big_integer().decimal; return;
        case K::floating: out += python_float_repr(v.as_double()); return;
        case K::string: append_string_repr(out, v.as_string()); return;
        case K::list:
            out.push_back('[');
            append_items(out, v.items());
            out.push_back(']');
            return;
        case K::tuple:
            out.push_back('(');
            append_items(out, v.items());
            // A one-item tuple needs the trailing comma, (5,), to read as a tuple rather than a
            // parenthesised value.
            if (v.items().size() == 1) out.push_back(',');
            out.push_back(')');
            return;
        case K::map: append_map(out, v.as_map()); return;
        case K::deque:
            out += "deque([";
            append_items(out, v.items());
            out += "])";
            return;
        case K::rotation:
            // Only the value 1 names the counter-clockwise member; every other value prints as the
            // clockwise one.
            out += v.as_rotation().value == 1 ? "<RotationDirection.COUNTER_CLOCK_WISE: 1>"
                                              : "<RotationDirection.CLOCK_WISE: -1>";
            return;
        case K::object: {
            const FieldObject& obj = v.as_object();
            // Printed as module.name followed by the attribute map, e.g. <m.C object {'x': 1}>.
            out += "<" + obj.module + "." + obj.name + " object ";
            append_map(out, *obj.attributes);
            out += ">";
            return;
        }
    }
}

}  // namespace

// ---- FieldValue -------------------------------------------------------------------------------

void FieldValue::wrong_kind(const char* expected) const { throw_wrong_kind(expected, *this); }

FieldValue::FieldValue(std::string s)
    : kind_(Kind::string), block_(std::make_shared<std::string>(std::move(s))) {}

FieldValue::FieldValue(BigInteger b)
    : kind_(Kind::big_integer), block_(std::make_shared<BigInteger>(std::move(b))) {}

FieldValue FieldValue::list(FieldList items) {
    FieldValue v;
    v.kind_ = Kind::list;
    v.block_ = std::make_shared<FieldList>(std::move(items));
    return v;
}

FieldValue FieldValue::tuple(FieldList items) { return tuple(std::span<FieldValue>(items)); }

// The callback given to tuple_of moves each element out of items by its index.
FieldValue FieldValue::tuple(std::span<FieldValue> items) {
    return tuple_of(items.size(), [&](std::size_t i) { return std::move(items[i]); });
}

FieldValue FieldValue::deque(FieldList items) {
    FieldValue v;
    v.kind_ = Kind::deque;
    v.block_ = std::make_shared<FieldList>(std::move(items));
    return v;
}

FieldValue FieldValue::map() { return map(FieldMap{}); }

FieldValue FieldValue::map(FieldMap m) {
    FieldValue v;
    v.kind_ = Kind::map;
    v.block_ = std::make_shared<FieldMap>(std::move(m));
    return v;
}

// Each new object starts with its own empty attribute map.
FieldValue FieldValue::object(std::string module, std::string name) {
    FieldValue v;
    v.kind_ = Kind::object;
    v.block_ = std::make_shared<FieldObject>(
        FieldObject{std::move(module), std::move(name), std::make_shared<FieldMap>()});
    return v;
}

const char* FieldValue::kind_name(Kind k) noexcept {
    switch (k) {
        case Kind::none: return "NoneType";
        case Kind::boolean: return "bool";
        case Kind::integer: return "int";
        // A big integer reports "int" like a small one, so error messages never show the split
        // between the two.
        case Kind::big_integer: return "int";
        case Kind::floating: return "float";
        case Kind::string: return "str";
        case Kind::list: return "list";
        case Kind::tuple: return "tuple";
        case Kind::map: return "dict";
        case Kind::deque: return "deque";
        case Kind::rotation: return "RotationDirection";
        case Kind::object: return "object";
    }
    return "unknown";
}

bool FieldValue::as_bool() const {
    need(Kind::boolean, "bool");
    return bits_ != 0;
}

std::int64_t FieldValue::as_int() const {
    // A rotation member reads as its integer value here instead of raising a type error.
    if (kind_ != Kind::rotation) need(Kind::integer, "int");
    return bits_;
}

double FieldValue::as_double() const {
    // An integer is widened to double instead of failing; integers beyond 2^53 may round in the
    // conversion.
    if (kind_ == Kind::integer) return static_cast<double>(bits_);
    need(Kind::floating, "float");
    // A float keeps its bit pattern in the same 64-bit field that holds integers.
    return std::bit_cast<double>(bits_);
}

RotationMember FieldValue::as_rotation() const {
    need(Kind::rotation, "RotationDirection");
    return RotationMember{static_cast<int>(bits_)};
}

const BigInteger& FieldValue::as_big_integer() const { return block<const BigInteger>(Kind::big_integer, "int"); }
const std::string& FieldValue::as_string() const { return block<const std::string>(Kind::string, "str"); }
FieldList& FieldValue::as_list() const { return block<FieldList>(Kind::list, "list"); }
FieldItems FieldValue::as_tuple() const {
    // For a tuple, the block holds the first of its items and bits_ holds the item count rather
    // than a scalar.
    return {&block<const FieldValue>(Kind::tuple, "tuple"), static_cast<std::size_t>(bits_)};
}
FieldList& FieldValue::as_deque() const { return block<FieldList>(Kind::deque, "deque"); }
FieldMap& FieldValue::as_map() const { return block<FieldMap>(Kind::map, "dict"); }
FieldObject& FieldValue::as_object() const { return block<FieldObject>(Kind::object, "object"); }

FieldItems FieldValue::items() const {
    switch (kind()) {
        case Kind::list: return as_list();
        case Kind::tuple: return as_tuple();
        case Kind::deque: return as_deque();
        // wrong_kind throws a TypeError through throw_wrong_kind, so no value is returned on this
        // path.
        default: wrong_kind("list, tuple or deque");
    }
}

bool FieldValue::truthy() const {
    switch (kind()) {
        case Kind::none: return false;
        case Kind::boolean: return as_bool();
        case Kind::integer: return as_int() != 0;
        // A big integer is false only when its digits are exactly "0".
        case Kind::big_integer: return as_big_integer().decimal != "0";
        case Kind::floating: return as_double() != 0.0;
        case Kind::string: return !as_string().empty();
        case Kind::list:
        case Kind::tuple:
        case Kind::deque: return !items().empty();
        case Kind::map: return !as_map().empty();
        case Kind::rotation: return as_rotation().value != 0;
        // Objects are always true, whatever their attributes.
        case Kind::object: return true;
    }
    return true;
}

bool FieldValue::same_object(const FieldValue& other) const noexcept {
    if (kind_ != other.kind_) return false;
    // Identity applies only to the block-held mutable kinds; for every other kind the answer is
    // false, even for two copies of one string.
    switch (kind_) {
        case Kind::list:
        case Kind::map:
        case Kind::deque:
        case Kind::object: return block_ == other.block_;
        default: return false;
    }
}

bool operator==(const FieldValue& a, const FieldValue& b) {
    using K = FieldValue::Kind;
    const K ka = a.kind();
    const K kb = b.kind();
    // Numeric kinds are handled before the kind check so that 1, 1.0 and a big integer 1 compare
    // equal; two rotation members compare as members.
    if (is_numeric(ka) && is_numeric(kb)) {
        if (ka == K::rotation && kb == K::rotation) return a.as_rotation() == b.as_rotation();
        return numbers_equal(a, b);
    }
    if (ka != kb) return false;
    switch (ka) {
        case K::none: return true;
        case K::boolean: return a.as_bool() == b.as_bool();
        case K::string: return a.as_string() == b.as_string();
        case K::list:
        case K::tuple:
        // The identity check lets a value equal itself without walking its items.
        case K::deque: return a.same_object(b) || sequences_equal(a.items(), b.items());
        case K::map: return a.same_object(b) || a.as_map() == b.as_map();
        case K::object: {
            if (a.same_object(b)) return true;
            const FieldObject& oa = a.as_object();
            const FieldObject& ob = b.as_object();
            // Distinct objects are equal when module, name and every attribute agree.
            return oa.module == ob.module && oa.name == ob.name &&
                   *oa.attributes == *ob.attributes;
        }
        default: return false;  // numeric kinds handled above
    }
}

// Only scalar kinds and tuples hash; a tuple hashes only when each of its items does, so (1, [2])
// cannot be a key, and rotation members fall to false.
bool FieldValue::is_hashable() const {
    switch (kind()) {
        case Kind::none:
        case Kind::boolean:
        case Kind::integer:
        case Kind::big_integer:
        case Kind::floating:
        case Kind::string: return true;
        case Kind::tuple: {
            for (const FieldValue& item : as_tuple()) {
                if (!item.is_hashable()) return false;
            }
            return true;
        }
        default: return false;
    }
}

std::size_t FieldValue::hash() const {
    switch (kind()) {
        case Kind::none: return mix(salt_none);
        // The salt keeps True and False apart from the integers 1 and 0, which they never equal
        // here.
        case Kind::boolean: return mix(salt_bool + (as_bool() ? 1 : 0));
        case Kind::integer: return mix(static_cast<std::uint64_t>(as_int()));
        case Kind::big_integer: {
            // Equal to the int64 or double it may spell; otherwise only to the same digits.
            const BigInteger& big = as_big_integer();
            std::int64_t small = 0;
            // A big integer that fits int64 hashes as that integer, matching the int64 it equals.
            if (decimal_as_int64(big.decimal, small)) return mix(static_cast<std::uint64_t>(small));
            return combine(salt_big, std::hash<std::string>{}(big.decimal));
        }
        case Kind::floating: {
            const double d = as_double();
            std::int64_t as_integer = 0;
            // A whole float in int64 range hashes as that integer, so 2.0 hashes as 2; a whole
            // float beyond that range hashes its exact digits with salt_big, as a big integer with
            // the same digits does.
            if (double_as_int64(d, as_integer)) return mix(static_cast<std::uint64_t>(as_integer));
            // Every NaN hashes alike, whatever its payload bits.
            if (std::isnan(d)) return mix(0x7ff8);
            if (std::isfinite(d) && std::trunc(d) == d) {
                return combine(salt_big, std::hash<std::string>{}(exact_integer_decimal(d)));
            }
            // The remaining floats are not whole and hash their bit pattern, so 0.5 and -0.5
            // differ; -0.0 never gets here, since it is whole and hashes as 0.
            std::uint64_t bits = 0;
            std::memcpy(&bits, &d, sizeof bits);
            return mix(bits);
        }
        case Kind::string: return combine(salt_string, std::hash<std::string>{}(as_string()));
        case Kind::tuple: {
            // The items are folded unmixed where they are whole numbers and mixed once at the
            // end. A whole number counts as itself whether it is an integer, a float or a big
            // integer, as those compare equal.
            const FieldItems items = as_tuple();
            std::uint64_t h = salt_tuple + items.size();
            for (const FieldValue& item : items) {
                std::int64_t whole = 0;
                std::uint64_t part = 0;
                if (item.is_int()) {
                    part = static_cast<std::uint64_t>(item.as_int());
                } else if ((item.is_float() && double_as_int64(item.as_double(), whole)) ||
                           (item.kind() == Kind::big_integer &&
                            decimal_as_int64(item.as_big_integer().decimal, whole))) {
                    part = static_cast<std::uint64_t>(whole);
                } else {
                    part = item.hash();
                }
                // Each step multiplies after the xor, so order counts and (1, 2) and (2, 1) hash
                // differently in general; the start value already includes the length.
                h = (h ^ part) * 0x100000001b3ULL;
            }
            return mix(h);
        }
        // Lists, maps, deques, rotation members and objects throw here, in line with is_hashable.
        default: throw TypeError(std::string("unhashable type: '") + kind_name() + "'");
    }
}

std::string FieldValue::repr() const {
    std::string out;
    append_repr(out, *this);
    return out;
}

// Strings print bare and everything else as its repr: 'a' gives a, and [1] gives [1].
std::string FieldValue::str() const { return is_string() ? as_string() : repr(); }

// ---- FieldMap ---------------------------------------------------------------------------------

FieldMap::FieldMap(std::initializer_list<Entry> entries) {
    // A repeated key overwrites the earlier value but keeps the first key's position.
    for (const Entry& e : entries) set(e.first, e.second);
}

void FieldMap::set(FieldValue key, FieldValue value) {
    if (!key.is_hashable()) throw TypeError(std::string("unhashable type: '") + key.kind_name() + "'");
    // Before each insert the index grows to stay at least twice the entry count, so slot_of's
    // probe always reaches an empty slot; the first insert builds 8 slots.
    if (2 * (entries_.size() + 1) > index_.size()) reindex(2 * (entries_.size() + 1));
    // Slots hold an entry's position plus one, with 0 meaning empty; an existing key keeps its
    // place and only its value changes.
    std::uint32_t& slot = index_[slot_of(key)];
    if (slot != 0) {
        entries_[slot - 1].second = std::move(value);
        return;
    }
    entries_.emplace_back(std::move(key), std::move(value));
    slot = static_cast<std::uint32_t>(entries_.size());
}

void FieldMap::reserve(std::size_t n) {
    entries_.reserve(n);
    if (2 * n > index_.size()) reindex(n);
}

std::size_t FieldMap::slot_of(const FieldValue& key) const {
    const std::size_t mask = index_.size() - 1;
    // Linear probing from the hash's low bits; the index size is a power of two, so the mask acts
    // as a modulo. It returns the key's slot or the first empty one, and needs a non-empty index.
    for (std::size_t i = key.hash() & mask;; i = (i + 1) & mask) {
        const std::uint32_t at = index_[i];
        if (at == 0 || entries_[at - 1].first == key) return i;
    }
}

void FieldMap::reindex(std::size_t n) {
    // Example: n = 5 gives 16 slots, the smallest power of two of at least 8 that is at least 2n.
    std::size_t size = 8;
    while (size < 2 * n) size *= 2;
    index_.assign(size, 0);
    for (std::size_t e = 0; e < entries_.size(); ++e) {
        // Reinserting the entries in order puts each at the slot a later lookup will probe to.
        index_[slot_of(entries_[e].first)] = static_cast<std::uint32_t>(e + 1);
    }
}

const FieldValue* FieldMap::find(const FieldValue& key) const {
    // An empty index means nothing was ever inserted; an unhashable key counts as absent here
    // instead of throwing as set does.
    if (index_.empty() || !key.is_hashable()) return nullptr;
    const std::uint32_t at = index_[slot_of(key)];
    return at == 0 ? nullptr : &entries_[at - 1].second;
}

FieldValue* FieldMap::find(const FieldValue& key) {
    return const_cast<FieldValue*>(std::as_const(*this).find(key));
}

const FieldValue& FieldMap::at(const FieldValue& key) const {
    if (const FieldValue* v = find(key)) return *v;
    // The message is the key's repr, cut short by cut_for_message when it is long.
    throw KeyError(cut_for_message(key.repr()));
}

FieldValue& FieldMap::at(const FieldValue& key) {
    if (FieldValue* v = find(key)) return *v;
    throw KeyError(cut_for_message(key.repr()));
}

bool FieldMap::erase(const FieldValue& key) {
    if (index_.empty() || !key.is_hashable()) return false;
    const std::uint32_t at = index_[slot_of(key)];
    if (at == 0) return false;
    // Erasing from the vector keeps the remaining entries in insertion order; the probing index
    // has no marker for a removed slot, so it is rebuilt whole.
    entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(at - 1));
    reindex(entries_.size());  // the later entries moved down
    return true;
}

bool operator==(const FieldMap& a, const FieldMap& b) {
    // Order is ignored: equal sizes plus every key of a found in b with an equal value, so {1:
    // 'x', 2: 'y'} equals {2: 'y', 1: 'x'}.
    if (a.size() != b.size()) return false;
    for (const auto& [key, value] : a) {
        const FieldValue* other = b.find(key);
        if (other == nullptr || !(*other == value)) return false;
    }
    return true;
}

}  // namespace quenmoor
