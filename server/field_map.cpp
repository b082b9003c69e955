#include "server/field_map.hpp"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <limits>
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

[[noreturn]] void refuse(std::size_t pos, const std::string& why) {
    throw ValueError("Invalid field data at byte " + std::to_string(pos) + ": " + why);
}

struct ClassRef {
    std::string module;
    std::string name;
};

// One entry of the value stack or the memo. Lists, maps, deques, objects and tuples holding any
// of them are nodes of the containment graph (child -> containers holding it), through which
// the reader refuses cycles and keeps nesting depth and expanded size bounded; plain values
// carry their own height and weight.
struct Item {
    enum class Tag : std::uint8_t { value, mark, class_ref };
    FieldValue value;
    std::uint64_t weight = 1;
    std::int32_t node = -1;
    std::uint32_t height = 0;
    std::int32_t ref = -1;  // class_ref: index into the reader's class references
    Tag tag = Tag::value;
    bool key_ok = true;  // usable as a map key
};

struct Node {
    std::uint64_t weight = 1;
    std::uint32_t height = 1;
    std::vector<std::int32_t> parents;  // one entry per containment; repeats allowed
    bool holds_nodes = false;           // some value inside is a node itself
    // scratch of the ancestor walk
    std::uint32_t epoch = 0;
    std::uint32_t pending = 0;
    std::uint64_t delta = 0;
    std::uint32_t child_height = 0;
};

const void* identity(const FieldValue& v) {
    switch (v.kind()) {
        case FieldValue::Kind::list: return &v.as_list();
        case FieldValue::Kind::deque: return &v.as_deque();
        case FieldValue::Kind::map: return &v.as_map();
        case FieldValue::Kind::object: return &v.as_object();
        case FieldValue::Kind::tuple: return v.as_tuple().data();
        default: return nullptr;
    }
}

std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) {
    return a > std::numeric_limits<std::uint64_t>::max() - b
               ? std::numeric_limits<std::uint64_t>::max()
               : a + b;
}

// The reader's working storage. Each thread keeps one between reads, so that decoding a task
// does not regrow these on every call; it is emptied after each read, and trimmed when a large
// input has left it big.
struct ReaderBuffers {
    std::vector<Item> stack;
    std::vector<std::size_t> marks;
    std::vector<std::int32_t> memo_dense;
    std::unordered_map<std::uint32_t, std::int32_t> memo_sparse;
    std::vector<Item> memo_items;
    std::vector<Node> nodes;
    std::vector<ClassRef> classes;
    std::unordered_map<const void*, std::int32_t> node_of;
    FieldList alive;
    FieldList tuple_items;
    bool busy = false;

    void clear() noexcept {
        constexpr std::size_t keep = 1 << 14;
        trim(stack, keep);
        trim(marks, keep);
        trim(memo_dense, keep);
        trim(memo_items, keep);
        trim(nodes, keep);
        trim(classes, keep);
        trim(alive, keep);
        trim(tuple_items, keep);
        memo_sparse.clear();
        node_of.clear();
    }

    template <class V>
    static void trim(V& v, std::size_t keep) noexcept {
        v.clear();
        if (v.capacity() > keep) V().swap(v);
    }
};

class Reader {
public:
    explicit Reader(std::string_view data, ReaderBuffers& buffers)
        : data_(data),
          stack_(buffers.stack),
          marks_(buffers.marks),
          memo_dense_(buffers.memo_dense),
          memo_sparse_(buffers.memo_sparse),
          memo_items_(buffers.memo_items),
          nodes_(buffers.nodes),
          classes_(buffers.classes),
          node_of_(buffers.node_of),
          alive_(buffers.alive),
          tuple_items_(buffers.tuple_items) {}

    FieldValue run() {
        if (data_.empty() || byte(0) != op::PROTO) refuse(0, "data does not start with PROTO");
        pos_ = 1;
        const unsigned version = take(1)[0];
        if (version < 2 || version > 5)
            refuse(1, "protocol " + std::to_string(version) + " is not supported");
        for (;;) {
            if (pos_ >= data_.size()) refuse(pos_, "data ends before STOP");
            op_pos_ = pos_;
            const unsigned char code = byte(pos_++);
            if (code == op::STOP) return finish();
            step(code);
        }
    }

private:
    std::string_view data_;
    std::size_t pos_ = 0;
    std::size_t op_pos_ = 0;
    std::vector<Item>& stack_;
    std::vector<std::size_t>& marks_;  // stack positions of the marks
    // The memo: indexes up to the data's length map densely to slots, larger ones sparsely;
    // the number of slots is the number of distinct indexes stored.
    std::vector<std::int32_t>& memo_dense_;
    std::unordered_map<std::uint32_t, std::int32_t>& memo_sparse_;
    std::vector<Item>& memo_items_;
    std::vector<Node>& nodes_;
    std::vector<ClassRef>& classes_;
    std::unordered_map<const void*, std::int32_t>& node_of_;  // built when first needed
    bool indexed_ = false;
    // Every node's container stays alive until the end, so no address in node_of_ is reused.
    FieldList& alive_;
    FieldList& tuple_items_;  // scratch of make_tuple
    std::uint32_t epoch_ = 0;
    std::uint64_t work_ = 0;
    std::uint64_t copied_ = 0;

    [[noreturn]] void fail(const std::string& why) const { refuse(op_pos_, why); }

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

    std::string take_text(std::size_t n) {
        const unsigned char* p = take(n);
        std::string s(reinterpret_cast<const char*>(p), n);
        if (!utf8::valid(s)) fail("string is not valid UTF-8");
        return s;
    }

    std::string take_line() {
        const std::size_t end = data_.find('\n', pos_);
        if (end == std::string_view::npos) fail("argument runs past the end of the data");
        const std::size_t length = end - pos_;
        std::string line = take_text(length + 1);
        line.pop_back();
        return line;
    }

    void charge(std::uint64_t units) {
        work_ = saturating_add(work_, units);
        if (work_ > max_work) fail("data too complex");
    }

    // ---- stack ----

    void push_plain(FieldValue v, bool key_ok = true) {
        Item& item = stack_.emplace_back();
        item.key_ok = key_ok;
        item.weight = v.is_string() ? 1 + v.as_string().size() : 1;
        item.value = std::move(v);
    }

    void push_node(FieldValue v) {
        Item item;
        item.key_ok = false;
        item.node = new_node(v, 1, 1);
        item.value = std::move(v);
        stack_.push_back(std::move(item));
    }

    std::int32_t new_node(const FieldValue& v, std::uint32_t height, std::uint64_t weight) {
        const auto id = static_cast<std::int32_t>(nodes_.size());
        nodes_.push_back(Node{weight, height, {}, false, 0, 0, 0, 0});
        if (indexed_) node_of_.emplace(identity(v), id);
        alive_.push_back(v);
        return id;
    }

    std::uint32_t height_of(const Item& it) const {
        return it.node >= 0 ? nodes_[it.node].height : it.height;
    }
    std::uint64_t weight_of(const Item& it) const {
        return it.node >= 0 ? nodes_[it.node].weight : it.weight;
    }

    Item pop_value() {
        if (stack_.empty()) fail("stack is empty");
        if (stack_.back().tag == Item::Tag::mark) fail("a mark where a value is needed");
        Item it = std::move(stack_.back());
        stack_.pop_back();
        return it;
    }

    // A value that goes into a container or becomes the result.
    Item pop_content() {
        Item it = pop_value();
        if (it.tag == Item::Tag::class_ref) fail("a class reference used as a value");
        return it;
    }

    // Position of the first value above the topmost mark; the caller takes the values from
    // there and then cuts the stack back to the mark.
    std::size_t values_above_mark() {
        if (marks_.empty()) fail("no mark");
        const std::size_t first = marks_.back() + 1;
        marks_.pop_back();
        for (std::size_t i = first; i < stack_.size(); ++i) {
            if (stack_[i].tag == Item::Tag::class_ref) fail("a class reference used as a value");
        }
        return first;
    }

    // The value below the mark at `first - 1`, which the values above it go into.
    Item& target_below(std::size_t first) {
        if (first < 2 || stack_[first - 2].tag == Item::Tag::mark)
            fail(first < 2 ? "stack is empty" : "a mark where a value is needed");
        return stack_[first - 2];
    }

    Item& top_value() {
        if (stack_.empty()) fail("stack is empty");
        if (stack_.back().tag == Item::Tag::mark) fail("a mark where a value is needed");
        return stack_.back();
    }

    // ---- containment graph ----

    // Collects `target` and every container that holds it, directly or through others.
    void collect_ancestors(std::int32_t target, std::vector<std::int32_t>& out) {
        ++epoch_;
        out.clear();
        out.push_back(target);
        nodes_[target].epoch = epoch_;
        for (std::size_t i = 0; i < out.size(); ++i) {
            for (const std::int32_t p : nodes_[out[i]].parents) {
                charge(1);
                if (nodes_[p].epoch != epoch_) {
                    nodes_[p].epoch = epoch_;
                    out.push_back(p);
                }
            }
        }
    }

    void check_limits(std::uint32_t height, std::uint64_t weight) const {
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
        Node& t = nodes_[target];
        if (t.parents.empty()) {
            // Held by nothing yet, so nothing else can contain it: no walk needed.
            t.height = std::max(t.height, child_h + 1);
            t.weight = saturating_add(t.weight, child_w);
            check_limits(t.height, t.weight);
            return;
        }
        std::vector<std::int32_t> ancestors;
        collect_ancestors(target, ancestors);
        if (child >= 0 && nodes_[child].epoch == epoch_) fail("a container would contain itself");
        // Grow the ancestors in topological order, so that a value reached along several paths
        // gets each path's share once.
        for (const std::int32_t a : ancestors) {
            nodes_[a].pending = 0;
            nodes_[a].delta = 0;
            nodes_[a].child_height = 0;
        }
        for (const std::int32_t a : ancestors) {
            for (const std::int32_t p : nodes_[a].parents) ++nodes_[p].pending;
        }
        t.delta = child_w;
        t.child_height = child_h;
        std::vector<std::int32_t> ready{target};
        while (!ready.empty()) {
            const std::int32_t n = ready.back();
            ready.pop_back();
            Node& node = nodes_[n];
            node.height = std::max(node.height, node.child_height + 1);
            node.weight = saturating_add(node.weight, node.delta);
            check_limits(node.height, node.weight);
            for (const std::int32_t p : node.parents) {
                charge(1);
                Node& parent = nodes_[p];
                parent.delta = saturating_add(parent.delta, node.delta);
                parent.child_height = std::max(parent.child_height, node.height);
                if (--parent.pending == 0) ready.push_back(p);
            }
        }
    }

    void link(std::int32_t child, std::int32_t holder) {
        if (child < 0) return;
        nodes_[child].parents.push_back(holder);
        nodes_[holder].holds_nodes = true;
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
        auto& parents = nodes_[child].parents;
        for (auto it = parents.begin(); it != parents.end(); ++it) {
            if (*it == holder) {
                parents.erase(it);
                return;
            }
        }
    }

    // ---- containers ----

    Item& sequence_target(Item& target) {
        if (target.tag != Item::Tag::value ||
            !(target.value.is_list() || target.value.is_deque())) {
            fail("append onto something that is not a list or deque");
        }
        return target;
    }

    void append(Item& item, Item& target) {
        grow(target.node, item.node, height_of(item), weight_of(item));
        link(item.node, target.node);
        FieldList& items =
            target.value.is_list() ? target.value.as_list() : target.value.as_deque();
        items.push_back(std::move(item.value));
    }

    void set_entry(FieldMap& map, std::int32_t holder, Item& key, Item& value) {
        if (!key.key_ok) fail(std::string("a ") + key.value.kind_name() + " used as a map key");
        grow(holder, value.node, std::max(key.height, height_of(value)),
             saturating_add(key.weight, weight_of(value)));
        link(value.node, holder);
        if (key.value.is_tuple()) charge(2 * key.weight);  // hashed and compared below
        put(map, holder, std::move(key.value), std::move(value.value));
    }

    // Sets an entry; a replaced value leaves the container (only nodes need to be told).
    void put(FieldMap& map, std::int32_t holder, FieldValue key, FieldValue value) {
        if (!nodes_[holder].holds_nodes) {
            map.set(std::move(key), std::move(value));
        } else if (FieldValue* present = map.find(key)) {
            unlink(*present, holder);
            *present = std::move(value);
        } else {
            map.set(std::move(key), std::move(value));
        }
    }

    Item& map_target(Item& target) {
        if (target.tag != Item::Tag::value || !target.value.is_map())
            fail("set an item on something that is not a map");
        return target;
    }

    // Replaces stack_[first, end) (and the mark just below when `drop` is 1) by their tuple.
    void make_tuple(std::size_t first, std::size_t drop) {
        Item tuple;
        std::uint32_t height = 0;
        std::uint64_t weight = 1;
        bool holds_nodes = false;
        FieldList& values = tuple_items_;
        values.clear();
        for (std::size_t i = first; i < stack_.size(); ++i) {
            Item& it = stack_[i];
            if (it.tag != Item::Tag::value)
                fail(it.tag == Item::Tag::mark ? "a mark where a value is needed"
                                               : "a class reference used as a value");
            height = std::max(height, height_of(it));
            weight = saturating_add(weight, weight_of(it));
            tuple.key_ok = tuple.key_ok && it.key_ok;
            holds_nodes = holds_nodes || it.node >= 0;
            values.push_back(std::move(it.value));
        }
        ++height;
        check_limits(height, weight);
        tuple.value = FieldValue::tuple_from(values);
        if (holds_nodes) {
            tuple.node = new_node(tuple.value, height, weight);
            for (std::size_t i = first; i < stack_.size(); ++i) link(stack_[i].node, tuple.node);
        } else {
            tuple.height = height;
            tuple.weight = weight;
        }
        stack_.resize(first - drop);
        stack_.push_back(std::move(tuple));
    }

    void make_small_tuple(std::size_t n) {
        if (stack_.size() < n) fail("stack is empty");
        make_tuple(stack_.size() - n, 0);
    }

    void push_class(std::string module, std::string name) {
        Item item;
        item.tag = Item::Tag::class_ref;
        item.key_ok = false;
        item.ref = static_cast<std::int32_t>(classes_.size());
        classes_.push_back(ClassRef{std::move(module), std::move(name)});
        stack_.push_back(std::move(item));
    }

    static bool is_ref(const ClassRef& ref, std::string_view module, std::string_view name) {
        return ref.module == module && ref.name == name;
    }

    Item pop_class() {
        Item it = pop_value();
        if (it.tag != Item::Tag::class_ref) fail("a value where a class reference is needed");
        return it;
    }

    // ---- memo ----

    std::int32_t* memo_slot(std::uint32_t index, bool create) {
        if (index <= data_.size()) {
            if (index >= memo_dense_.size()) {
                if (!create) return nullptr;
                memo_dense_.resize(std::max<std::size_t>(index + 1, memo_dense_.size() * 2), -1);
            }
            return &memo_dense_[index];
        }
        if (!create) {
            const auto found = memo_sparse_.find(index);
            return found == memo_sparse_.end() ? nullptr : &found->second;
        }
        return &memo_sparse_.try_emplace(index, -1).first->second;
    }

    void memo_put(std::uint32_t index) {
        const Item& top = top_value();
        count_copy(top);
        std::int32_t* slot = memo_slot(index, true);
        if (*slot < 0) {
            *slot = static_cast<std::int32_t>(memo_items_.size());
            memo_items_.push_back(top);
        } else {
            memo_items_[static_cast<std::size_t>(*slot)] = top;
        }
    }

    void memo_get(std::uint32_t index) {
        const std::int32_t* slot = memo_slot(index, false);
        if (slot == nullptr || *slot < 0)
            fail("memo index " + std::to_string(index) + " holds nothing");
        const Item& stored = memo_items_[static_cast<std::size_t>(*slot)];
        count_copy(stored);
        stack_.push_back(stored);
    }

    // Strings are copied, not shared; bound what repeated fetches can allocate.
    void count_copy(const Item& it) {
        if (it.tag == Item::Tag::value && it.value.is_string()) {
            copied_ = saturating_add(copied_, it.value.as_string().size());
            if (copied_ > max_copied_bytes) fail("data too large once expanded");
        }
    }

    // ---- opcodes ----

    FieldValue finish() {
        Item result = pop_content();
        return std::move(result.value);
    }

    void step(unsigned char code) {
        switch (code) {
            case op::FRAME: {
                const std::uint64_t length = take_le(8);
                if (length > data_.size() - pos_) fail("frame longer than the data");
                break;
            }
            case op::MARK: {
                marks_.push_back(stack_.size());
                Item mark;
                mark.tag = Item::Tag::mark;
                stack_.push_back(std::move(mark));
                break;
            }
            case op::NONE: push_plain(FieldValue{}); break;
            case op::NEWTRUE: push_plain(FieldValue{true}); break;
            case op::NEWFALSE: push_plain(FieldValue{false}); break;
            case op::BININT1: push_plain(FieldValue{static_cast<std::int64_t>(take_le(1))}); break;
            case op::BININT2: push_plain(FieldValue{static_cast<std::int64_t>(take_le(2))}); break;
            case op::BININT:
                push_plain(FieldValue{std::int64_t{
                    static_cast<std::int32_t>(static_cast<std::uint32_t>(take_le(4)))}});
                break;
            case op::LONG1: push_plain(FieldValue{read_long(take_le(1))}); break;
            case op::BINFLOAT: {
                const unsigned char* p = take(8);
                std::uint64_t bits = 0;
                for (int i = 0; i < 8; ++i) bits = (bits << 8) | p[i];
                push_plain(FieldValue{std::bit_cast<double>(bits)});
                break;
            }
            case op::SHORT_BINUNICODE: push_plain(FieldValue{take_text(take_le(1))}); break;
            case op::BINUNICODE: push_plain(FieldValue{take_text(take_le(4))}); break;
            case op::EMPTY_LIST: push_node(FieldValue::list()); break;
            case op::EMPTY_DICT: push_node(FieldValue::map()); break;
            case op::EMPTY_TUPLE: make_small_tuple(0); break;
            case op::TUPLE1: make_small_tuple(1); break;
            case op::TUPLE2: make_small_tuple(2); break;
            case op::TUPLE3: make_small_tuple(3); break;
            case op::TUPLE: make_tuple(values_above_mark(), 1); break;
            case op::APPEND: {
                Item item = pop_content();
                append(item, sequence_target(top_value()));
                break;
            }
            case op::APPENDS: {
                const std::size_t first = values_above_mark();
                Item& target = sequence_target(target_below(first));
                for (std::size_t i = first; i < stack_.size(); ++i) append(stack_[i], target);
                stack_.resize(first - 1);
                break;
            }
            case op::SETITEM: {
                Item value = pop_content();
                Item key = pop_content();
                Item& target = map_target(top_value());
                set_entry(target.value.as_map(), target.node, key, value);
                break;
            }
            case op::SETITEMS: {
                const std::size_t first = values_above_mark();
                if ((stack_.size() - first) % 2 != 0) fail("SETITEMS with an odd number of values");
                Item& target = map_target(target_below(first));
                FieldMap& map = target.value.as_map();
                for (std::size_t i = first; i < stack_.size(); i += 2) {
                    set_entry(map, target.node, stack_[i], stack_[i + 1]);
                }
                stack_.resize(first - 1);
                break;
            }
            case op::MEMOIZE: memo_put(static_cast<std::uint32_t>(memo_items_.size())); break;
            case op::BINPUT: memo_put(static_cast<std::uint32_t>(take_le(1))); break;
            case op::LONG_BINPUT: memo_put(static_cast<std::uint32_t>(take_le(4))); break;
            case op::BINGET: memo_get(static_cast<std::uint32_t>(take_le(1))); break;
            case op::LONG_BINGET: memo_get(static_cast<std::uint32_t>(take_le(4))); break;
            case op::STACK_GLOBAL: {
                Item name = pop_content();
                Item module = pop_content();
                if (!name.value.is_string() || !module.value.is_string())
                    fail("STACK_GLOBAL needs two strings");
                push_class(module.value.as_string(), name.value.as_string());
                break;
            }
            case op::GLOBAL: {
                std::string module = take_line();
                std::string name = take_line();
                push_class(std::move(module), std::move(name));
                break;
            }
            case op::REDUCE: reduce(); break;
            case op::NEWOBJ: {
                Item args = pop_value();
                const Item cls = pop_class();
                const ClassRef& ref = classes_[static_cast<std::size_t>(cls.ref)];
                if (is_ref(ref, rotation_module, rotation_name) ||
                    is_ref(ref, deque_module, deque_name)) {
                    fail("NEWOBJ of " + ref.module + "." + ref.name);
                }
                if (args.tag != Item::Tag::value || !args.value.is_tuple() ||
                    !args.value.as_tuple().empty()) {
                    fail("NEWOBJ with arguments");
                }
                push_node(FieldValue::object(ref.module, ref.name));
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
        Item args = pop_value();
        const Item cls = pop_class();
        const ClassRef& ref = classes_[static_cast<std::size_t>(cls.ref)];
        const bool rotation = is_ref(ref, rotation_module, rotation_name);
        if (!rotation && !is_ref(ref, deque_module, deque_name))
            fail("REDUCE of " + ref.module + "." + ref.name + " is not allowed");
        if (args.tag != Item::Tag::value || !args.value.is_tuple())
            fail("REDUCE without an argument tuple");
        const FieldItems argv = args.value.as_tuple();
        if (rotation) {
            if (argv.size() != 1 || !argv[0].is_int() ||
                (argv[0].as_int() != 1 && argv[0].as_int() != -1)) {
                fail("RotationDirection of " + args.value.repr());
            }
            push_plain(FieldValue{RotationMember{static_cast<int>(argv[0].as_int())}}, false);
        } else {
            if (!argv.empty()) fail("deque with arguments");
            push_node(FieldValue::deque());
        }
    }

    void build() {
        Item state = pop_content();
        Item& target = top_value();
        if (target.tag != Item::Tag::value || !target.value.is_object())
            fail("BUILD onto something that is not an object");
        if (!state.value.is_map()) fail("BUILD with a state that is not a map");
        const FieldMap& entries = state.value.as_map();
        for (const auto& [key, value] : entries) {
            if (!key.is_string()) fail("BUILD with a state key that is not a string");
        }
        // The object gains what the state map holds: the state's own height and weight, less
        // its own level, and it contains itself exactly when the state does.
        const Node& s = nodes_[state.node];
        grow(target.node, state.node, s.height - 1, s.weight - 1);
        FieldMap& attributes = *target.value.as_object().attributes;
        for (const auto& [key, value] : entries) {
            link(node_of(value), target.node);
            put(attributes, target.node, key, value);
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
    ReaderBuffers own;  // only used if a read were ever nested inside another
    ReaderBuffers& buffers = shared.busy ? own : shared;
    struct Release {
        ReaderBuffers& b;
        ~Release() {
            b.clear();
            b.busy = false;
        }
    } release{buffers};
    buffers.busy = true;
    return Reader(bytes, buffers).run();
}

std::string write_field_map(const FieldValue& value) { return Writer().run(value); }

}  // namespace quenmoor
