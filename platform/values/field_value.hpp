#pragma once
// FieldValue: the values that task fields, campaign files and server replies carry, with the
// equality of the language the game server is written in: a tuple never equals a list, the
// integer 3 equals the float 3.0 (and hashes alike), a boolean is a kind of its own.
// Lists, maps, deques and objects are shared: copying a FieldValue copies a reference, so the
// aliasing that a pickle memo sets up stays observable. Tuples and strings are immutable.
// A tuple of two integers within 32 bits (a board position, by far the most common value) is
// held in the value itself, with no block to count or free; nothing outside tells it apart.

#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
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

namespace detail {
// The final mix of every hash, and the salt that starts a tuple's.
constexpr std::size_t mix(std::uint64_t x) {
    x ^= x >> 30;
    x *= 0xbf58476d1ce4e5b9ULL;
    x ^= x >> 27;
    x *= 0x94d049bb133111ebULL;
    x ^= x >> 31;
    return static_cast<std::size_t>(x);
}
inline constexpr std::size_t tuple_hash_salt = 0xdef0;
}  // namespace detail

namespace value_pool {
// Small blocks that values churn through (tuple and list buffers, container blocks) are kept on
// per-thread free lists by size; larger ones go to the global heap. Taking and giving back a
// listed block is inline: values are made and dropped by the thousand per task.
inline constexpr std::size_t granule = 16;
inline constexpr std::size_t classes = 16;               // blocks of up to 256 bytes are pooled
inline constexpr std::uint32_t max_cached = 1U << 14;    // per class: bounds what a thread keeps

struct FreeBlock {
    FreeBlock* next;
};

// Plain data, so that using it needs no initialisation check. When the thread ends, the lists
// are emptied and every count set to max_cached, so that later blocks go straight to the heap.
struct ThreadPool {
    FreeBlock* heads[classes];
    std::uint32_t counts[classes];
};
extern constinit thread_local ThreadPool pool;

// The heap paths: a new block (which arranges the cleanup of this thread's lists), and
// giving back a block no list takes.
[[nodiscard]] void* allocate_from_heap(std::size_t bytes);
void deallocate_to_heap(void* p) noexcept;

[[nodiscard]] inline void* allocate(std::size_t bytes) {
    const std::size_t c = (bytes + granule - 1) / granule - 1;  // wraps for 0 bytes
    if (c < classes) {
        if (FreeBlock* head = pool.heads[c]) {
            pool.heads[c] = head->next;
            --pool.counts[c];
            return head;
        }
    }
    return allocate_from_heap(bytes);
}

inline void deallocate(void* p, std::size_t bytes) noexcept {
    const std::size_t c = (bytes + granule - 1) / granule - 1;
    if (c < classes && pool.counts[c] < max_cached) {
        auto* block = static_cast<FreeBlock*>(p);
        block->next = pool.heads[c];
        pool.heads[c] = block;
        ++pool.counts[c];
        return;
    }
    deallocate_to_heap(p);
}
}  // namespace value_pool

template <class T>
struct PoolAllocator {
    using value_type = T;
    PoolAllocator() noexcept = default;
    template <class U>
    PoolAllocator(const PoolAllocator<U>&) noexcept {}
    [[nodiscard]] T* allocate(std::size_t n) {
        return static_cast<T*>(value_pool::allocate(n * sizeof(T)));
    }
    void deallocate(T* p, std::size_t n) noexcept { value_pool::deallocate(p, n * sizeof(T)); }
    template <class U>
    bool operator==(const PoolAllocator<U>&) const noexcept { return true; }
};

using FieldList = std::vector<FieldValue, PoolAllocator<FieldValue>>;
class FieldItems;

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

    FieldValue() noexcept {}  // none
    FieldValue(std::nullptr_t) noexcept {}
    FieldValue(bool b) noexcept : kind_(Kind::boolean) { u_.b = b; }
    FieldValue(int i) noexcept : kind_(Kind::integer) { u_.i = i; }
    FieldValue(std::int64_t i) noexcept : kind_(Kind::integer) { u_.i = i; }
    FieldValue(double d) noexcept : kind_(Kind::floating) { u_.d = d; }
    FieldValue(BigInteger b);
    FieldValue(RotationMember r) noexcept : kind_(Kind::rotation) { u_.r = r; }
    FieldValue(std::string s);
    FieldValue(const char* s) : FieldValue(std::string(s)) {}
    FieldValue(std::string_view s);

    FieldValue(const FieldValue& other) noexcept : kind_(other.kind_) { copy_from(other); }
    FieldValue(FieldValue&& other) noexcept : kind_(other.kind_) { steal(other); }
    FieldValue& operator=(const FieldValue& other) noexcept {
        // Count the new reference before dropping the old one: safe when both are the same.
        if (counted(other.kind_)) ++other.u_.p->refs;
        release();
        kind_ = other.kind_;
        u_.i = other.u_.i;
        return *this;
    }
    FieldValue& operator=(FieldValue&& other) noexcept {
        if (this != &other) {
            release();
            kind_ = other.kind_;
            steal(other);
        }
        return *this;
    }
    ~FieldValue() { release(); }

    // Containers. A list, map, deque or object made here is new and unshared.
    static FieldValue list(FieldList items = {});
    static FieldValue tuple(FieldList items = {});
    // A tuple of the given values, moved out of the span (which keeps its own storage).
    static FieldValue tuple_from(std::span<FieldValue> items);
    // The tuple (a, b) of two integers: a board position, made by the thousand.
    static FieldValue int_pair(std::int64_t a, std::int64_t b);
    static FieldValue deque(FieldList items = {});
    static FieldValue map();
    static FieldValue map(FieldMap m);
    static FieldValue object(std::string module, std::string name);

    [[nodiscard]] Kind kind() const noexcept { return kind_ == int_pair_tag ? Kind::tuple : kind_; }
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
    [[nodiscard]] bool is_tuple() const noexcept {
        return kind_ == Kind::tuple || kind_ == int_pair_tag;
    }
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
    [[nodiscard]] FieldList& as_list() const;         // list only
    [[nodiscard]] FieldItems as_tuple() const;        // tuple only
    [[nodiscard]] FieldList& as_deque() const;        // deque only
    [[nodiscard]] FieldItems items() const;           // list, tuple or deque
    [[nodiscard]] FieldMap& as_map() const;
    [[nodiscard]] FieldObject& as_object() const;

    // The truth value of the server's language: none, false, 0, 0.0, "" and empty containers
    // are false; an object is true.
    [[nodiscard]] bool truthy() const;

    // Whether this is a string equal to `text`, which must be a string: the test of a map
    // search for a field name, made without the kind checks of as_string().
    [[nodiscard]] bool is_string_equal_to(const FieldValue& text) const noexcept;

    // Identity of shared containers (same list, map, deque or object); false for other kinds.
    [[nodiscard]] bool same_object(const FieldValue& other) const noexcept;
    // The address of the block of a string, big integer, container or tuple, which tells one
    // block apart from another while it lives; null for what is held in the value itself.
    [[nodiscard]] const void* block_address() const noexcept {
        return counted(kind_) ? u_.p : nullptr;
    }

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

private:
    friend class FieldMap;  // hashes and compares inline pairs without unpacking them

    // The tag of an inline pair, which kind() reports as a tuple.
    static constexpr Kind int_pair_tag =
        static_cast<Kind>(static_cast<std::uint8_t>(Kind::object) + 1);
    // An inline pair's items, packed in the payload's one word (first item in the low half):
    // stored and loaded whole, as two halves stored apart would stall the load of the word.
    [[nodiscard]] std::int64_t pair_first() const noexcept {
        return static_cast<std::int32_t>(static_cast<std::uint32_t>(u_.i));
    }
    [[nodiscard]] std::int64_t pair_second() const noexcept {
        const auto word = static_cast<std::uint64_t>(u_.i);
        return static_cast<std::int32_t>(static_cast<std::uint32_t>(word >> 32));
    }
    // The hash that hash() gives the tuple, folded as its loop folds the items.
    [[nodiscard]] std::size_t pair_hash() const noexcept {
        std::uint64_t h = detail::tuple_hash_salt + 2;
        h = (h ^ static_cast<std::uint64_t>(pair_first())) * 0x100000001b3ULL;
        h = (h ^ static_cast<std::uint64_t>(pair_second())) * 0x100000001b3ULL;
        return detail::mix(h);
    }
    static bool fits_pair(std::int64_t v) noexcept {
        return v >= std::numeric_limits<std::int32_t>::min() &&
               v <= std::numeric_limits<std::int32_t>::max();
    }

    // Shared containers live in one counted block each. The count is deliberately not atomic:
    // values are made and used on the program's single thread only.
    struct Block {
        std::uint32_t refs = 1;
        static void* operator new(std::size_t bytes) { return value_pool::allocate(bytes); }
        static void operator delete(void* p, std::size_t bytes) noexcept {
            value_pool::deallocate(p, bytes);
        }
    };
    struct SequenceBlock;  // list, deque
    struct TupleBlock;     // a tuple's size and items in one block
    struct MapBlock;
    struct ObjectBlock;
    struct BigBlock;

    struct StringBlock;

    union Payload {
        bool b;
        std::int64_t i;
        double d;
        RotationMember r;
        Block* p;
    };

    // Strings, big integers and containers are counted blocks; the rest is held inline.
    static constexpr unsigned counted_kinds =
        1U << static_cast<unsigned>(Kind::big_integer) | 1U << static_cast<unsigned>(Kind::string) |
        1U << static_cast<unsigned>(Kind::list) | 1U << static_cast<unsigned>(Kind::tuple) |
        1U << static_cast<unsigned>(Kind::map) | 1U << static_cast<unsigned>(Kind::deque) |
        1U << static_cast<unsigned>(Kind::object);
    static bool counted(Kind k) noexcept {
        return ((counted_kinds >> static_cast<unsigned>(k)) & 1U) != 0;
    }

    void copy_from(const FieldValue& other) noexcept {
        u_.i = other.u_.i;  // the widest member: copies any of them
        if (counted(kind_)) ++u_.p->refs;
    }
    void steal(FieldValue& other) noexcept {
        u_.i = other.u_.i;
        other.kind_ = Kind::none;
    }
    inline void release() noexcept;  // defined below, where the blocks are
    void destroy_block() noexcept;
    // Throws the TypeError of the typed accessors.
    [[noreturn, gnu::cold]] void wrong_kind(const char* expected) const;
    [[noreturn, gnu::cold]] static void tuple_too_long();
    static FieldValue inline_pair(std::int64_t a, std::int64_t b) noexcept {
        FieldValue v;
        v.kind_ = int_pair_tag;
        const std::uint64_t high = static_cast<std::uint32_t>(b);
        v.u_.i = static_cast<std::int64_t>(high << 32 | static_cast<std::uint32_t>(a));
        return v;
    }
    template <Kind K, class BlockT>
    static FieldValue of_block(BlockT* block) noexcept {
        FieldValue v;
        v.u_.p = block;
        v.kind_ = K;
        return v;
    }

    Kind kind_ = Kind::none;
    Payload u_{.i = 0};
};

// A read-only view of a list's, tuple's or deque's items; valid while the value lives (and, for a
// list or deque, until it changes). The items of a pair held inline are in the view itself, so a
// reference to one lasts only as long as the view.
class FieldItems {
public:
    FieldItems() noexcept = default;
    FieldItems(const FieldValue* data, std::size_t size) noexcept : data_(data), size_(size) {}
    FieldItems(const FieldList& list) noexcept : data_(list.data()), size_(list.size()) {}
    // The items of an inline pair, which the view holds itself (so a copy points at its own).
    FieldItems(std::int64_t a, std::int64_t b) noexcept : data_(pair_), size_(2), pair_{a, b} {}
    FieldItems(const FieldItems& other) noexcept
        : data_(other.owns_items() ? pair_ : other.data_),
          size_(other.size_),
          pair_{other.pair_[0], other.pair_[1]} {}
    FieldItems& operator=(const FieldItems& other) noexcept {
        pair_[0] = other.pair_[0];
        pair_[1] = other.pair_[1];
        data_ = other.owns_items() ? pair_ : other.data_;
        size_ = other.size_;
        return *this;
    }

    [[nodiscard]] const FieldValue* begin() const noexcept { return data_; }
    [[nodiscard]] const FieldValue* end() const noexcept { return data_ + size_; }
    [[nodiscard]] const FieldValue* data() const noexcept { return data_; }
    [[nodiscard]] std::size_t size() const noexcept { return size_; }
    [[nodiscard]] bool empty() const noexcept { return size_ == 0; }
    [[nodiscard]] const FieldValue& operator[](std::size_t i) const noexcept { return data_[i]; }
    [[nodiscard]] const FieldValue& at(std::size_t i) const;  // throws std::out_of_range
    [[nodiscard]] const FieldValue& front() const noexcept { return data_[0]; }
    [[nodiscard]] const FieldValue& back() const noexcept { return data_[size_ - 1]; }

private:
    bool owns_items() const noexcept { return data_ == pair_; }

    const FieldValue* data_ = nullptr;
    std::size_t size_ = 0;
    FieldValue pair_[2];  // integers only: nothing to free
};

struct FieldValueHash {
    std::size_t operator()(const FieldValue& v) const { return v.hash(); }
};

// A map from hashable FieldValue keys to values, in insertion order. Setting a present key
// replaces its value in its old position.
class FieldMap {
public:
    using Entry = std::pair<FieldValue, FieldValue>;
    using Entries = std::vector<Entry, PoolAllocator<Entry>>;

    FieldMap();
    FieldMap(std::initializer_list<Entry> entries);
    FieldMap(const FieldMap&);
    FieldMap& operator=(const FieldMap&);
    FieldMap(FieldMap&&) noexcept;
    FieldMap& operator=(FieldMap&&) noexcept;
    ~FieldMap();

    // Throws TypeError when the key is not hashable.
    void set(FieldValue key, FieldValue value);
    // Adds the entry unless the key is present. Returns the key's value and whether the entry
    // was added; `key` and `value` are moved from only then. Throws TypeError as set() does.
    std::pair<FieldValue*, bool> try_emplace(FieldValue&& key, FieldValue&& value);
    // Sets each key and value of `pairs` (keys and values in turn) as set() does, moving them
    // out of the span; a key found present is not moved from. Returns whether every key was new.
    bool set_each(std::span<FieldValue> pairs);
    // Adds an entry whose key is known to be hashable and absent, without searching for it.
    void append_new(FieldValue&& key, FieldValue&& value) {
        entries_.emplace_back(std::move(key), std::move(value));
        if (index_) index_last();
    }
    // The same for a key and value that stay where they are: the entry holds copies.
    void append_copy(const FieldValue& key, const FieldValue& value) {
        entries_.emplace_back(key, value);
        if (index_) index_last();
    }
    [[nodiscard]] const FieldValue* find(const FieldValue& key) const;
    [[nodiscard]] FieldValue* find(const FieldValue& key);
    [[nodiscard]] bool contains(const FieldValue& key) const { return find(key) != nullptr; }
    // Throws KeyError carrying the key's repr when absent.
    [[nodiscard]] const FieldValue& at(const FieldValue& key) const;
    [[nodiscard]] FieldValue& at(const FieldValue& key);
    bool erase(const FieldValue& key);
    // Room for n entries; a map that size gets its key index now instead of as it grows.
    void reserve(std::size_t n) {
        entries_.reserve(n);
        if (n >= index_threshold) reserve_index(n);
    }

    [[nodiscard]] std::size_t size() const noexcept { return entries_.size(); }
    [[nodiscard]] bool empty() const noexcept { return entries_.empty(); }
    [[nodiscard]] auto begin() const noexcept { return entries_.begin(); }
    [[nodiscard]] auto end() const noexcept { return entries_.end(); }
    [[nodiscard]] const Entries& entries() const noexcept { return entries_; }

    friend bool operator==(const FieldMap& a, const FieldMap& b);  // same pairs, order ignored

private:
    struct Index;
    static constexpr std::size_t npos = static_cast<std::size_t>(-1);
    // Small maps are searched linearly; from this size on a hash index is kept.
    static constexpr std::size_t index_threshold = 8;
    std::pair<FieldValue*, bool> try_emplace_indexed(FieldValue&& key, FieldValue&& value);
    std::pair<FieldValue*, bool> try_emplace_int_tuple(FieldValue&& key, FieldValue&& value, std::size_t h);
    static bool int_tuple_hash(const FieldValue& key, std::size_t& hash);
    static bool equals_int_tuple(const FieldValue& other, const FieldValue& key);
    void reserve_index(std::size_t n);
    void index_last();  // enters the last entry into the index
    [[nodiscard]] std::size_t position_of(const FieldValue& key,
                                        std::size_t* key_hash = nullptr) const;

    Entries entries_;
    mutable std::unique_ptr<Index> index_;  // key hash -> position; built lazily for larger maps
};

// ---- inline definitions: the typed accessors are on every path that reads values ----

struct FieldValue::SequenceBlock : Block {
    FieldList items;
};
struct alignas(FieldValue) FieldValue::TupleBlock : Block {
    std::uint32_t size = 0;
    // Whether an item is a counted block: a tuple of numbers is freed without visiting them.
    // The header rounds to 16 bytes either way, so the flag takes no room.
    bool counted_items = false;
    FieldValue* items() noexcept { return reinterpret_cast<FieldValue*>(this + 1); }
    static std::size_t bytes(std::size_t n) noexcept {
        static_assert(sizeof(TupleBlock) % alignof(FieldValue) == 0);
        return sizeof(TupleBlock) + n * sizeof(FieldValue);
    }
};
struct FieldValue::MapBlock : Block {
    FieldMap map;
};
struct FieldValue::StringBlock : Block {
    explicit StringBlock(std::string&& s) noexcept : text(std::move(s)) {}
    explicit StringBlock(std::string_view s) : text(s) {}
    std::string text;
};

// A tuple of numbers (a board position, the most common value) is freed here without a call.
inline void FieldValue::release() noexcept {
    if (!counted(kind_) || --u_.p->refs != 0) return;
    if (kind_ == Kind::tuple) {
        auto* block = static_cast<TupleBlock*>(u_.p);
        if (!block->counted_items) {
            const std::size_t n = block->size;
            block->~TupleBlock();
            value_pool::deallocate(block, TupleBlock::bytes(n));
            return;
        }
    }
    destroy_block();
}

// Making containers is inline too: the field-map reader makes one every few opcodes.

inline FieldValue FieldValue::list(FieldList items) {
    auto* block = new SequenceBlock;
    block->items = std::move(items);
    return of_block<Kind::list>(block);
}

inline FieldValue FieldValue::deque(FieldList items) {
    auto* block = new SequenceBlock;
    block->items = std::move(items);
    return of_block<Kind::deque>(block);
}

inline FieldValue FieldValue::map() { return of_block<Kind::map>(new MapBlock); }

inline FieldValue FieldValue::tuple_from(std::span<FieldValue> items) {
    if (items.size() == 2 && items[0].kind_ == Kind::integer && items[1].kind_ == Kind::integer &&
        fits_pair(items[0].u_.i) && fits_pair(items[1].u_.i)) {
        return inline_pair(items[0].u_.i, items[1].u_.i);
    }
    if (items.size() > std::numeric_limits<std::uint32_t>::max()) tuple_too_long();
    auto* block = ::new (value_pool::allocate(TupleBlock::bytes(items.size()))) TupleBlock;
    block->size = static_cast<std::uint32_t>(items.size());
    FieldValue* out = block->items();
    bool any_counted = false;
    for (std::size_t i = 0; i < items.size(); ++i) {
        any_counted = any_counted || counted(items[i].kind_);
        ::new (out + i) FieldValue(std::move(items[i]));
    }
    block->counted_items = any_counted;
    return of_block<Kind::tuple>(block);
}

inline FieldValue FieldValue::int_pair(std::int64_t a, std::int64_t b) {
    if (fits_pair(a) && fits_pair(b)) return inline_pair(a, b);
    auto* block = ::new (value_pool::allocate(TupleBlock::bytes(2))) TupleBlock;
    block->size = 2;
    FieldValue* items = block->items();
    ::new (items) FieldValue(a);
    ::new (items + 1) FieldValue(b);
    return of_block<Kind::tuple>(block);
}

// The text is copied straight into its block.
inline FieldValue::FieldValue(std::string_view s) : kind_(Kind::string) {
    u_.p = new StringBlock(s);
}

inline bool FieldValue::as_bool() const {
    if (kind_ != Kind::boolean) wrong_kind("bool");
    return u_.b;
}

inline std::int64_t FieldValue::as_int() const {
    if (kind_ == Kind::integer) return u_.i;
    if (kind_ != Kind::rotation) wrong_kind("int");
    return u_.r.value;
}

inline double FieldValue::as_double() const {
    if (kind_ == Kind::floating) return u_.d;
    if (kind_ != Kind::integer) wrong_kind("float");
    return static_cast<double>(u_.i);
}

inline const std::string& FieldValue::as_string() const {
    if (kind_ != Kind::string) wrong_kind("str");
    return static_cast<StringBlock*>(u_.p)->text;
}

inline FieldList& FieldValue::as_list() const {
    if (kind_ != Kind::list) wrong_kind("list");
    return static_cast<SequenceBlock*>(u_.p)->items;
}

inline FieldItems FieldValue::as_tuple() const {
    if (kind_ == int_pair_tag) return {pair_first(), pair_second()};
    if (kind_ != Kind::tuple) wrong_kind("tuple");
    auto* block = static_cast<TupleBlock*>(u_.p);
    return {block->items(), block->size};
}

inline FieldList& FieldValue::as_deque() const {
    if (kind_ != Kind::deque) wrong_kind("deque");
    return static_cast<SequenceBlock*>(u_.p)->items;
}

inline FieldItems FieldValue::items() const {
    if (kind_ == Kind::list || kind_ == Kind::deque) return static_cast<SequenceBlock*>(u_.p)->items;
    if (!is_tuple()) wrong_kind("list, tuple or deque");
    return as_tuple();
}

namespace detail {
// Whether n bytes at a and b are equal. Field names are short, and comparing them inline with
// a few word loads beats a call of the library's general compare.
inline bool same_bytes(const char* a, const char* b, std::size_t n) noexcept {
    const auto load8 = [](const char* p) {
        std::uint64_t v;
        std::memcpy(&v, p, 8);
        return v;
    };
    const auto load4 = [](const char* p) {
        std::uint32_t v;
        std::memcpy(&v, p, 4);
        return v;
    };
    if (n > 16) return std::memcmp(a, b, n) == 0;
    if (n >= 8) return load8(a) == load8(b) && load8(a + n - 8) == load8(b + n - 8);
    if (n >= 4) return load4(a) == load4(b) && load4(a + n - 4) == load4(b + n - 4);
    for (std::size_t i = 0; i < n; ++i) {
        if (a[i] != b[i]) return false;
    }
    return true;
}
}  // namespace detail

// A small map with a string key, the common case, is handled here without hashing.
inline std::pair<FieldValue*, bool> FieldMap::try_emplace(FieldValue&& key, FieldValue&& value) {
    if (key.kind_ == FieldValue::int_pair_tag && index_) {
        const std::size_t h = key.pair_hash();
        return try_emplace_int_tuple(std::move(key), std::move(value), h);
    }
    if (index_ || entries_.size() >= index_threshold || !key.is_string())
        return try_emplace_indexed(std::move(key), std::move(value));
    for (Entry& e : entries_) {
        if (e.first.is_string_equal_to(key)) return {&e.second, false};
    }
    entries_.emplace_back(std::move(key), std::move(value));
    return {&entries_.back().second, true};
}

inline bool FieldValue::is_string_equal_to(const FieldValue& text) const noexcept {
    if (kind_ != Kind::string) return false;
    if (u_.p == text.u_.p) return true;  // a name fetched again from a pickle memo
    const std::string& a = static_cast<StringBlock*>(u_.p)->text;
    const std::string& b = static_cast<StringBlock*>(text.u_.p)->text;
    return a.size() == b.size() && detail::same_bytes(a.data(), b.data(), a.size());
}

inline FieldMap& FieldValue::as_map() const {
    if (kind_ != Kind::map) wrong_kind("dict");
    return static_cast<MapBlock*>(u_.p)->map;
}

}  // namespace quenmoor
