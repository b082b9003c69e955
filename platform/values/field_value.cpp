#include "platform/values/field_value.hpp"

#include <charconv>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <stdexcept>

#include "platform/values/errors.hpp"
#include "platform/values/py_format.hpp"
#include "platform/values/utf8.hpp"

namespace quenmoor {

namespace {

using detail::mix;

constexpr std::size_t combine(std::size_t seed, std::size_t h) {
    return mix(seed * 31 + h + 0x9e3779b97f4a7c15ULL);
}

// Salts keep kinds that never compare equal apart in the hash.
constexpr std::size_t salt_none = 0x1234;
constexpr std::size_t salt_bool = 0x5678;
constexpr std::size_t salt_string = 0x9abc;
constexpr std::size_t salt_tuple = detail::tuple_hash_salt;
constexpr std::size_t salt_big = 0x2468;

constexpr double two_pow_63 = 9223372036854775808.0;

// An integral double inside the int64 range, as that integer.
bool double_as_int64(double d, std::int64_t& out) {
    if (!(d >= -two_pow_63 && d < two_pow_63) || std::trunc(d) != d) return false;
    out = static_cast<std::int64_t>(d);
    return true;
}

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
    for (int i = 0; i < shift; ++i) {
        std::uint32_t carry = 0;
        for (auto& limb : limbs) {
            const std::uint64_t v = std::uint64_t{limb} * 2 + carry;
            limb = static_cast<std::uint32_t>(v % 1000000000U);
            carry = static_cast<std::uint32_t>(v / 1000000000U);
        }
        if (carry != 0) limbs.push_back(carry);
    }
    if (limbs.empty()) return "0";
    std::string out = negative ? "-" : "";
    out += std::to_string(limbs.back());
    for (std::size_t i = limbs.size() - 1; i-- > 0;) {
        std::string part = std::to_string(limbs[i]);
        out.append(9 - part.size(), '0');
        out += part;
    }
    return out;
}

bool big_equals_double(const BigInteger& big, double d) {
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
    std::int64_t big_value = 0;
    return decimal_as_int64(big.decimal, big_value) && big_value == (a_int ? ia : ib);
}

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
// double quote; control and a few invisible characters escaped.
void append_string_repr(std::string& out, const std::string& s) {
    const bool has_single = s.find('\'') != std::string::npos;
    const bool has_double = s.find('"') != std::string::npos;
    const char quote = has_single && !has_double ? '"' : '\'';
    out.push_back(quote);
    static constexpr char hex[] = "0123456789abcdef";
    std::size_t pos = 0;
    while (pos < s.size()) {
        const std::size_t start = pos;
        const std::int32_t cp = utf8::decode_one(s, pos);
        if (cp < 0) {  // stray byte: show it, never stop
            const auto byte = static_cast<unsigned char>(s[start]);
            out += "\\x";
            out.push_back(hex[byte >> 4]);
            out.push_back(hex[byte & 15]);
            pos = start + 1;
            continue;
        }
        switch (cp) {
            case '\\': out += "\\\\"; continue;
            case '\n': out += "\\n"; continue;
            case '\r': out += "\\r"; continue;
            case '\t': out += "\\t"; continue;
            default: break;
        }
        if (cp == quote) {
            out.push_back('\\');
            out.push_back(quote);
        } else if (cp < 0x20 || (cp >= 0x7f && cp <= 0xa0) || cp == 0xad) {
            out += "\\x";
            out.push_back(hex[cp >> 4]);
            out.push_back(hex[cp & 15]);
        } else if ((cp >= 0x200b && cp <= 0x200f) || cp == 0x2028 || cp == 0x2029 ||
                   cp == 0xfeff || (cp >= 0xd800 && cp <= 0xdfff)) {
            out += "\\u";
            for (int shift = 12; shift >= 0; shift -= 4) out.push_back(hex[(cp >> shift) & 15]);
        } else {
            out.append(s, start, pos - start);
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
            out += v.as_rotation().value == 1 ? "<RotationDirection.COUNTER_CLOCK_WISE: 1>"
                                              : "<RotationDirection.CLOCK_WISE: -1>";
            return;
        case K::object: {
            const FieldObject& obj = v.as_object();
            out += "<" + obj.module + "." + obj.name + " object ";
            append_map(out, *obj.attributes);
            out += ">";
            return;
        }
    }
}

}  // namespace

// ---- value pool -------------------------------------------------------------------------------

namespace value_pool {

constinit thread_local ThreadPool pool{};

namespace {

// Frees this thread's listed blocks when the thread ends.
struct PoolCleanup {
    PoolCleanup() = default;
    PoolCleanup(const PoolCleanup&) = delete;
    PoolCleanup& operator=(const PoolCleanup&) = delete;
    ~PoolCleanup() {
        for (std::size_t c = 0; c < classes; ++c) {
            while (FreeBlock* head = pool.heads[c]) {
                pool.heads[c] = head->next;
                ::operator delete(head);
            }
            pool.counts[c] = max_cached;  // values dropped after this go to the heap
        }
    }
};

}  // namespace

void* allocate_from_heap(std::size_t bytes) {
    const std::size_t c = (bytes + granule - 1) / granule;
    if (c == 0 || c > classes) return ::operator new(bytes);
    // The first pooled block of a thread sets up the cleanup of its lists.
    thread_local PoolCleanup cleanup;
    (void)&cleanup;
    return ::operator new(c * granule);
}

void deallocate_to_heap(void* p) noexcept { ::operator delete(p); }

}  // namespace value_pool

// ---- FieldValue -------------------------------------------------------------------------------

struct FieldValue::ObjectBlock : Block {
    FieldObject object;
};
struct FieldValue::BigBlock : Block {
    BigInteger big;
};
void FieldValue::wrong_kind(const char* expected) const {
    throw_wrong_kind(expected, *this);
}

FieldValue::FieldValue(std::string s) : kind_(Kind::string) { u_.p = new StringBlock(std::move(s)); }

FieldValue::FieldValue(BigInteger b) : kind_(Kind::big_integer) {
    auto* block = new BigBlock;
    block->big = std::move(b);
    u_.p = block;
}

[[gnu::flatten]] void FieldValue::destroy_block() noexcept {
    switch (kind_) {
        case Kind::list:
        case Kind::deque: delete static_cast<SequenceBlock*>(u_.p); break;
        case Kind::tuple: {
            auto* block = static_cast<TupleBlock*>(u_.p);
            const std::size_t n = block->size;
            if (block->counted_items) {
                FieldValue* items = block->items();
                for (std::size_t i = 0; i < n; ++i) items[i].~FieldValue();
            }
            block->~TupleBlock();
            value_pool::deallocate(block, TupleBlock::bytes(n));
            break;
        }
        case Kind::map: delete static_cast<MapBlock*>(u_.p); break;
        case Kind::object: delete static_cast<ObjectBlock*>(u_.p); break;
        case Kind::big_integer: delete static_cast<BigBlock*>(u_.p); break;
        case Kind::string: delete static_cast<StringBlock*>(u_.p); break;
        default: break;
    }
}

namespace {

template <class BlockT, class Payload>
BlockT* make_block(Payload&& content) {
    auto* block = new BlockT;
    if constexpr (requires { block->items; }) {
        block->items = std::forward<Payload>(content);
    } else if constexpr (requires { block->map; }) {
        block->map = std::forward<Payload>(content);
    } else {
        block->object = std::forward<Payload>(content);
    }
    return block;
}

}  // namespace

FieldValue FieldValue::tuple(FieldList items) { return tuple_from(items); }

void FieldValue::tuple_too_long() { throw ValueError("tuple too long"); }

FieldValue FieldValue::map(FieldMap m) {
    FieldValue v;
    v.u_.p = make_block<MapBlock>(std::move(m));
    v.kind_ = Kind::map;
    return v;
}

FieldValue FieldValue::object(std::string module, std::string name) {
    FieldValue v;
    v.u_.p = make_block<ObjectBlock>(
        FieldObject{std::move(module), std::move(name), std::make_shared<FieldMap>()});
    v.kind_ = Kind::object;
    return v;
}

const char* FieldValue::kind_name(Kind k) noexcept {
    switch (k) {
        case Kind::none: return "NoneType";
        case Kind::boolean: return "bool";
        case Kind::integer: return "int";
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

const BigInteger& FieldValue::as_big_integer() const {
    if (kind_ == Kind::big_integer) return static_cast<BigBlock*>(u_.p)->big;
    wrong_kind("int");
}

RotationMember FieldValue::as_rotation() const {
    if (kind_ == Kind::rotation) return u_.r;
    wrong_kind("RotationDirection");
}

const FieldValue& FieldItems::at(std::size_t i) const {
    if (i >= size_) throw std::out_of_range("item index out of range");
    return data_[i];
}

FieldObject& FieldValue::as_object() const {
    if (kind_ == Kind::object) return static_cast<ObjectBlock*>(u_.p)->object;
    wrong_kind("object");
}

bool FieldValue::truthy() const {
    switch (kind()) {
        case Kind::none: return false;
        case Kind::boolean: return as_bool();
        case Kind::integer: return as_int() != 0;
        case Kind::big_integer: return as_big_integer().decimal != "0";
        case Kind::floating: return as_double() != 0.0;
        case Kind::string: return !as_string().empty();
        case Kind::list:
        case Kind::tuple:
        case Kind::deque: return !items().empty();
        case Kind::map: return !as_map().empty();
        case Kind::rotation: return as_rotation().value != 0;
        case Kind::object: return true;
    }
    return true;
}

bool FieldValue::same_object(const FieldValue& other) const noexcept {
    if (kind_ != other.kind_) return false;
    switch (kind_) {
        case Kind::list:
        case Kind::deque:
        case Kind::map:
        case Kind::object: return u_.p == other.u_.p;
        default: return false;
    }
}

bool operator==(const FieldValue& a, const FieldValue& b) {
    using K = FieldValue::Kind;
    const K ka = a.kind();
    const K kb = b.kind();
    if (ka == K::integer && kb == K::integer) return a.u_.i == b.u_.i;  // the common case
    if (a.kind_ == FieldValue::int_pair_tag && b.kind_ == FieldValue::int_pair_tag) {
        return a.u_.i == b.u_.i;
    }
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
        case K::deque: return a.same_object(b) || sequences_equal(a.items(), b.items());
        case K::map: return a.same_object(b) || a.as_map() == b.as_map();
        case K::object: {
            if (a.same_object(b)) return true;
            const FieldObject& oa = a.as_object();
            const FieldObject& ob = b.as_object();
            return oa.module == ob.module && oa.name == ob.name &&
                   *oa.attributes == *ob.attributes;
        }
        default: return false;  // numeric kinds handled above
    }
}

bool FieldValue::is_hashable() const {
    switch (kind()) {
        case Kind::none:
        case Kind::boolean:
        case Kind::integer:
        case Kind::big_integer:
        case Kind::floating:
        case Kind::string: return true;
        case Kind::tuple: {
            constexpr unsigned scalars =
                1U << static_cast<unsigned>(Kind::none) | 1U << static_cast<unsigned>(Kind::boolean) |
                1U << static_cast<unsigned>(Kind::integer) |
                1U << static_cast<unsigned>(Kind::big_integer) |
                1U << static_cast<unsigned>(Kind::floating) | 1U << static_cast<unsigned>(Kind::string);
            for (const FieldValue& item : as_tuple()) {
                if (((scalars >> static_cast<unsigned>(item.kind_)) & 1U) == 0 && !item.is_hashable())
                    return false;
            }
            return true;
        }
        default: return false;
    }
}

std::size_t FieldValue::hash() const {
    switch (kind()) {
        case Kind::none: return mix(salt_none);
        case Kind::boolean: return mix(salt_bool + (as_bool() ? 1 : 0));
        case Kind::integer: return mix(static_cast<std::uint64_t>(as_int()));
        case Kind::big_integer: {
            // Equal to the int64 or double it may spell; otherwise only to the same digits.
            const BigInteger& big = as_big_integer();
            std::int64_t small = 0;
            if (decimal_as_int64(big.decimal, small)) return mix(static_cast<std::uint64_t>(small));
            return combine(salt_big, std::hash<std::string>{}(big.decimal));
        }
        case Kind::floating: {
            const double d = as_double();
            std::int64_t as_integer = 0;
            if (double_as_int64(d, as_integer)) return mix(static_cast<std::uint64_t>(as_integer));
            if (std::isnan(d)) return mix(0x7ff8);
            if (std::isfinite(d) && std::trunc(d) == d) {
                return combine(salt_big, std::hash<std::string>{}(exact_integer_decimal(d)));
            }
            std::uint64_t bits = 0;
            std::memcpy(&bits, &d, sizeof bits);
            return mix(bits);
        }
        case Kind::string: return combine(salt_string, std::hash<std::string>{}(as_string()));
        case Kind::tuple: {
            if (kind_ == int_pair_tag) return pair_hash();
            // The items are folded unmixed where they are whole numbers (board positions are
            // pairs of them) and mixed once at the end. A whole number counts as itself whether
            // it is an integer, a float or a big integer, as those compare equal.
            const FieldItems items = as_tuple();
            std::uint64_t h = salt_tuple + items.size();
            for (const FieldValue& item : items) {
                std::int64_t whole = 0;
                std::uint64_t part = 0;
                if (item.kind_ == Kind::integer) {
                    part = static_cast<std::uint64_t>(item.u_.i);
                } else if ((item.kind_ == Kind::floating && double_as_int64(item.u_.d, whole)) ||
                           (item.kind_ == Kind::big_integer &&
                            decimal_as_int64(item.as_big_integer().decimal, whole))) {
                    part = static_cast<std::uint64_t>(whole);
                } else {
                    part = item.hash();
                }
                h = (h ^ part) * 0x100000001b3ULL;
            }
            return mix(h);
        }
        default: throw TypeError(std::string("unhashable type: '") + kind_name() + "'");
    }
}

std::string FieldValue::repr() const {
    std::string out;
    append_repr(out, *this);
    return out;
}

// ---- FieldMap ---------------------------------------------------------------------------------


// Open addressing over entry positions. A slot holds the upper half of its key's hash beside
// the position + 1 (0 is empty), so a probe tells most other keys apart without a load
// elsewhere; the lower half chose the slot. Growing hashes the keys again, which the reader
// never needs: it sizes a map for its entries before they go in. Positions fit 32 bits, as
// the reader's and the JSON reader's bounds keep maps far smaller.
struct FieldMap::Index {
    std::vector<std::uint64_t, PoolAllocator<std::uint64_t>> slots;  // size a power of two

    // Every large map has one, so it comes from the value pool too.
    static void* operator new(std::size_t bytes) { return value_pool::allocate(bytes); }
    static void operator delete(void* p, std::size_t bytes) noexcept {
        value_pool::deallocate(p, bytes);
    }

    static std::uint64_t slot(std::size_t h, std::size_t pos) {
        return (std::uint64_t{h} & ~std::uint64_t{0xffffffff}) | (pos + 1);
    }
    static bool same_half(std::uint64_t slot, std::size_t h) { return (slot ^ h) >> 32 == 0; }
    static std::size_t position(std::uint64_t slot) { return (slot & 0xffffffff) - 1; }

    // Room for `at_least` entries (and those present), every present entry placed.
    void rebuild(const Entries& entries, std::size_t at_least) {
        std::size_t capacity = 16;
        while (capacity < std::max(at_least, entries.size()) * 2 + 2) capacity *= 2;
        slots.assign(capacity, 0);
        for (std::size_t i = 0; i < entries.size(); ++i) place(entries[i].first.hash(), i);
    }
    void place(std::size_t h, std::size_t pos) {
        const std::size_t mask = slots.size() - 1;
        std::size_t i = h & mask;
        while (slots[i] != 0) i = (i + 1) & mask;
        slots[i] = slot(h, pos);
    }
    // The last of `entries` has just gone in, with hash `h`.
    void add(const Entries& entries, std::size_t h) {
        if (entries.size() * 2 + 2 > slots.size()) {
            grow(entries);
        } else {
            place(h, entries.size() - 1);
        }
    }
    [[gnu::noinline]] void grow(const Entries& entries) { rebuild(entries, 0); }
};

FieldMap::FieldMap() = default;

void FieldMap::reserve_index(std::size_t n) {
    if (!index_) index_ = std::make_unique<Index>();
    if (n * 2 + 2 > index_->slots.size()) index_->rebuild(entries_, n);
}
FieldMap::FieldMap(std::initializer_list<Entry> entries) {
    for (const Entry& e : entries) set(e.first, e.second);
}
FieldMap::FieldMap(const FieldMap& other) : entries_(other.entries_) {}
FieldMap& FieldMap::operator=(const FieldMap& other) {
    if (this != &other) {
        entries_ = other.entries_;
        index_.reset();
    }
    return *this;
}
FieldMap::FieldMap(FieldMap&&) noexcept = default;
FieldMap& FieldMap::operator=(FieldMap&&) noexcept = default;
FieldMap::~FieldMap() = default;

void FieldMap::set(FieldValue key, FieldValue value) {
    const auto [present, added] = try_emplace(std::move(key), std::move(value));
    if (!added) *present = std::move(value);
}

namespace {

// The general equality, kept out of line: the board-position path below is flattened.
[[gnu::noinline]] bool equals_in_general(const FieldValue& a, const FieldValue& b) { return a == b; }

}  // namespace

// A tuple of integers only (a board position, the usual key of a large map) gets its hash here
// in one pass, the same hash as FieldValue::hash() gives it, and no hashability check.
bool FieldMap::int_tuple_hash(const FieldValue& key, std::size_t& hash) {
    if (key.kind_ != FieldValue::Kind::tuple) return false;
    const FieldItems items = key.as_tuple();
    std::uint64_t h = salt_tuple + items.size();
    for (const FieldValue& item : items) {
        if (!item.is_int()) return false;
        h = (h ^ static_cast<std::uint64_t>(item.as_int())) * 0x100000001b3ULL;
    }
    hash = mix(h);
    return true;
}

// Equality with a tuple of integers only: item by item where the other key is one as well.
bool FieldMap::equals_int_tuple(const FieldValue& other, const FieldValue& key) {
    if (other.kind_ == FieldValue::int_pair_tag && key.kind_ == FieldValue::int_pair_tag) {
        return other.u_.i == key.u_.i;
    }
    if (!other.is_tuple()) return false;
    const FieldItems a = other.as_tuple();
    const FieldItems b = key.as_tuple();
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        // A float or a big integer may equal it.
        if (!a[i].is_int()) return equals_in_general(other, key);
        if (a[i].as_int() != b[i].as_int()) return false;
    }
    return true;
}

std::pair<FieldValue*, bool> FieldMap::try_emplace_indexed(FieldValue&& key, FieldValue&& value) {
    std::size_t h = 0;
    if (index_ && int_tuple_hash(key, h)) return try_emplace_int_tuple(std::move(key), std::move(value), h);
    if (!key.is_hashable()) {
        throw TypeError(std::string("unhashable type: '") + key.kind_name() + "'");
    }
    const std::size_t pos = position_of(key, &h);
    if (pos != npos) return {&entries_[pos].second, false};
    entries_.emplace_back(std::move(key), std::move(value));
    if (index_) index_->add(entries_, h);
    return {&entries_.back().second, true};
}

// A board-position key, which goes in by the thousand: searched by its hash `h`, and placed in
// the free slot the search ended on unless the index must grow.
[[gnu::flatten]] std::pair<FieldValue*, bool> FieldMap::try_emplace_int_tuple(FieldValue&& key,
                                                                             FieldValue&& value,
                                                                             std::size_t h) {
    Index& index = *index_;
    const std::size_t mask = index.slots.size() - 1;
    std::size_t i = h & mask;
    for (std::uint64_t s; (s = index.slots[i]) != 0; i = (i + 1) & mask) {
        const std::size_t pos = Index::position(s);
        if (Index::same_half(s, h) && equals_int_tuple(entries_[pos].first, key))
            return {&entries_[pos].second, false};
    }
    entries_.emplace_back(std::move(key), std::move(value));
    if (entries_.size() * 2 + 2 > index.slots.size()) {
        index.grow(entries_);
    } else {
        index.slots[i] = Index::slot(h, entries_.size() - 1);
    }
    return {&entries_.back().second, true};
}

// The entries of one batch, such as a move prompt's sixty paths, go in without a call each.
// Not flattened: with the loop for positions, flattening took the compiler ten minutes.
bool FieldMap::set_each(std::span<FieldValue> pairs) {
    bool all_new = true;
    std::size_t i = 0;
    if (index_) {
        // Board positions, the keys of every large batch, while the index has room: its slots
        // and the entry count are kept in locals, as a store into an entry might otherwise
        // make the compiler load the vectors' own members again for each key.
        std::uint64_t* const slots = index_->slots.data();
        const std::size_t mask = index_->slots.size() - 1;
        const std::size_t room = (index_->slots.size() - 2) / 2;
        std::size_t n = entries_.size();
        for (; i + 1 < pairs.size() && pairs[i].kind_ == FieldValue::int_pair_tag && n < room; i += 2) {
            FieldValue& key = pairs[i];
            const std::size_t h = key.pair_hash();
            std::size_t j = h & mask;
            FieldValue* present = nullptr;
            for (std::uint64_t s; (s = slots[j]) != 0; j = (j + 1) & mask) {
                Entry& e = entries_[Index::position(s)];
                if (Index::same_half(s, h) && equals_int_tuple(e.first, key)) {
                    present = &e.second;
                    break;
                }
            }
            if (present != nullptr) {
                *present = std::move(pairs[i + 1]);
                all_new = false;
                continue;
            }
            entries_.emplace_back(std::move(key), std::move(pairs[i + 1]));
            slots[j] = Index::slot(h, n++);
        }
    }
    for (; i + 1 < pairs.size(); i += 2) {
        FieldValue& key = pairs[i];
        FieldValue& value = pairs[i + 1];
        std::pair<FieldValue*, bool> result;
        if (key.kind_ == FieldValue::int_pair_tag && index_) {
            const std::size_t h = key.pair_hash();
            result = try_emplace_int_tuple(std::move(key), std::move(value), h);
        } else {
            result = try_emplace(std::move(key), std::move(value));
        }
        const auto [present, added] = result;
        if (!added) {
            *present = std::move(value);
            all_new = false;
        }
    }
    return all_new;
}

// Small maps are scanned without hashing; `key_hash` receives the hash when one was computed,
// which is always the case once the index exists.
std::size_t FieldMap::position_of(const FieldValue& key, std::size_t* key_hash) const {
    if (!index_ && entries_.size() < index_threshold) {
        if (key.is_string()) {  // the common case: a field name or a JSON member name
            const std::string& s = key.as_string();
            for (std::size_t i = 0; i < entries_.size(); ++i) {
                const FieldValue& k = entries_[i].first;
                if (k.is_string() && k.as_string() == s) return i;
            }
            return npos;
        }
        for (std::size_t i = 0; i < entries_.size(); ++i) {
            if (entries_[i].first == key) return i;
        }
        return npos;
    }
    if (!index_) {
        index_ = std::make_unique<Index>();
        index_->rebuild(entries_, 0);
    }
    const std::size_t h = key.hash();
    if (key_hash != nullptr) *key_hash = h;
    const Index& index = *index_;
    const std::size_t mask = index.slots.size() - 1;
    for (std::size_t i = h & mask; index.slots[i] != 0; i = (i + 1) & mask) {
        const std::uint64_t s = index.slots[i];
        const std::size_t pos = Index::position(s);
        if (Index::same_half(s, h) && entries_[pos].first == key) return pos;
    }
    return npos;
}

void FieldMap::index_last() { index_->add(entries_, entries_.back().first.hash()); }

const FieldValue* FieldMap::find(const FieldValue& key) const {
    if (!key.is_hashable()) return nullptr;
    const std::size_t pos = position_of(key);
    return pos == npos ? nullptr : &entries_[pos].second;
}

FieldValue* FieldMap::find(const FieldValue& key) {
    return const_cast<FieldValue*>(std::as_const(*this).find(key));
}

const FieldValue& FieldMap::at(const FieldValue& key) const {
    if (const FieldValue* v = find(key)) return *v;
    throw KeyError(key.repr());
}

FieldValue& FieldMap::at(const FieldValue& key) {
    if (FieldValue* v = find(key)) return *v;
    throw KeyError(key.repr());
}

bool FieldMap::erase(const FieldValue& key) {
    if (!key.is_hashable()) return false;
    const std::size_t pos = position_of(key);
    if (pos == npos) return false;
    entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(pos));
    index_.reset();  // positions moved; rebuilt on the next large lookup
    return true;
}

bool operator==(const FieldMap& a, const FieldMap& b) {
    if (a.size() != b.size()) return false;
    for (const auto& [key, value] : a) {
        const FieldValue* other = b.find(key);
        if (other == nullptr || !(*other == value)) return false;
    }
    return true;
}

}  // namespace quenmoor
