#include "server/field_map.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <iterator>
#include <limits>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/values/errors.hpp"
#include "platform/values/utf8.hpp"

namespace quenmoor {

namespace {

// Opcodes of the pickle format that the reader accepts and the writer uses.
namespace op {
constexpr unsigned char PROTO = 0x80, FRAME = 0x95, STOP = 0x2E, MARK = 0x28, NONE = 0x4E,
                        NEWTRUE = 0x88, NEWFALSE = 0x89, BININT1 = 0x4B, BININT2 = 0x4D,
                        BININT = 0x4A, LONG1 = 0x8A, BINFLOAT = 0x47, SHORT_BINUNICODE = 0x8C,
                        BINUNICODE = 0x58, EMPTY_LIST = 0x5D, APPEND = 0x61, APPENDS = 0x65,
                        EMPTY_TUPLE = 0x29, TUPLE1 = 0x85, TUPLE2 = 0x86, TUPLE3 = 0x87,
                        TUPLE = 0x74, EMPTY_DICT = 0x7D, SETITEM = 0x73, SETITEMS = 0x75,
                        MEMOIZE = 0x94, BINPUT = 0x71, LONG_BINPUT = 0x72, BINGET = 0x68,
                        LONG_BINGET = 0x6A, STACK_GLOBAL = 0x93, GLOBAL = 0x63, REDUCE = 0x52,
                        NEWOBJ = 0x81, BUILD = 0x62;
}  // namespace op

// The two class references that REDUCE may name.
constexpr std::string_view rotation_module = "pyxel_ui.enums";
constexpr std::string_view rotation_name = "RotationDirection";
constexpr std::string_view deque_module = "collections";
constexpr std::string_view deque_name = "deque";

// Bounds on what a short input can make the reader (and every later walk over the result) do.
// Data that the game server's own writer produces stays far below them.
constexpr std::uint64_t max_weight = std::uint64_t{1} << 25;        // expanded size of any value
constexpr std::uint64_t max_work = std::uint64_t{1} << 26;          // graph walks and key hashing
constexpr std::uint64_t max_copied_bytes = std::uint64_t{1} << 26;  // strings copied by the memo

[[noreturn, gnu::cold, gnu::noinline]] void refuse(std::size_t pos, const std::string& why) {
    throw ValueError("Invalid field data at byte " + std::to_string(pos) + ": " + why);
}

// How the reader keeps its bounds without walking the values it builds:
//
//  * Beside every value on the stack and in the memo lies a Meta. Scalars, strings and
//    containers that are not nodes (below) carry their nesting height and expanded weight there.
//  * A node is a list, map, deque or object that has been memoized (in the pass that makes them
//    nodes: see below), so that the data can reach it again after it has gone into another
//    container, or any container that holds a node. Nodes record their holders (the containment
//    graph, child -> holders); a node's height and weight live in its Node, as they still grow
//    when something is added to it or to a node inside it.
//  * A list, map, deque or object that is not a node can only be changed through its stack slot,
//    and nothing holds it while it is there: once it goes into a container, nothing can reach it
//    to change it. Filling it needs no cycle check and no walk over holders, and its height and
//    weight are final when it leaves the stack.
//  * Tuples never change. A tuple holding no node has a fixed height and weight wherever the memo
//    copies it; a tuple holding a node is a node, so that growth below it reaches its holders.
//  * A read first goes without nodes for memoized containers: until the data fetches one from
//    the memo, it is reachable only through its stack slot or what holds it, like any other
//    container, and every bound, charge and refusal comes out as it would with the node (a walk
//    over holders only starts from a container the data has fetched). Should the data fetch
//    one, the read starts over with those nodes made at once.
//  * Marks are not on the value stack: marks_ holds, for each open mark, the number of values
//    below it, and every mark position is at most the stack size.

struct ClassRef {
    FieldValue module;  // strings
    FieldValue name;
};

// Eight bytes, so that pushing a value stores one word beside it.
class Meta {
public:
    std::uint16_t height = 0;  // when not a node: 0 for a scalar, 1 + the items' for a container

    // The expanded weight when not a node; strings count their bytes (clamped, see below).
    std::uint32_t weight() const { return weight_or_node_; }
    void set_weight(std::uint64_t w) { weight_or_node_ = static_cast<std::uint32_t>(w); }
    // The index into nodes_, or -1.
    std::int32_t node() const {
        return (flags_ & is_node) != 0 ? static_cast<std::int32_t>(weight_or_node_) : -1;
    }
    void set_node(std::int32_t id) {
        weight_or_node_ = static_cast<std::uint32_t>(id);
        flags_ |= is_node;
    }
    bool key_ok() const { return (flags_ & key_ok_flag) != 0; }  // usable as a map key
    void set_key_ok(bool ok) {
        flags_ = static_cast<std::uint8_t>(ok ? flags_ | key_ok_flag : flags_ & ~key_ok_flag);
    }
    // A class reference; its value is the index into classes_.
    bool class_ref() const { return (flags_ & class_flag) != 0; }
    void set_class_ref() { flags_ = static_cast<std::uint8_t>((flags_ | class_flag) & ~key_ok_flag); }
    // Neither a node nor a class reference: the value's height and weight are final.
    bool plain() const { return (flags_ & (is_node | class_flag)) == 0; }
    // For a loop over many Metas: OR their flags() together, then test the result.
    std::uint8_t flags() const { return flags_; }
    static bool any_node(std::uint8_t flags) { return (flags & is_node) != 0; }
    // Memo entries only: whether the entry holds a value, and whether it is a container stored
    // without a node, which a fetch cannot hand out.
    bool present() const { return (flags_ & present_flag) != 0; }
    void set_present() { flags_ |= present_flag; }
    bool fetchable() const { return (flags_ & (present_flag | nodeless_flag)) == present_flag; }
    // fetchable() and plain(), in one test.
    bool fetchable_plain() const {
        return (flags_ & (present_flag | nodeless_flag | is_node | class_flag)) == present_flag;
    }
    bool nodeless() const { return (flags_ & nodeless_flag) != 0; }
    void set_nodeless() { flags_ |= nodeless_flag; }

private:
    static constexpr std::uint8_t key_ok_flag = 1, is_node = 2, class_flag = 4, present_flag = 8,
                                  nodeless_flag = 16;
    std::uint8_t flags_ = key_ok_flag;
    [[maybe_unused]] std::uint8_t spare_ = 0;  // every byte set: a Meta is stored as one word
    std::uint32_t weight_or_node_ = 1;
};
static_assert(sizeof(Meta) == 8);

struct MemoEntry {
    FieldValue value;
    Meta meta;  // present() tells a stored entry
};

struct Node {
    std::uint64_t weight = 1;
    std::uint32_t height = 1;
    std::int32_t first_edge = -1;  // this node's holders: a list through edges_
    bool holds_nodes = false;      // some value inside is a node itself
    // scratch of the ancestor walk
    std::uint32_t epoch = 0;
    std::uint32_t pending = 0;
    std::uint64_t delta = 0;
    std::uint32_t child_height = 0;
};

// One containment: `holder` holds the node whose list this is on. Repeats allowed.
struct Edge {
    std::int32_t holder;
    std::int32_t next;
};

// What tells containers apart in the containment graph; null for what cannot hold a node
// (a scalar, a string, a tuple held inline).
const void* identity(const FieldValue& v) {
    return v.kind() == FieldValue::Kind::string ? nullptr : v.block_address();
}

bool is_mutable(FieldValue::Kind k) {
    using K = FieldValue::Kind;
    return k == K::list || k == K::map || k == K::deque || k == K::object;
}

std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) {
    return a > std::numeric_limits<std::uint64_t>::max() - b
               ? std::numeric_limits<std::uint64_t>::max()
               : a + b;
}

// The weight kept for a string: its bytes plus one, clamped just past the bound, which any value
// holding it then exceeds as well.
std::uint32_t string_weight(std::size_t bytes) {
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(bytes, max_weight) + 1);
}

// The stack's storage: values and their Metas in two columns of one capacity. Only the values
// below the stack's top are constructed; the rest is raw memory.
struct StackColumns {
    FieldValue* values = nullptr;
    std::unique_ptr<Meta[]> metas;
    std::size_t capacity = 0;

    StackColumns() = default;
    StackColumns(const StackColumns&) = delete;
    StackColumns& operator=(const StackColumns&) = delete;
    ~StackColumns() { std::allocator<FieldValue>().deallocate(values, capacity); }

    // Moves the `live` values into columns of `new_capacity`.
    void reallocate(std::size_t new_capacity, std::size_t live) {
        FieldValue* moved = std::allocator<FieldValue>().allocate(new_capacity);
        auto new_metas = std::make_unique<Meta[]>(new_capacity);
        for (std::size_t i = 0; i < live; ++i) {
            ::new (moved + i) FieldValue(std::move(values[i]));
            values[i].~FieldValue();
            new_metas[i] = metas[i];
        }
        std::allocator<FieldValue>().deallocate(values, capacity);
        values = moved;
        metas = std::move(new_metas);
        capacity = new_capacity;
    }
};

// The reader's working storage. Each thread keeps one between reads, so that decoding a task
// does not regrow these on every call; it is emptied after each read, and trimmed when a large
// input has left it big.
struct ReaderBuffers {
    StackColumns stack;  // empty between reads
    std::vector<std::size_t> marks;
    std::vector<MemoEntry> memo_dense;  // all empty between reads
    std::unordered_map<std::uint32_t, MemoEntry> memo_sparse;
    std::vector<Node> nodes;
    std::vector<Edge> edges;
    std::vector<ClassRef> classes;
    std::unordered_map<const void*, std::int32_t> node_of;
    FieldList alive;
    std::vector<std::int32_t> ancestors;  // scratch of the ancestor walk
    std::vector<std::int32_t> ready;
    bool busy = false;

    void clear() noexcept {
        constexpr std::size_t keep = 1 << 14;
        // The stack has room for a value per byte of the data: keep it for data up to 64 KB.
        if (stack.capacity > 4 * keep) stack.reallocate(0, 0);
        if (memo_dense.size() > keep) std::vector<MemoEntry>().swap(memo_dense);
        trim(marks, keep);
        trim(nodes, keep);
        trim(edges, keep);
        trim(classes, keep);
        trim(alive, keep);
        trim(ancestors, keep);
        trim(ready, keep);
        memo_sparse.clear();
        node_of.clear();
    }

    template <class V>
    static void trim(V& v, std::size_t keep) noexcept {
        v.clear();
        if (v.capacity() > keep) V().swap(v);
    }
};

// Thrown when the data fetches a memoized container that has no node: the read starts over.
struct NeedNodes {};

class Reader {
public:
    // `nodes_for_memo`: memoized containers become nodes at once, as a fetch needs.
    explicit Reader(std::string_view data, ReaderBuffers& buffers, bool nodes_for_memo)
        : data_(data),
          nodes_for_memo_(nodes_for_memo),
          columns_(buffers.stack),
          values_(buffers.stack.values),
          metas_(buffers.stack.metas.get()),
          capacity_(buffers.stack.capacity),
          marks_(buffers.marks),
          memo_dense_(buffers.memo_dense),
          memo_(buffers.memo_dense.data()),
          memo_size_(buffers.memo_dense.size()),
          memo_sparse_(buffers.memo_sparse),
          dense_limit_(std::max(data.size() + 1, buffers.memo_dense.size())),
          nodes_(buffers.nodes),
          edges_(buffers.edges),
          classes_(buffers.classes),
          node_of_(buffers.node_of),
          alive_(buffers.alive),
          ancestors_(buffers.ancestors),
          ready_(buffers.ready) {}

    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;

    // Leaves the buffers as the next read expects them: no value on the stack or in the memo.
    ~Reader() {
        cut(0);
        for (std::size_t i = 0; i < memo_used_; ++i) {
            std::destroy_at(&memo_[i].value);
            std::construct_at(&memo_[i].value);
            memo_[i].meta = Meta{};
        }
    }

    // Everything the loop calls is inlined into it (refusals stay out of line): the opcodes'
    // work is a few instructions each, and the calls around them cost as much again. The
    // function starts on a cache line: where it fell otherwise moved the board's read by 15%
    // with changes elsewhere in the file.
    [[gnu::flatten, gnu::aligned(64)]] FieldValue run() {
        if (data_.empty() || byte(0) != op::PROTO) refuse(0, "data does not start with PROTO");
        reserve_stack();
        pos_ = 1;
        const unsigned version = take(1)[0];
        if (version < 2 || version > 5)
            refuse(1, "protocol " + std::to_string(version) + " is not supported");
        // The loop keeps the position and the data in locals: stores into values may alias a
        // member, which would make the compiler reload it on every opcode. pos_ is brought up
        // to date around the general dispatch, which reads arguments through it.
        const auto* const data = reinterpret_cast<const unsigned char*>(data_.data());
        const std::size_t length = data_.size();
        std::size_t pos = pos_;
        for (;;) {
            if (pos >= length) refuse(pos, "data ends before STOP");
            op_pos_ = pos;
            const unsigned char code = data[pos++];
            // The opcodes that make up most of a task's data, before the general dispatch.
            switch (code) {
                case op::BININT1:
                    if (pos >= length) fail("argument runs past the end of the data");
                    // BININT1 a BININT1 b TUPLE2, a board position: the tuple in one step, as
                    // nothing in it can fail.
                    if (length - pos > 3 && data[pos + 1] == op::BININT1 && data[pos + 3] == op::TUPLE2) {
                        push_pair(data[pos], data[pos + 2]);
                        pos += 4;
                        // which the server's pickler memoizes at once
                        if (pos < length && data[pos] == op::MEMOIZE) {
                            op_pos_ = pos++;
                            memoize();
                        }
                        continue;
                    }
                    push_new(Meta{}, std::int64_t{data[pos++]});
                    continue;
                case op::MEMOIZE: memoize(); continue;
                case op::BINGET: {
                    if (pos >= length) fail("argument runs past the end of the data");
                    const std::size_t index = data[pos++];
                    if (index < memo_size_ && memo_[index].meta.fetchable()) {
                        const MemoEntry& entry = memo_[index];
                        count_copy(entry.value, entry.meta);
                        push_new(entry.meta, entry.value);
                    } else {
                        memo_get(static_cast<std::uint32_t>(index));
                    }
                    continue;
                }
                case op::TUPLE2:
                    if (plain_on_top(2)) {
                        tuple_of_plain(2);
                    } else {
                        make_small_tuple(2);
                    }
                    continue;
                case op::MARK:
                    if (const std::size_t next = append_run(pos)) {
                        pos = next;
                        continue;
                    }
                    if (const std::size_t next = record_run(pos)) {
                        pos = next;
                        continue;
                    }
                    push_mark();
                    continue;
                case op::EMPTY_LIST: push_container(FieldValue::list()); continue;
                case op::EMPTY_DICT: push_container(FieldValue::map()); continue;
                case op::STOP: return finish();
                default:
                    pos_ = pos;
                    step(code);
                    pos = pos_;
            }
        }
    }

private:
    std::string_view data_;
    bool nodes_for_memo_;
    std::size_t pos_ = 0;
    std::size_t op_pos_ = 0;
    // The stack: values_[i] and metas_[i] for i below size_, in the columns of the buffers.
    StackColumns& columns_;
    FieldValue* values_;
    Meta* metas_;
    std::size_t size_ = 0;
    std::size_t capacity_;
    std::vector<std::size_t>& marks_;
    static constexpr std::size_t no_mark = std::numeric_limits<std::size_t>::max();
    std::size_t top_mark_ = no_mark;  // marks_.back(), or no_mark
    // The memo: indexes up to the data's length are slots of memo_dense_, larger ones go to
    // memo_sparse_; memo_count_ counts the distinct indexes stored, the index MEMOIZE uses.
    std::vector<MemoEntry>& memo_dense_;
    MemoEntry* memo_;        // memo_dense_.data() and .size(), kept at hand
    std::size_t memo_size_;
    std::unordered_map<std::uint32_t, MemoEntry>& memo_sparse_;
    std::size_t memo_count_ = 0;
    std::size_t memo_used_ = 0;  // memo_dense_ entries past this one are empty
    std::size_t dense_limit_;    // indexes below this are dense: at least the data's length
    std::vector<Node>& nodes_;
    std::vector<Edge>& edges_;
    std::vector<ClassRef>& classes_;
    std::unordered_map<const void*, std::int32_t>& node_of_;  // built when first needed
    bool indexed_ = false;
    // Every node's container stays alive until the end, so no address in node_of_ is reused.
    FieldList& alive_;
    std::vector<std::int32_t>& ancestors_;
    std::vector<std::int32_t>& ready_;
    std::uint32_t epoch_ = 0;
    std::array<FieldValue, 8> record_keys_;  // see same_record_keys()
    std::array<const void*, 8> record_key_blocks_{};  // their blocks
    std::size_t record_key_count_ = 0;
    std::uint64_t record_key_bytes_ = 0;   // what a record copies of them
    std::uint64_t record_key_weight_ = 0;  // and their weight
    std::uint64_t work_ = 0;
    std::uint64_t copied_ = 0;

    [[noreturn, gnu::cold, gnu::noinline]] void fail(const std::string& why) const {
        refuse(op_pos_, why);
    }
    // Most refusals name a fixed text; building it is left to the cold path.
    [[noreturn, gnu::cold, gnu::noinline]] void fail(const char* why) const {
        refuse(op_pos_, why);
    }

    unsigned char byte(std::size_t i) const { return static_cast<unsigned char>(data_[i]); }

    const unsigned char* take(std::size_t n) {
        if (n > data_.size() - pos_) fail("argument runs past the end of the data");
        const auto* p = reinterpret_cast<const unsigned char*>(data_.data() + pos_);
        pos_ += n;
        return p;
    }

    std::uint64_t take_le(std::size_t n) {
        const unsigned char* p = take(n);
        std::uint64_t v = 0;
        for (std::size_t i = n; i-- > 0;) v = (v << 8) | p[i];
        return v;
    }

    std::string_view take_text(std::size_t n) {
        const unsigned char* p = take(n);
        const std::string_view s(reinterpret_cast<const char*>(p), n);
        if (!utf8::valid(s)) fail("string is not valid UTF-8");
        return s;
    }

    std::string_view take_line() {
        const std::size_t end = data_.find('\n', pos_);
        if (end == std::string_view::npos) fail("argument runs past the end of the data");
        const std::size_t length = end - pos_;
        return take_text(length + 1).substr(0, length);
    }

    void charge(std::uint64_t units) {
        work_ = saturating_add(work_, units);
        if (work_ > max_work) fail("data too complex");
    }

    // ---- stack ----

    // The stack has room for one value per byte of data (see run()), so a push needs no check.
    void push(FieldValue&& v, const Meta& m) {
        ::new (values_ + size_) FieldValue(std::move(v));
        metas_[size_] = m;
        ++size_;
    }

    // Builds the value in its slot; `args` must not refer to the stack, which may move.
    template <class... Args>
    void push_new(const Meta& m, Args&&... args) {
        ::new (values_ + size_) FieldValue(std::forward<Args>(args)...);
        metas_[size_] = m;
        ++size_;
    }

    // A value that a run moves on into a container before anything reads its Meta.
    void push_item(const FieldValue& v) {
        ::new (values_ + size_) FieldValue(v);
        ++size_;
    }

    // Every opcode takes at least one byte and pushes at most one value, so the stack never
    // holds more values than the data has bytes: room for that many is made once, up front.
    void reserve_stack() {
        if (capacity_ >= data_.size()) return;
        columns_.reallocate(std::max<std::size_t>(256, data_.size()), size_);
        values_ = columns_.values;
        metas_ = columns_.metas.get();
        capacity_ = columns_.capacity;
    }

    void push_string(std::string_view s) {
        Meta m;
        m.set_weight(string_weight(s.size()));
        push(FieldValue{s}, m);
    }

    // An empty list, map, deque or object: a container, not a node until it is memoized.
    void push_container(FieldValue&& v) {
        Meta m;
        m.height = 1;
        m.set_key_ok(false);
        push(std::move(v), m);
    }

    void pop() { values_[--size_].~FieldValue(); }

    // Cuts the stack back to `n` values.
    void cut(std::size_t n) {
        while (size_ > n) values_[--size_].~FieldValue();
    }

    // Cuts the stack back to `n` values that have all been moved from: they hold nothing, so
    // their storage is simply reused.
    void cut_moved(std::size_t n) { size_ = n; }

    bool mark_on_top() const { return top_mark_ == size_; }

    void push_mark() {
        marks_.push_back(size_);
        top_mark_ = size_;
    }

    std::size_t pop_mark() {
        if (top_mark_ == no_mark) fail("no mark");
        const std::size_t first = top_mark_;
        marks_.pop_back();
        top_mark_ = marks_.empty() ? no_mark : marks_.back();
        return first;
    }

    // The index of the top value; refuses an empty stack or a mark on top.
    std::size_t top_value() const {
        if (mark_on_top()) fail("a mark where a value is needed");
        if (size_ == 0) fail("stack is empty");
        return size_ - 1;
    }

    // The index of the top value, which goes into a container or becomes the result.
    std::size_t top_content() const {
        const std::size_t i = top_value();
        if (metas_[i].class_ref()) fail("a class reference used as a value");
        return i;
    }

    // Takes the topmost mark; returns the index of the first value above it, after refusing
    // class references among them. The caller takes the values from there and cuts the stack
    // back to that index.
    std::size_t values_above_mark() {
        const std::size_t first = pop_mark();
        refuse_class_refs(first);
        return first;
    }

    void refuse_class_refs(std::size_t first) const {
        for (std::size_t i = first; i < size_; ++i) {
            if (metas_[i].class_ref()) fail("a class reference used as a value");
        }
    }

    // The index of the value just below the mark that stood at `first`, which the values above
    // that mark go into.
    std::size_t target_below(std::size_t first) const {
        if (top_mark_ == first) fail("a mark where a value is needed");
        if (first == 0) fail("stack is empty");
        return first - 1;
    }

    std::uint32_t height_of(const Meta& m) const {
        return m.node() >= 0 ? nodes_[static_cast<std::size_t>(m.node())].height : m.height;
    }
    std::uint64_t weight_of(const Meta& m) const {
        return m.node() >= 0 ? nodes_[static_cast<std::size_t>(m.node())].weight : m.weight();
    }

    // ---- containment graph ----

    std::int32_t new_node(const FieldValue& v, std::uint32_t height, std::uint64_t weight) {
        const auto id = static_cast<std::int32_t>(nodes_.size());
        Node n;
        n.weight = weight;
        n.height = height;
        nodes_.push_back(n);
        if (indexed_) node_of_.emplace(identity(v), id);
        alive_.push_back(v);
        return id;
    }

    // Makes the container in stack slot `i` a node, if it is not one yet. It is held by nothing,
    // so the node starts with no holders.
    void make_node(std::size_t i) {
        Meta& m = metas_[i];
        if (m.node() < 0) m.set_node(new_node(values_[i], m.height, m.weight()));
    }

    Node& node(std::int32_t id) { return nodes_[static_cast<std::size_t>(id)]; }

    // Collects `target` and every container that holds it, directly or through others.
    void collect_ancestors(std::int32_t target) {
        ++epoch_;
        std::vector<std::int32_t>& out = ancestors_;
        out.clear();
        out.push_back(target);
        node(target).epoch = epoch_;
        for (std::size_t i = 0; i < out.size(); ++i) {
            for (std::int32_t e = node(out[i]).first_edge; e >= 0; e = edges_[e].next) {
                charge(1);
                const std::int32_t p = edges_[e].holder;
                if (node(p).epoch != epoch_) {
                    node(p).epoch = epoch_;
                    out.push_back(p);
                }
            }
        }
    }

    void check_limits(std::uint64_t height, std::uint64_t weight) const {
        if (height > static_cast<std::uint32_t>(max_field_nesting))
            fail("nesting deeper than 1000");
        if (weight > max_weight) fail("data too large once expanded");
    }

    // Values of height `child_h` and weight `child_w` go into the container node `target`;
    // `child` is the node among them, if any. Refuses a cycle, then grows the height and weight
    // of the target and of everything that holds it.
    void grow(std::int32_t target, std::int32_t child, std::uint32_t child_h,
              std::uint64_t child_w) {
        if (child == target) fail("a container would contain itself");
        Node& t = node(target);
        if (t.first_edge < 0) {
            // Held by nothing yet, so nothing else can contain it: no walk needed.
            t.height = std::max(t.height, child_h + 1);
            t.weight = saturating_add(t.weight, child_w);
            check_limits(t.height, t.weight);
            return;
        }
        collect_ancestors(target);
        if (child >= 0 && node(child).epoch == epoch_) fail("a container would contain itself");
        // Grow the ancestors in topological order, so that a value reached along several paths
        // gets each path's share once.
        for (const std::int32_t a : ancestors_) {
            node(a).pending = 0;
            node(a).delta = 0;
            node(a).child_height = 0;
        }
        for (const std::int32_t a : ancestors_) {
            for (std::int32_t e = node(a).first_edge; e >= 0; e = edges_[e].next) {
                ++node(edges_[e].holder).pending;
            }
        }
        t.delta = child_w;
        t.child_height = child_h;
        ready_.clear();
        ready_.push_back(target);
        while (!ready_.empty()) {
            const std::int32_t n = ready_.back();
            ready_.pop_back();
            Node& nd = node(n);
            nd.height = std::max(nd.height, nd.child_height + 1);
            nd.weight = saturating_add(nd.weight, nd.delta);
            check_limits(nd.height, nd.weight);
            for (std::int32_t e = nd.first_edge; e >= 0; e = edges_[e].next) {
                charge(1);
                const std::int32_t p = edges_[e].holder;
                Node& parent = node(p);
                parent.delta = saturating_add(parent.delta, nd.delta);
                parent.child_height = std::max(parent.child_height, nd.height);
                if (--parent.pending == 0) ready_.push_back(p);
            }
        }
    }

    void link(std::int32_t child, std::int32_t holder) {
        if (child < 0) return;
        edges_.push_back(Edge{holder, node(child).first_edge});
        node(child).first_edge = static_cast<std::int32_t>(edges_.size() - 1);
        node(holder).holds_nodes = true;
    }

    std::int32_t node_of(const FieldValue& v) {
        const void* id = identity(v);
        if (id == nullptr) return -1;
        if (!indexed_) {
            indexed_ = true;
            for (std::size_t i = 0; i < alive_.size(); ++i) {
                node_of_.emplace(identity(alive_[i]), static_cast<std::int32_t>(i));
            }
        }
        const auto found = node_of_.find(id);
        return found == node_of_.end() ? -1 : found->second;
    }

    // The value `old` has left the container node `holder` (a replaced map entry).
    void unlink(const FieldValue& old, std::int32_t holder) {
        const std::int32_t child = node_of(old);
        if (child < 0) return;
        for (std::int32_t* e = &node(child).first_edge; *e >= 0; e = &edges_[*e].next) {
            if (edges_[*e].holder == holder) {
                *e = edges_[*e].next;
                return;
            }
        }
    }

    // A value of height `child_h` and weight `child_w`, the node `child` if it is one, goes into
    // the container in stack slot `target`. Nodes among the children make the target a node.
    void add_child(std::size_t target, std::int32_t child, std::uint32_t child_h,
                   std::uint64_t child_w) {
        Meta& t = metas_[target];
        if (t.node() < 0) {
            if (child < 0) {
                // Not a node: held by nothing, and no node inside can grow.
                const std::uint32_t h = std::max<std::uint32_t>(t.height, child_h + 1);
                const std::uint64_t w = saturating_add(t.weight(), child_w);
                check_limits(h, w);
                t.height = static_cast<std::uint16_t>(h);
                t.set_weight(w);
                return;
            }
            make_node(target);
        }
        grow(t.node(), child, child_h, child_w);
        link(child, t.node());
    }

    // ---- containers ----

    FieldList& sequence_target(std::size_t target) {
        FieldValue& v = values_[target];
        if (metas_[target].class_ref() || !(v.is_list() || v.is_deque()))
            fail("append onto something that is not a list or deque");
        return v.is_list() ? v.as_list() : v.as_deque();
    }

    // Moves stack values [first, end) into the list or deque in slot `target`.
    void append(std::size_t target, std::size_t first) {
        FieldList& items = sequence_target(target);
        const std::size_t end = size_;
        if (!fill_plain(target, first, false)) {
            for (std::size_t i = first; i < end; ++i) {
                const Meta& m = metas_[i];
                add_child(target, m.node(), height_of(m), weight_of(m));
            }
        }
        items.insert(items.end(), std::make_move_iterator(values_ + first),
                     std::make_move_iterator(values_ + end));
    }

    // APPENDS onto a list or deque that nothing holds, of values that are neither nodes nor
    // class references: the usual case, done in one pass over the values. Returns false, having
    // changed nothing, when it is not that case; the caller then refuses or goes value by value.
    bool append_plain(std::size_t first) {
        if (first == 0 || top_mark_ == first) return false;
        const std::size_t target = first - 1;
        FieldValue& v = values_[target];
        if (metas_[target].class_ref() || !(v.is_list() || v.is_deque())) return false;
        if (!fill_plain(target, first, false)) return false;
        FieldList& items = v.is_list() ? v.as_list() : v.as_deque();
        items.insert(items.end(), std::make_move_iterator(values_ + first),
                     std::make_move_iterator(values_ + size_));
        return true;
    }

    // SETITEMS the same way: an even number of plain values onto a map. When it returns true the
    // stack is cut back to the mark.
    [[gnu::noinline]] bool set_plain_entries(std::size_t first) {
        if (first == 0 || top_mark_ == first || (size_ - first) % 2 != 0) return false;
        const std::size_t target = first - 1;
        FieldValue& v = values_[target];
        if (metas_[target].class_ref() || !v.is_map()) return false;
        FieldMap& map = v.as_map();
        const std::size_t end = size_;
        const bool fresh = map.empty();
        if (fresh) map.reserve((end - first) / 2);
        if (!fill_plain(target, first, true)) return false;
        if (fresh && same_record_keys(first, end)) {
            for (std::size_t i = first; i < end; i += 2) {
                map.append_new(std::move(values_[i]), std::move(values_[i + 1]));
            }
            return true;
        }
        bool all_new = true;
        if (fresh) {
            // Nothing was in the map, so a repeated key replaces a value of this batch: no holder
            // has anything to unlink.
            all_new = map.set_each(std::span<FieldValue>(values_ + first, end - first));
        } else {
            const std::int32_t holder = metas_[target].node();
            for (std::size_t i = first; i < end; i += 2) {
                all_new = put(map, holder, std::move(values_[i]), std::move(values_[i + 1])) && all_new;
            }
        }
        if (!all_new) {
            cut(first);  // a key already present is not moved from
        } else if (fresh) {
            remember_record_keys(map);
        }
        return true;
    }

    // The server writes a list of records as maps with the same string keys, the later ones
    // fetched from the memo: the very strings of the first record. The keys of the last map
    // filled from empty by one SETITEMS without a repeat are kept (held, so that no other
    // string can take their place), and a map of those same strings, in order, needs no
    // search for repeats.
    bool same_record_keys(std::size_t first, std::size_t end) const {
        const std::size_t n = (end - first) / 2;
        if (n == 0 || n != record_key_count_) return false;
        for (std::size_t k = 0; k < n; ++k) {
            const void* key = values_[first + 2 * k].block_address();
            if (key != record_key_blocks_[k]) return false;
        }
        return true;
    }

    // MARK, the kept record keys fetched from the memo in their order, each followed by a small
    // integer, a position, a constant or a memo fetch of a plain value, then SETITEMS, onto an
    // empty map that nothing holds: a record of a list, after the first. It is checked first and
    // then goes straight into the map, without passing the stack. Returns the position past the
    // SETITEMS, or 0 (having changed nothing) when the data is not of that form.
    [[gnu::noinline, gnu::flatten]] std::size_t record_run(std::size_t pos) {
        if (record_key_count_ == 0 || size_ == 0 || top_mark_ == size_) return 0;
        const std::size_t target = size_ - 1;
        Meta& t = metas_[target];
        if (!t.plain() || values_[target].kind() != FieldValue::Kind::map ||
            !values_[target].as_map().empty()) {
            return 0;
        }
        const auto* const data = reinterpret_cast<const unsigned char*>(data_.data());
        const std::size_t length = data_.size();
        const auto plain_fetch = [&](std::size_t p) {
            return length - p < 2 ? nullptr : plain_entry(data[p + 1]);
        };
        std::size_t stored = 0;  // positions memoized in the run, at memo_count_ on
        std::uint64_t height = t.height;
        std::uint64_t weight = t.weight() + record_key_weight_;
        std::uint64_t copied = copied_ + record_key_bytes_;  // bytes the memo fetches copy
        std::size_t p = pos;
        for (std::size_t k = 0; k < record_key_count_; ++k) {
            // An entry holding a kept key is a stored string: no flag needs a look.
            if (length - p < 2 || data[p] != op::BINGET || data[p + 1] >= memo_size_ ||
                memo_[data[p + 1]].value.block_address() != record_key_blocks_[k]) {
                return 0;
            }
            p += 2;
            if (p >= length) return 0;
            const unsigned char code = data[p];
            if (code == op::BINGET) {
                const MemoEntry* value = plain_fetch(p);
                if (value == nullptr) return 0;
                if (value->value.is_string()) copied += value->meta.weight() - 1U;
                height = std::max<std::uint64_t>(height, value->meta.height + 1U);
                weight += value->meta.weight();
                p += 2;
            } else if (code == op::BININT1 && pair_at(p)) {
                height = std::max<std::uint64_t>(height, 2);
                weight += 3;
                p += 5;
                if (p < length && data[p] == op::MEMOIZE) {
                    if (!free_slot_after(stored)) return 0;
                    ++stored;
                    ++p;
                }
            } else if (code == op::BININT1 && length - p >= 2) {
                height = std::max<std::uint64_t>(height, 1);
                weight += 1;
                p += 2;
            } else if (code == op::NEWTRUE || code == op::NEWFALSE || code == op::NONE) {
                height = std::max<std::uint64_t>(height, 1);
                weight += 1;
                p += 1;
            } else {
                return 0;
            }
        }
        if (p >= length || data[p] != op::SETITEMS) return 0;
        // Beyond a bound (which a clamped string weight crosses), the opcodes one by one name
        // the byte at fault; short of them, the filling below cannot fail.
        if (height > static_cast<std::uint32_t>(max_field_nesting) || weight > max_weight ||
            copied > max_copied_bytes) {
            return 0;
        }
        copied_ = copied;

        FieldMap& map = values_[target].as_map();
        map.reserve(record_key_count_);
        for (std::size_t q = pos; data[q] != op::SETITEMS;) {
            const FieldValue& key = memo_[data[q + 1]].value;
            q += 2;
            const unsigned char code = data[q];
            if (code == op::BINGET) {
                map.append_copy(key, memo_[data[q + 1]].value);
                q += 2;
            } else if (code == op::BININT1 && data[q + 2] == op::BININT1) {
                // A position: after a lone BININT1 the check above found a key's BINGET or
                // the SETITEMS.
                map.append_copy(key, FieldValue::int_pair(data[q + 1], data[q + 3]));
                q += 5;
                if (data[q] == op::MEMOIZE) {
                    memoize_pair(map.entries().back().second);
                    ++q;
                }
            } else if (code == op::BININT1) {
                map.append_copy(key, FieldValue(std::int64_t{data[q + 1]}));
                q += 2;
            } else {
                map.append_copy(key, code == op::NONE ? FieldValue() : FieldValue(code == op::NEWTRUE));
                q += 1;
            }
        }
        t.height = static_cast<std::uint16_t>(height);
        t.set_weight(weight);
        return p + 1;
    }

    void remember_record_keys(const FieldMap& map) {
        record_key_count_ = 0;
        if (map.size() > record_keys_.size()) return;
        for (const auto& [key, value] : map) {
            if (!key.is_string()) return;
        }
        std::size_t k = 0;
        record_key_bytes_ = 0;
        record_key_weight_ = 0;
        for (const auto& [key, value] : map) {
            record_key_blocks_[k] = key.block_address();
            record_keys_[k++] = key;
            record_key_bytes_ += key.as_string().size();
            record_key_weight_ += string_weight(key.as_string().size());
        }
        record_key_count_ = k;
    }

    FieldMap& map_target(std::size_t target) {
        FieldValue& v = values_[target];
        if (metas_[target].class_ref() || !v.is_map())
            fail("set an item on something that is not a map");
        return v.as_map();
    }

    // Sets the entries of stack values [first, end), key and value in turn, on the map in slot
    // `target`.
    void set_entries(std::size_t target, std::size_t first) {
        FieldMap& map = map_target(target);
        const std::size_t end = size_;
        if (map.empty()) map.reserve((end - first) / 2);  // later batches grow it geometrically
        if (fill_plain(target, first, true)) {
            const std::int32_t holder = metas_[target].node();
            for (std::size_t i = first; i < end; i += 2) {
                put(map, holder, std::move(values_[i]), std::move(values_[i + 1]));
            }
            return;
        }
        for (std::size_t i = first; i < end; i += 2) {
            const Meta& key = metas_[i];
            const Meta& value = metas_[i + 1];
            if (!key.key_ok()) {
                fail(std::string("a ") + values_[i].kind_name() + " used as a map key");
            }
            add_child(target, value.node(), std::max<std::uint32_t>(key.height, height_of(value)),
                      saturating_add(key.weight(), weight_of(value)));
            if (values_[i].is_tuple()) charge(2 * std::uint64_t{key.weight()});  // hashed below
            put(map, metas_[target].node(), std::move(values_[i]), std::move(values_[i + 1]));
        }
    }

    // Sets an entry; a replaced value leaves the container (only nodes need to be told).
    // Returns whether the key was new.
    bool put(FieldMap& map, std::int32_t holder, FieldValue&& key, FieldValue&& value) {
        const auto [present, added] = map.try_emplace(std::move(key), std::move(value));
        if (added) return true;
        if (holder >= 0 && node(holder).holds_nodes) unlink(*present, holder);
        *present = std::move(value);
        return false;
    }

    // Whether the top `n` entries are values that are neither nodes nor class references.
    bool plain_on_top(std::size_t n) const {
        if (size_ < n || (top_mark_ != no_mark && top_mark_ > size_ - n)) return false;
        for (std::size_t i = size_ - n; i < size_; ++i) {
            if (!metas_[i].plain()) return false;
        }
        return true;
    }

    // make_tuple for the top `n` values when plain_on_top(n).
    void tuple_of_plain(std::size_t n) {
        const std::size_t first = size_ - n;
        std::uint32_t height = 0;
        std::uint64_t weight = 1;
        bool key_ok = true;
        for (std::size_t i = first; i < size_; ++i) {
            height = std::max<std::uint32_t>(height, metas_[i].height);
            weight += metas_[i].weight();
            key_ok = key_ok && metas_[i].key_ok();
        }
        ++height;
        check_limits(height, weight);
        FieldValue tuple = FieldValue::tuple_from(std::span<FieldValue>(values_ + first, n));
        cut_moved(first);
        Meta t;
        t.height = static_cast<std::uint16_t>(height);
        t.set_weight(weight);
        t.set_key_ok(key_ok);
        push(std::move(tuple), t);
    }

    // The Meta of a tuple of two integers.
    static Meta pair_meta() {
        Meta m;
        m.height = 1;
        m.set_weight(3);
        return m;
    }

    // The tuple (a, b) of two small integers.
    void push_pair(std::int64_t a, std::int64_t b) {
        ::new (values_ + size_) FieldValue(FieldValue::int_pair(a, b));  // made in its slot
        metas_[size_] = pair_meta();
        ++size_;
    }

    // ---- runs (see append_run and record_run) ----

    // Whether BININT1 a BININT1 b TUPLE2, a position, starts at byte p.
    bool pair_at(std::size_t p) const {
        return data_.size() - p > 4 && byte(p) == op::BININT1 && byte(p + 2) == op::BININT1 &&
               byte(p + 4) == op::TUPLE2;
    }

    // The memo entry at `index` when it holds a plain value, which a fetch hands out as it is.
    const MemoEntry* plain_entry(std::size_t index) const {
        if (index >= memo_size_) return nullptr;
        return memo_[index].meta.fetchable_plain() ? &memo_[index] : nullptr;
    }

    // Whether the slot MEMOIZE takes after `stored` more values is a free dense one.
    bool free_slot_after(std::size_t stored) const {
        const std::size_t index = memo_count_ + stored;
        return index < memo_size_ && !memo_[index].meta.present();
    }

    // MEMOIZE of a position just made, into the slot free_slot_after(0) found free.
    void memoize_pair(const FieldValue& pair) {
        MemoEntry& entry = memo_[memo_count_];
        entry.value = pair;
        entry.meta = pair_meta();
        entry.meta.set_present();
        memo_used_ = std::max(memo_used_, memo_count_ + 1);
        ++memo_count_;
    }

    // The common case of filling a container, in one pass: the container in slot `target` is
    // held by nothing and none of the values from `first` on (map keys and values in turn when
    // `pairs`) is a node, so it only gains their height and weight. Returns false, having
    // changed nothing, when that is not so or a bound would be crossed; the caller then goes
    // value by value, which names the first one at fault.
    bool fill_plain(std::size_t target, std::size_t first, bool pairs) {
        Meta& t = metas_[target];
        Node* n = nullptr;
        if (t.node() >= 0) {
            n = &node(t.node());
            if (n->first_edge >= 0) return false;
        }
        std::uint64_t height = n != nullptr ? n->height : t.height;
        std::uint64_t weight = n != nullptr ? n->weight : t.weight();
        std::uint64_t work = 0;
        if (pairs) {
            for (std::size_t i = first; i < size_; i += 2) {
                const Meta& key = metas_[i];
                const Meta& value = metas_[i + 1];
                if (!key.key_ok() || value.node() >= 0) return false;
                // A key of some height is a tuple, hashed and compared when it goes in.
                if (key.height != 0) work += 2 * std::uint64_t{key.weight()};
                height = std::max<std::uint64_t>(height, std::max(key.height, value.height) + 1U);
                weight += std::uint64_t{key.weight()} + value.weight();
            }
        } else if (first < size_) {
            // No early exit, so that the loop runs over the Metas in vector registers.
            std::uint32_t items_height = 0;
            std::uint8_t flags = 0;
            for (std::size_t i = first; i < size_; ++i) {
                const Meta& m = metas_[i];
                flags = static_cast<std::uint8_t>(flags | m.flags());
                items_height = std::max<std::uint32_t>(items_height, m.height);
                weight += m.weight();
            }
            if (Meta::any_node(flags)) return false;
            height = std::max<std::uint64_t>(height, items_height + 1U);
        }
        if (height > static_cast<std::uint32_t>(max_field_nesting) || weight > max_weight ||
            work > max_work - work_) {
            return false;
        }
        work_ += work;
        if (n != nullptr) {
            n->height = static_cast<std::uint32_t>(height);
            n->weight = weight;
        } else {
            t.height = static_cast<std::uint16_t>(height);
            t.set_weight(weight);
        }
        return true;
    }

    // Replaces the `n` values from `first` on (a mark just below them already taken) by their
    // tuple.
    void make_tuple(std::size_t first) {
        const std::size_t end = size_;
        std::uint32_t height = 0;
        std::uint64_t weight = 1;
        bool key_ok = true;
        bool holds_nodes = false;
        for (std::size_t i = first; i < end; ++i) {
            const Meta& m = metas_[i];
            height = std::max(height, height_of(m));
            weight = saturating_add(weight, weight_of(m));
            key_ok = key_ok && m.key_ok();
            holds_nodes = holds_nodes || m.node() >= 0;
        }
        ++height;
        check_limits(height, weight);
        FieldValue tuple =
            FieldValue::tuple_from(std::span<FieldValue>(values_ + first, end - first));
        Meta t;
        t.set_key_ok(key_ok);
        if (holds_nodes) {
            t.set_node(new_node(tuple, height, weight));
            for (std::size_t i = first; i < end; ++i) link(metas_[i].node(), t.node());
        } else {
            t.height = static_cast<std::uint16_t>(height);
            t.set_weight(weight);
        }
        cut_moved(first);
        push(std::move(tuple), t);
    }

    void make_small_tuple(std::size_t n) {
        const std::size_t size = size_;
        if (size >= n && (top_mark_ == no_mark || top_mark_ <= size - n)) {
            for (std::size_t i = size - n; i < size; ++i) {
                if (metas_[i].class_ref()) fail("a class reference used as a value");
            }
            make_tuple(size - n);
            return;
        }
        // Marks among the top `n` entries (counting marks as entries): name the lowest one that
        // cannot go into a tuple.
        if (size + marks_.size() < n) fail("stack is empty");
        std::size_t v = size;
        std::size_t m = marks_.size();
        char kinds[3] = {};  // from the top down: 'm'ark, 'c'lass reference, 'v'alue
        for (std::size_t k = 0; k < n; ++k) {
            if (m > 0 && marks_[m - 1] == v) {
                kinds[k] = 'm';
                --m;
            } else {
                --v;
                kinds[k] = metas_[v].class_ref() ? 'c' : 'v';
            }
        }
        for (std::size_t k = n; k-- > 0;) {
            if (kinds[k] == 'm') fail("a mark where a value is needed");
            if (kinds[k] == 'c') fail("a class reference used as a value");
        }
    }

    void push_class(FieldValue module, FieldValue name) {
        Meta m;
        m.set_class_ref();
        push(FieldValue{static_cast<std::int64_t>(classes_.size())}, m);
        classes_.push_back(ClassRef{std::move(module), std::move(name)});
    }

    static bool is_ref(const ClassRef& ref, std::string_view module, std::string_view name) {
        return ref.module.as_string() == module && ref.name.as_string() == name;
    }

    static std::string ref_name(const ClassRef& ref) {
        return ref.module.as_string() + "." + ref.name.as_string();
    }

    // Pops the top value, which must be a class reference.
    const ClassRef& pop_class() {
        const std::size_t i = top_value();
        if (!metas_[i].class_ref()) fail("a value where a class reference is needed");
        const ClassRef& ref = classes_[static_cast<std::size_t>(values_[i].as_int())];
        pop();
        return ref;
    }

    // What a run changes before it knows that the data is of its form, so that it can be taken
    // back: the stack's size, the memo's count and the bytes copied.
    struct RunStart {
        std::size_t size;
        std::size_t memo_count;
        std::size_t memo_used;
        std::uint64_t copied;
    };
    RunStart run_start() const { return {size_, memo_count_, memo_used_, copied_}; }

    // Takes back what a run did since `start`; returns 0, a run's answer for "not of my form".
    std::size_t undo_run(const RunStart& start) {
        cut(start.size);
        for (std::size_t i = start.memo_count; i < memo_count_; ++i) {
            memo_[i].value = FieldValue{};
            memo_[i].meta = Meta{};
        }
        memo_count_ = start.memo_count;
        memo_used_ = start.memo_used;
        copied_ = start.copied;
        return 0;
    }

    // MARK, board positions and memo fetches of plain values, APPENDS, onto a list that nothing
    // holds: the server writes every path of a move prompt so, and every list of positions. The
    // items go onto the stack and the memo as the opcodes would put them, in one pass with no
    // dispatch, and into the list at the APPENDS; every bound and refusal comes out as value by
    // value. `pos` is just past the MARK. Returns the position past the APPENDS; at anything
    // else (or a bound crossed), the run is taken back, returns 0 and the opcodes take their
    // usual course.
    std::size_t append_run(std::size_t pos) {
        if (size_ == 0 || top_mark_ == size_) return 0;
        const std::size_t target = size_ - 1;
        Meta& t = metas_[target];
        if (!t.plain() || values_[target].kind() != FieldValue::Kind::list) return 0;
        const auto* const data = reinterpret_cast<const unsigned char*>(data_.data());
        const std::size_t length = data_.size();
        const RunStart start = run_start();
        std::uint32_t items_height = 0;
        std::uint64_t weight = t.weight();
        std::size_t p = pos;
        for (;;) {
            if (p >= length) return undo_run(start);
            const unsigned char code = data[p];
            if (code == op::APPENDS) break;
            if (code == op::BINGET) {
                if (length - p < 2) return undo_run(start);
                const MemoEntry* entry = plain_entry(data[p + 1]);
                if (entry == nullptr) return undo_run(start);
                op_pos_ = p;  // a copy too many is refused at this byte, as BINGET refuses it
                count_copy(entry->value, entry->meta);
                push_item(entry->value);
                items_height = std::max<std::uint32_t>(items_height, entry->meta.height);
                weight += entry->meta.weight();
                p += 2;
            } else if (pair_at(p)) {
                push_pair(data[p + 1], data[p + 3]);
                items_height = std::max<std::uint32_t>(items_height, 1);
                weight += 3;
                p += 5;
                if (p < length && data[p] == op::MEMOIZE) {
                    if (!free_slot_after(0)) return undo_run(start);
                    memoize_pair(values_[size_ - 1]);
                    ++p;
                }
            } else {
                return undo_run(start);
            }
        }
        const std::uint64_t height = std::max<std::uint64_t>(t.height, items_height + 1U);
        if (size_ == start.size || height > static_cast<std::uint32_t>(max_field_nesting) ||
            weight > max_weight) {
            return undo_run(start);
        }
        FieldList& items = values_[target].as_list();
        const auto first = std::make_move_iterator(values_ + start.size);
        const auto last = std::make_move_iterator(values_ + size_);
        if (items.empty()) {
            items = FieldList(first, last);  // the usual new list, without the checks of an insert
        } else {
            items.insert(items.end(), first, last);
        }
        cut_moved(start.size);
        t.height = static_cast<std::uint16_t>(height);
        t.set_weight(weight);
        return p + 1;
    }

    // ---- memo ----

    MemoEntry* memo_slot(std::uint32_t index, bool create) {
        if (index < memo_size_) return memo_ + index;
        return distant_memo_slot(index, create);
    }

    [[gnu::noinline]] MemoEntry* distant_memo_slot(std::uint32_t index, bool create) {
        if (index < dense_limit_) {
            if (!create) return nullptr;
            memo_dense_.resize(std::min<std::size_t>(
                dense_limit_, std::max<std::size_t>({index + 1, memo_size_ * 2, 64})));
            memo_ = memo_dense_.data();
            memo_size_ = memo_dense_.size();
            return memo_ + index;
        }
        if (!create) {
            const auto found = memo_sparse_.find(index);
            return found == memo_sparse_.end() ? nullptr : &found->second;
        }
        return &memo_sparse_.try_emplace(index).first->second;
    }

    // MEMOIZE: the top value goes to the next index. Usually that is a free dense slot and the
    // value a number or tuple, which needs nothing more than the copy, or a new list or map,
    // which a read without nodes stores without one, as memo_put() does.
    void memoize() {
        const std::size_t top = top_value();
        const std::size_t index = memo_count_;
        constexpr unsigned shared = 1U << static_cast<unsigned>(FieldValue::Kind::list) |
                                    1U << static_cast<unsigned>(FieldValue::Kind::map) |
                                    1U << static_cast<unsigned>(FieldValue::Kind::deque) |
                                    1U << static_cast<unsigned>(FieldValue::Kind::object);
        constexpr unsigned special = shared | 1U << static_cast<unsigned>(FieldValue::Kind::string);
        if (index < memo_size_ && !memo_[index].meta.present()) {
            const unsigned kind = static_cast<unsigned>(values_[top].kind());
            const bool container = ((shared >> kind) & 1U) != 0;
            if (((special >> kind) & 1U) == 0 ||
                (container && !nodes_for_memo_ && metas_[top].node() < 0)) {
                MemoEntry& entry = memo_[index];
                entry.value = values_[top];
                entry.meta = metas_[top];
                entry.meta.set_present();
                if (container) entry.meta.set_nodeless();
                ++memo_count_;
                memo_used_ = std::max(memo_used_, index + 1);
                return;
            }
        }
        memo_put(static_cast<std::uint32_t>(index));
    }

    void memo_put(std::uint32_t index) {
        const std::size_t top = top_value();
        bool nodeless = false;
        if (values_[top].is_string()) {
            count_copy(values_[top], metas_[top]);
        } else if (is_mutable(values_[top].kind())) {
            if (nodes_for_memo_) {
                make_node(top);  // from now on the data can reach it again
            } else {
                nodeless = metas_[top].node() < 0;
            }
        }
        MemoEntry* slot = memo_slot(index, true);
        if (!slot->meta.present()) {
            ++memo_count_;
            if (index < dense_limit_) memo_used_ = std::max<std::size_t>(memo_used_, index + 1);
        }
        slot->value = values_[top];
        slot->meta = metas_[top];
        slot->meta.set_present();
        if (nodeless) slot->meta.set_nodeless();
    }

    void memo_get(std::uint32_t index) {
        const MemoEntry* slot = memo_slot(index, false);
        if (slot == nullptr || !slot->meta.present())
            fail("memo index " + std::to_string(index) + " holds nothing");
        if (slot->meta.nodeless()) throw NeedNodes{};
        count_copy(slot->value, slot->meta);
        push(FieldValue{slot->value}, slot->meta);
    }

    // Bound what repeated fetches of strings can hand out. A string's weight is its byte count
    // plus one, which spares a load through the string; only a clamped weight needs the text.
    void count_copy(const FieldValue& v, const Meta& m) {
        if (v.is_string()) {
            std::uint64_t bytes = m.weight() - 1;
            if (bytes >= max_weight) bytes = v.as_string().size();
            copied_ = saturating_add(copied_, bytes);
            if (copied_ > max_copied_bytes) fail("data too large once expanded");
        }
    }

    // ---- opcodes ----

    FieldValue finish() {
        const std::size_t i = top_content();
        return std::move(values_[i]);
    }

    void step(unsigned char code) {
        switch (code) {
            case op::FRAME: {
                const std::uint64_t length = take_le(8);
                if (length > data_.size() - pos_) fail("frame longer than the data");
                break;
            }
            case op::MARK: push_mark(); break;
            case op::NONE: push(FieldValue{}, Meta{}); break;
            case op::NEWTRUE: push(FieldValue{true}, Meta{}); break;
            case op::NEWFALSE: push(FieldValue{false}, Meta{}); break;
            case op::BININT1: push(FieldValue{static_cast<std::int64_t>(take_le(1))}, Meta{}); break;
            case op::BININT2: push(FieldValue{static_cast<std::int64_t>(take_le(2))}, Meta{}); break;
            case op::BININT:
                push(FieldValue{std::int64_t{
                         static_cast<std::int32_t>(static_cast<std::uint32_t>(take_le(4)))}},
                     Meta{});
                break;
            case op::LONG1: push(FieldValue{read_long(take_le(1))}, Meta{}); break;
            case op::BINFLOAT: {
                const unsigned char* p = take(8);
                std::uint64_t bits = 0;
                for (int i = 0; i < 8; ++i) bits = (bits << 8) | p[i];
                push(FieldValue{std::bit_cast<double>(bits)}, Meta{});
                break;
            }
            case op::SHORT_BINUNICODE: push_string(take_text(take_le(1))); break;
            case op::BINUNICODE: push_string(take_text(take_le(4))); break;
            case op::EMPTY_LIST: push_container(FieldValue::list()); break;
            case op::EMPTY_DICT: push_container(FieldValue::map()); break;
            case op::EMPTY_TUPLE: make_small_tuple(0); break;
            case op::TUPLE1: make_small_tuple(1); break;
            case op::TUPLE2: make_small_tuple(2); break;
            case op::TUPLE3: make_small_tuple(3); break;
            case op::TUPLE: make_tuple(values_above_mark()); break;
            case op::APPEND: {
                const std::size_t item = top_content();
                need_value_below(item);
                append(item - 1, item);
                cut_moved(item);
                break;
            }
            case op::APPENDS: appends(); break;
            case op::SETITEM: {
                const std::size_t value = top_content();
                need_value_below(value);
                const std::size_t key = value - 1;
                if (metas_[key].class_ref()) fail("a class reference used as a value");
                need_value_below(key);
                set_entries(key - 1, key);
                cut(key);  // a key already present is not moved from
                break;
            }
            case op::SETITEMS: setitems(); break;
            case op::MEMOIZE: memo_put(static_cast<std::uint32_t>(memo_count_)); break;
            case op::BINPUT: memo_put(static_cast<std::uint32_t>(take_le(1))); break;
            case op::LONG_BINPUT: memo_put(static_cast<std::uint32_t>(take_le(4))); break;
            case op::BINGET: memo_get(static_cast<std::uint32_t>(take_le(1))); break;
            case op::LONG_BINGET: memo_get(static_cast<std::uint32_t>(take_le(4))); break;
            case op::STACK_GLOBAL: {
                const std::size_t name = top_content();
                need_value_below(name);
                const std::size_t module = name - 1;
                if (metas_[module].class_ref()) fail("a class reference used as a value");
                if (!values_[name].is_string() || !values_[module].is_string())
                    fail("STACK_GLOBAL needs two strings");
                FieldValue module_text = std::move(values_[module]);
                FieldValue name_text = std::move(values_[name]);
                cut(module);
                push_class(std::move(module_text), std::move(name_text));
                break;
            }
            case op::GLOBAL: {
                FieldValue module{take_line()};
                FieldValue name{take_line()};
                push_class(std::move(module), std::move(name));
                break;
            }
            case op::REDUCE: reduce(); break;
            case op::NEWOBJ: {
                const std::size_t args = top_value();
                const bool empty_args = !metas_[args].class_ref() && values_[args].is_tuple() &&
                                        values_[args].as_tuple().empty();
                pop();
                const ClassRef& ref = pop_class();
                if (is_ref(ref, rotation_module, rotation_name) ||
                    is_ref(ref, deque_module, deque_name)) {
                    fail("NEWOBJ of " + ref_name(ref));
                }
                if (!empty_args) fail("NEWOBJ with arguments");
                push_container(
                    FieldValue::object(ref.module.as_string(), ref.name.as_string()));
                break;
            }
            case op::BUILD: build(); break;
            default: {
                static constexpr char hex[] = "0123456789abcdef";
                fail(std::string("opcode 0x") + hex[code >> 4] + hex[code & 15] +
                     " is not accepted");
            }
        }
    }

    void appends() {
        const std::size_t first = pop_mark();
        if (!append_plain(first)) {
            refuse_class_refs(first);
            append(target_below(first), first);
        }
        cut_moved(first);
    }

    void setitems() {
        const std::size_t first = pop_mark();
        if (set_plain_entries(first)) {
            cut_moved(first);
            return;
        }
        refuse_class_refs(first);
        if ((size_ - first) % 2 != 0) fail("SETITEMS with an odd number of values");
        set_entries(target_below(first), first);
        cut(first);  // a key already present is not moved from
    }

    // Whether a mark stands right below stack value `i`.
    bool mark_below(std::size_t i) const { return top_mark_ == i; }

    // Refuses unless a value (not a mark, not the bottom of the stack) lies right below `i`.
    void need_value_below(std::size_t i) const {
        if (i == 0 || mark_below(i)) {
            if (i != 0 || !marks_.empty()) fail("a mark where a value is needed");
            fail("stack is empty");
        }
    }

    std::int64_t read_long(std::size_t n) {
        const unsigned char* p = take(n);
        if (n == 0) return 0;
        const bool negative = (p[n - 1] & 0x80) != 0;
        const unsigned char fill = negative ? 0xFF : 0x00;
        std::uint64_t bits = negative ? ~std::uint64_t{0} : 0;
        for (std::size_t i = std::min<std::size_t>(n, 8); i-- > 0;) bits = (bits << 8) | p[i];
        // Beyond 8 bytes only sign extension may follow, and it must agree with bit 63.
        bool fits = true;
        for (std::size_t i = 8; i < n; ++i) fits = fits && p[i] == fill;
        if (n > 8) fits = fits && ((bits >> 63) != 0) == negative;
        if (!fits) fail("integer outside the signed 64-bit range");
        return static_cast<std::int64_t>(bits);
    }

    void reduce() {
        const std::size_t a = top_value();
        const bool args_tuple = !metas_[a].class_ref() && values_[a].is_tuple();
        const FieldValue args = std::move(values_[a]);
        pop();
        const ClassRef& ref = pop_class();
        const bool rotation = is_ref(ref, rotation_module, rotation_name);
        if (!rotation && !is_ref(ref, deque_module, deque_name))
            fail("REDUCE of " + ref_name(ref) + " is not allowed");
        if (!args_tuple) fail("REDUCE without an argument tuple");
        const FieldItems argv = args.as_tuple();
        if (rotation) {
            if (argv.size() != 1 || !argv[0].is_int() ||
                (argv[0].as_int() != 1 && argv[0].as_int() != -1)) {
                fail("RotationDirection of " + args.repr());
            }
            Meta m;
            m.set_key_ok(false);
            push(FieldValue{RotationMember{static_cast<int>(argv[0].as_int())}}, m);
        } else {
            if (!argv.empty()) fail("deque with arguments");
            push_container(FieldValue::deque());
        }
    }

    void build() {
        const std::size_t s = top_content();
        const FieldValue state = std::move(values_[s]);
        const Meta state_meta = metas_[s];
        pop();
        const std::size_t target = top_value();
        if (metas_[target].class_ref() || !values_[target].is_object())
            fail("BUILD onto something that is not an object");
        if (!state.is_map()) fail("BUILD with a state that is not a map");
        const FieldMap& entries = state.as_map();
        for (const auto& [key, value] : entries) {
            if (!key.is_string()) fail("BUILD with a state key that is not a string");
        }
        // The object gains what the state map holds: the state's own height and weight, less
        // its own level, and it contains itself exactly when the state does. Objects are rare:
        // keep it simple and make this one a node.
        make_node(target);
        const std::int32_t object_node = metas_[target].node();
        grow(object_node, state_meta.node(), height_of(state_meta) - 1, weight_of(state_meta) - 1);
        FieldMap& attributes = *values_[target].as_object().attributes;
        for (const auto& [key, value] : entries) {
            link(node_of(value), object_node);
            put(attributes, object_node, FieldValue{key}, FieldValue{value});
        }
    }
};

// ---- writer ----

class Writer {
public:
    std::string run(const FieldValue& value) {
        out_.push_back(static_cast<char>(op::PROTO));
        out_.push_back(5);
        write(value, 0);
        out_.push_back(static_cast<char>(op::STOP));
        return std::move(out_);
    }

private:
    std::string out_;

    void code(unsigned char c) { out_.push_back(static_cast<char>(c)); }

    void le(std::uint64_t v, int n) {
        for (int i = 0; i < n; ++i, v >>= 8) out_.push_back(static_cast<char>(v & 0xFF));
    }

    void integer(std::int64_t v) {
        if (v >= 0 && v <= 0xFF) {
            code(op::BININT1);
            le(static_cast<std::uint64_t>(v), 1);
        } else if (v >= 0 && v <= 0xFFFF) {
            code(op::BININT2);
            le(static_cast<std::uint64_t>(v), 2);
        } else if (v >= std::numeric_limits<std::int32_t>::min() &&
                   v <= std::numeric_limits<std::int32_t>::max()) {
            code(op::BININT);
            le(static_cast<std::uint64_t>(v), 4);
        } else {
            // Shortest two's-complement form: drop top bytes that only repeat the sign.
            const auto bits = static_cast<std::uint64_t>(v);
            int n = 8;
            while (n > 1) {
                const auto top = static_cast<unsigned char>(bits >> (8 * (n - 1)));
                const auto next_sign = (bits >> (8 * (n - 1) - 1)) & 1;
                if ((top == 0x00 && next_sign == 0) || (top == 0xFF && next_sign == 1)) {
                    --n;
                } else {
                    break;
                }
            }
            code(op::LONG1);
            le(static_cast<std::uint64_t>(n), 1);
            le(bits, n);
        }
    }

    void string(const std::string& s) {
        if (s.size() < 256) {
            code(op::SHORT_BINUNICODE);
            le(s.size(), 1);
        } else if (s.size() <= 0xFFFFFFFFu) {
            code(op::BINUNICODE);
            le(s.size(), 4);
        } else {
            throw ValueError("string too long for the field map");
        }
        out_ += s;
    }

    void class_ref(std::string_view module, std::string_view name) {
        string(std::string(module));
        string(std::string(name));
        code(op::STACK_GLOBAL);
    }

    // Items in groups of at most 1000: MARK ... APPENDS, or the item and APPEND for a group of one.
    void items(const FieldList& list, int depth) {
        for (std::size_t start = 0; start < list.size(); start += 1000) {
            const std::size_t end = std::min(list.size(), start + 1000);
            if (end - start == 1) {
                write(list[start], depth);
                code(op::APPEND);
                continue;
            }
            code(op::MARK);
            for (std::size_t i = start; i < end; ++i) write(list[i], depth);
            code(op::APPENDS);
        }
    }

    void entries(const FieldMap& map, int depth) {
        const auto& all = map.entries();
        for (std::size_t start = 0; start < all.size(); start += 1000) {
            const std::size_t end = std::min(all.size(), start + 1000);
            if (end - start == 1) {
                write(all[start].first, depth);
                write(all[start].second, depth);
                code(op::SETITEM);
                continue;
            }
            code(op::MARK);
            for (std::size_t i = start; i < end; ++i) {
                write(all[i].first, depth);
                write(all[i].second, depth);
            }
            code(op::SETITEMS);
        }
    }

    void write(const FieldValue& v, int depth) {
        using K = FieldValue::Kind;
        switch (v.kind()) {
            case K::none: code(op::NONE); return;
            case K::boolean: code(v.as_bool() ? op::NEWTRUE : op::NEWFALSE); return;
            case K::integer: integer(v.as_int()); return;
            case K::big_integer:
                throw ValueError("integer beyond 64 bits cannot be written to the field map");
            case K::floating: {
                code(op::BINFLOAT);
                const auto bits = std::bit_cast<std::uint64_t>(v.as_double());
                for (int i = 7; i >= 0; --i)
                    out_.push_back(static_cast<char>((bits >> (8 * i)) & 0xFF));
                return;
            }
            case K::string: string(v.as_string()); return;
            case K::rotation:
                class_ref(rotation_module, rotation_name);
                integer(v.as_rotation().value);
                code(op::TUPLE1);
                code(op::REDUCE);
                return;
            default: break;
        }
        if (++depth > max_field_nesting) throw ValueError("field map nested deeper than 1000");
        switch (v.kind()) {
            case K::list:
                code(op::EMPTY_LIST);
                items(v.as_list(), depth);
                return;
            case K::deque:
                class_ref(deque_module, deque_name);
                code(op::EMPTY_TUPLE);
                code(op::REDUCE);
                items(v.as_deque(), depth);
                return;
            case K::tuple: {
                const FieldItems t = v.as_tuple();
                if (t.empty()) {
                    code(op::EMPTY_TUPLE);
                    return;
                }
                if (t.size() > 3) code(op::MARK);
                for (const FieldValue& item : t) write(item, depth);
                code(t.size() == 1   ? op::TUPLE1
                     : t.size() == 2 ? op::TUPLE2
                     : t.size() == 3 ? op::TUPLE3
                                     : op::TUPLE);
                return;
            }
            case K::map:
                code(op::EMPTY_DICT);
                entries(v.as_map(), depth);
                return;
            case K::object: {
                const FieldObject& o = v.as_object();
                class_ref(o.module, o.name);
                code(op::EMPTY_TUPLE);
                code(op::NEWOBJ);
                if (!o.attributes->empty()) {
                    code(op::EMPTY_DICT);
                    entries(*o.attributes, depth);
                    code(op::BUILD);
                }
                return;
            }
            default: return;
        }
    }
};

}  // namespace

FieldValue read_field_map(std::string_view bytes) {
    thread_local ReaderBuffers shared;
    std::optional<ReaderBuffers> own;  // only made if a read were ever nested inside another
    ReaderBuffers& buffers = shared.busy ? own.emplace() : shared;
    struct Release {
        ReaderBuffers& b;
        ~Release() {
            b.clear();
            b.busy = false;
        }
    } release{buffers};
    buffers.busy = true;
    // Data that fetches a memoized list, map, deque or object again is rare: it is read twice.
    try {
        return Reader(bytes, buffers, false).run();
    } catch (const NeedNodes&) {
    }
    buffers.clear();
    return Reader(bytes, buffers, true).run();
}

std::string write_field_map(const FieldValue& value) { return Writer().run(value); }

}  // namespace quenmoor
