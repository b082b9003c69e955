#include "server/field_map_codec.hpp"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <iterator>
#include <limits>
#include <span>
#include <string>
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

// The class references that REDUCE may name. getattr only gives a RotationDirection member by
// its name, the form some releases of the server's language write enum members in; protocol 2
// writes the module under its old name.
constexpr std::string_view rotation_module = "pyxel_ui.enums";
constexpr std::string_view rotation_name = "RotationDirection";
constexpr std::string_view deque_module = "collections";
constexpr std::string_view deque_name = "deque";
constexpr std::string_view getattr_modules[] = {"builtins", "__builtin__"};
constexpr std::string_view getattr_name = "getattr";

// Bounds on what a short input can make the reader (and every later walk over the result) do.
// Data that the game server's own writer produces stays far below them.
constexpr std::uint64_t max_weight = std::uint64_t{1} << 25;  // expanded size of any value
// Work that the expanded size does not bound: string bytes that the memo stores and hands out
// again, and tuple keys hashed.
constexpr std::uint64_t max_work = std::uint64_t{1} << 26;

[[noreturn]] void refuse(std::size_t pos, const std::string& why) {
    throw ValueError("Invalid field data at byte " + std::to_string(pos) + ": " + why);
}

// What the reader knows of a value, kept beside it, so that no bound needs a walk over values.
// The facts of a list, map, deque or object live in the reader's table of containers instead,
// shared by every copy, as they change with it; `container` is their place there.
struct Facts {
    std::uint32_t weight = 1;  // expanded size: shared values counted wherever they occur,
                               // a string as its bytes + 1; never above max_weight
    std::uint16_t height = 0;  // 0 for a scalar, 1 + the items' for a container
    bool key_ok = true;        // usable as a map key
    bool class_ref = false;    // a class reference: the value is the tuple (module, name)
    bool member_args = false;  // the tuple (class reference, text) that getattr takes
    // Fetched from the memo, so final: a list, map, deque or object that the data can reach
    // twice never changes again, which keeps cycles out and every weight above it true.
    bool frozen = false;
    std::int32_t container = -1;

    // Neither a class reference nor getattr's arguments, which are never values themselves.
    bool is_value() const { return !class_ref && !member_args; }
};

// A value on the reader's stack or in its memo, with its facts.
struct Slot {
    FieldValue value;
    Facts facts;
};

struct MemoEntry {
    std::uint32_t index;
    Slot slot;
};

std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) {
    return a > std::numeric_limits<std::uint64_t>::max() - b
               ? std::numeric_limits<std::uint64_t>::max()
               : a + b;
}

class Reader {
public:
    explicit Reader(std::string_view data) : data_(data) {}

    FieldValue run() {
        if (data_.empty() || byte(0) != op::PROTO) refuse(0, "data does not start with PROTO");
        pos_ = 1;
        // Room for what a task text usually holds, so that the stack and memo rarely move.
        stack_.reserve(256);
        memo_.reserve(256);
        const unsigned version = take(1)[0];
        if (version < 2 || version > 5)
            refuse(1, "protocol " + std::to_string(version) + " is not supported");
        for (;;) {
            if (pos_ >= data_.size()) refuse(pos_, "data ends before STOP");
            op_pos_ = pos_;
            const unsigned char code = byte(pos_++);
            if (code == op::STOP) return std::move(stack_[top_content()].value);
            step(code);
        }
    }

private:
    std::string_view data_;
    std::size_t pos_ = 0;
    std::size_t op_pos_ = 0;  // where the opcode being run starts: refusals name it
    std::vector<Slot> stack_;
    std::vector<std::size_t> marks_;  // for each open mark, the number of values below it
    // The memo, sorted by index: sparse, as an index may be any 32-bit number. The data's
    // writer stores at ever larger indexes, so an entry usually goes in at the end.
    std::vector<MemoEntry> memo_;
    std::vector<Facts> containers_;
    std::uint64_t work_ = 0;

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
        if (work_ > max_work) fail("data too large once expanded");
    }

    // Strings cost their bytes whenever the memo stores or hands them out.
    void charge_copy(const FieldValue& v) {
        if (v.is_string()) charge(v.as_string().size());
    }

    Facts& facts(Facts& f) { return f.container >= 0 ? containers_[static_cast<std::size_t>(f.container)] : f; }
    Facts& facts(std::size_t i) { return facts(stack_[i].facts); }

    void check_limits(std::uint64_t height, std::uint64_t weight) const {
        if (height > static_cast<std::uint32_t>(max_field_nesting)) fail("nesting deeper than 1000");
        if (weight > max_weight) fail("data too large once expanded");
    }

    // ---- stack ----

    void push(FieldValue&& v, Facts f = {}) { stack_.push_back(Slot{std::move(v), f}); }

    // A new, empty list, map, deque or object.
    void push_container(FieldValue v) {
        Facts f;
        f.height = 1;
        f.key_ok = false;
        containers_.push_back(f);
        f.container = static_cast<std::int32_t>(containers_.size() - 1);
        push(std::move(v), f);
    }

    void push_string(std::string_view s) {
        Facts f;
        // Held at one past the bound, so that any container of it is refused.
        f.weight = static_cast<std::uint32_t>(std::min<std::uint64_t>(s.size() + 1, max_weight + 1));
        push(FieldValue{s}, f);
    }

    void push_class(FieldValue module, FieldValue name) {
        Facts f;
        f.key_ok = false;
        f.class_ref = true;
        push(FieldValue::tuple({std::move(module), std::move(name)}), f);
    }

    void cut(std::size_t n) { stack_.resize(n); }

    bool mark_on_top() const { return !marks_.empty() && marks_.back() == stack_.size(); }

    std::size_t pop_mark() {
        if (marks_.empty()) fail("no mark");
        const std::size_t first = marks_.back();
        marks_.pop_back();
        return first;
    }

    // The index of the top value; refuses an empty stack or a mark on top.
    std::size_t top_value() const {
        if (mark_on_top()) fail("a mark where a value is needed");
        if (stack_.empty()) fail("stack is empty");
        return stack_.size() - 1;
    }

    // The index of the top value, which goes into a container or becomes the result.
    std::size_t top_content() const {
        const std::size_t i = top_value();
        if (!stack_[i].facts.is_value()) fail("a class reference used as a value");
        return i;
    }

    // Refuses unless a value (not a mark, not the bottom of the stack) lies right below `i`.
    void need_value_below(std::size_t i) const {
        if (i == 0 || (!marks_.empty() && marks_.back() == i)) {
            if (i != 0 || !marks_.empty()) fail("a mark where a value is needed");
            fail("stack is empty");
        }
    }

    void refuse_class_refs(std::size_t first) const {
        for (std::size_t i = first; i < stack_.size(); ++i) {
            if (!stack_[i].facts.is_value()) fail("a class reference used as a value");
        }
    }

    // Takes the topmost mark; returns the index of the first value above it, after refusing
    // class references among them.
    std::size_t values_above_mark() {
        const std::size_t first = pop_mark();
        refuse_class_refs(first);
        return first;
    }

    // The index of the value just below the mark that stood at `first`, which the values above
    // that mark go into.
    std::size_t target_below(std::size_t first) const {
        if (!marks_.empty() && marks_.back() == first) fail("a mark where a value is needed");
        if (first == 0) fail("stack is empty");
        return first - 1;
    }

    // The facts of a container in stack slot `target` that is about to grow.
    Facts& growing(std::size_t target) {
        Facts& f = facts(target);
        if (f.frozen) fail("a container fetched from the memo cannot change");
        return f;
    }

    // ---- containers ----

    // Replaces the values from `first` on by their tuple.
    void make_tuple(std::size_t first) {
        std::uint64_t height = 0;
        std::uint64_t weight = 1;
        Facts t;
        for (std::size_t i = first; i < stack_.size(); ++i) {
            const Facts& f = facts(i);
            height = std::max<std::uint64_t>(height, f.height);
            weight += f.weight;
            t.key_ok = t.key_ok && f.key_ok;
        }
        ++height;
        check_limits(height, weight);
        t.height = static_cast<std::uint16_t>(height);
        t.weight = static_cast<std::uint32_t>(weight);
        FieldValue tuple = FieldValue::tuple_of(
            stack_.size() - first, [&](std::size_t i) { return std::move(stack_[first + i].value); });
        cut(first + 1);  // one slot for the tuple, new for the empty tuple
        stack_[first] = Slot{std::move(tuple), t};
    }

    // EMPTY_TUPLE and TUPLE1 to TUPLE3: the top `n` values, which no mark may split.
    void make_small_tuple(std::size_t n) {
        const std::size_t floor = marks_.empty() ? 0 : marks_.back();
        if (stack_.size() - floor < n) {
            if (!marks_.empty()) fail("a mark where a value is needed");
            fail("stack is empty");
        }
        const std::size_t first = stack_.size() - n;
        // A class reference and a text make getattr's arguments, which only REDUCE may take.
        const bool member_args = n == 2 && stack_[first].facts.class_ref && stack_[first + 1].facts.is_value() &&
                                 stack_[first + 1].value.is_string();
        if (!member_args) refuse_class_refs(first);
        make_tuple(first);
        stack_[first].facts.member_args = member_args;
    }

    // Moves stack values from `first` on into the list or deque in slot `target`.
    void append(std::size_t target, std::size_t first) {
        FieldValue& v = stack_[target].value;
        if (stack_[target].facts.class_ref || !(v.is_list() || v.is_deque()))
            fail("append onto something that is not a list or deque");
        Facts& t = growing(target);
        std::uint64_t height = t.height;
        std::uint64_t weight = t.weight;
        for (std::size_t i = first; i < stack_.size(); ++i) {
            const Facts& f = facts(i);
            height = std::max<std::uint64_t>(height, f.height + 1U);
            weight += f.weight;
        }
        check_limits(height, weight);
        t.height = static_cast<std::uint16_t>(height);
        t.weight = static_cast<std::uint32_t>(weight);
        FieldList& items = v.is_list() ? v.as_list() : v.as_deque();
        if (items.empty()) items.reserve(stack_.size() - first);
        for (std::size_t i = first; i < stack_.size(); ++i) items.push_back(std::move(stack_[i].value));
        cut(first);
    }

    // Sets the entries of stack values from `first` on, key and value in turn, on the map in
    // slot `target`.
    void set_entries(std::size_t target, std::size_t first) {
        FieldValue& v = stack_[target].value;
        if (stack_[target].facts.class_ref || !v.is_map())
            fail("set an item on something that is not a map");
        Facts& t = growing(target);
        FieldMap& map = v.as_map();
        if (map.empty()) map.reserve((stack_.size() - first) / 2);
        for (std::size_t i = first; i < stack_.size(); i += 2) {
            Slot& key = stack_[i];
            Slot& value = stack_[i + 1];
            const Facts& key_facts = facts(key.facts);
            const Facts& value_facts = facts(value.facts);
            if (!key_facts.key_ok) fail(std::string("a ") + key.value.kind_name() + " used as a map key");
            const std::uint64_t height =
                std::max<std::uint64_t>(t.height, std::max(key_facts.height, value_facts.height) + 1U);
            const std::uint64_t weight = std::uint64_t{t.weight} + key_facts.weight + value_facts.weight;
            check_limits(height, weight);
            t.height = static_cast<std::uint16_t>(height);
            t.weight = static_cast<std::uint32_t>(weight);
            if (key.value.is_tuple()) charge(2 * std::uint64_t{key_facts.weight});  // hashed and compared
            map.set(std::move(key.value), std::move(value.value));
        }
        cut(first);
    }

    // ---- memo ----

    // The entry of `index`, or where it would go. Indexes are usually 0, 1, 2, ... (MEMOIZE
    // takes the next one), and then an index is its entry's position.
    auto memo_find(std::uint32_t index) {
        if (index < memo_.size() && memo_[index].index == index) return memo_.begin() + index;
        return std::lower_bound(memo_.begin(), memo_.end(), index,
                                [](const MemoEntry& entry, std::uint32_t i) { return entry.index < i; });
    }

    void memo_put(std::uint32_t index) {
        const Slot& top = stack_[top_value()];
        charge_copy(top.value);
        if (memo_.empty() || memo_.back().index < index) {
            memo_.push_back(MemoEntry{index, top});
            return;
        }
        const auto at = memo_find(index);
        if (at->index == index) {
            at->slot = top;
            return;
        }
        charge(static_cast<std::uint64_t>(memo_.end() - at));  // the entries moved up
        memo_.insert(at, MemoEntry{index, top});
    }

    void memo_get(std::uint32_t index) {
        const auto found = memo_find(index);
        if (found == memo_.end() || found->index != index)
            fail("memo index " + std::to_string(index) + " holds nothing");
        facts(found->slot.facts).frozen = true;  // only a container's is ever read
        charge_copy(found->slot.value);
        stack_.push_back(found->slot);
    }

    // ---- class references ----

    static bool is_ref(const FieldValue& ref, std::string_view module, std::string_view name) {
        return ref.as_tuple()[0].as_string() == module && ref.as_tuple()[1].as_string() == name;
    }

    static bool is_getattr(const FieldValue& ref) {
        return std::ranges::any_of(getattr_modules,
                                   [&](std::string_view module) { return is_ref(ref, module, getattr_name); });
    }

    static std::string ref_name(const FieldValue& ref) {
        return ref.as_tuple()[0].as_string() + "." + ref.as_tuple()[1].as_string();
    }

    // Pops the top value, which must be a class reference.
    FieldValue pop_class() {
        const std::size_t i = top_value();
        if (!stack_[i].facts.class_ref) fail("a value where a class reference is needed");
        FieldValue ref = std::move(stack_[i].value);
        cut(i);
        return ref;
    }

    // ---- opcodes ----

    void step(unsigned char code) {
        switch (code) {
            case op::FRAME: {
                const std::uint64_t length = take_le(8);
                if (length > data_.size() - pos_) fail("frame longer than the data");
                break;
            }
            case op::MARK: marks_.push_back(stack_.size()); break;
            case op::NONE: push(FieldValue{}); break;
            case op::NEWTRUE: push(FieldValue{true}); break;
            case op::NEWFALSE: push(FieldValue{false}); break;
            case op::BININT1: push(FieldValue{static_cast<std::int64_t>(take_le(1))}); break;
            case op::BININT2: push(FieldValue{static_cast<std::int64_t>(take_le(2))}); break;
            case op::BININT:
                push(FieldValue{std::int64_t{static_cast<std::int32_t>(static_cast<std::uint32_t>(take_le(4)))}});
                break;
            case op::LONG1: push(FieldValue{read_long(take_le(1))}); break;
            case op::BINFLOAT: {
                const unsigned char* p = take(8);
                std::uint64_t bits = 0;
                for (int i = 0; i < 8; ++i) bits = (bits << 8) | p[i];
                push(FieldValue{std::bit_cast<double>(bits)});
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
                break;
            }
            case op::APPENDS: {
                const std::size_t first = values_above_mark();
                append(target_below(first), first);
                break;
            }
            case op::SETITEM: {
                const std::size_t value = top_content();
                need_value_below(value);
                const std::size_t key = value - 1;
                if (!stack_[key].facts.is_value()) fail("a class reference used as a value");
                need_value_below(key);
                set_entries(key - 1, key);
                break;
            }
            case op::SETITEMS: {
                const std::size_t first = values_above_mark();
                if ((stack_.size() - first) % 2 != 0) fail("SETITEMS with an odd number of values");
                set_entries(target_below(first), first);
                break;
            }
            case op::MEMOIZE: memo_put(static_cast<std::uint32_t>(memo_.size())); break;
            case op::BINPUT: memo_put(static_cast<std::uint32_t>(take_le(1))); break;
            case op::LONG_BINPUT: memo_put(static_cast<std::uint32_t>(take_le(4))); break;
            case op::BINGET: memo_get(static_cast<std::uint32_t>(take_le(1))); break;
            case op::LONG_BINGET: memo_get(static_cast<std::uint32_t>(take_le(4))); break;
            case op::STACK_GLOBAL: {
                const std::size_t name = top_content();
                need_value_below(name);
                const std::size_t module = name - 1;
                if (!stack_[module].facts.is_value()) fail("a class reference used as a value");
                if (!stack_[name].value.is_string() || !stack_[module].value.is_string())
                    fail("STACK_GLOBAL needs two strings");
                FieldValue module_text = std::move(stack_[module].value);
                FieldValue name_text = std::move(stack_[name].value);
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
            case op::NEWOBJ: newobj(); break;
            case op::BUILD: build(); break;
            default: {
                static constexpr char hex[] = "0123456789abcdef";
                fail(std::string("opcode 0x") + hex[code >> 4] + hex[code & 15] + " is not accepted");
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

    void push_rotation(int value) {
        Facts f;
        f.key_ok = false;
        push(FieldValue{RotationMember{value}}, f);
    }

    void reduce() {
        const std::size_t a = top_value();
        const bool args_tuple = !stack_[a].facts.class_ref && stack_[a].value.is_tuple();
        const bool member_args = stack_[a].facts.member_args;
        const FieldValue args = std::move(stack_[a].value);
        cut(a);
        const FieldValue ref = pop_class();
        const bool rotation = is_ref(ref, rotation_module, rotation_name);
        const bool getattr = is_getattr(ref);
        if (!rotation && !getattr && !is_ref(ref, deque_module, deque_name))
            fail("REDUCE of " + cut_for_message(ref_name(ref)) + " is not allowed");
        if (!args_tuple) fail("REDUCE without an argument tuple");
        const FieldItems argv = args.as_tuple();
        if (getattr) {
            // Only a member of RotationDirection by its name; nothing is looked up.
            if (!member_args)
                fail("getattr needs a class reference and a name, not " + cut_for_message(args.repr()));
            if (!is_ref(argv[0], rotation_module, rotation_name))
                fail("getattr of " + cut_for_message(ref_name(argv[0])) + " is not allowed");
            const std::string& name = argv[1].as_string();
            if (name != "CLOCK_WISE" && name != "COUNTER_CLOCK_WISE")
                fail("getattr of RotationDirection with " + cut_for_message(argv[1].repr()) +
                     " is not allowed");
            push_rotation(name == "CLOCK_WISE" ? -1 : 1);
        } else if (rotation) {
            if (argv.size() != 1 || !argv[0].is_int() || (argv[0].as_int() != 1 && argv[0].as_int() != -1)) {
                fail("RotationDirection of " + cut_for_message(args.repr()));
            }
            push_rotation(static_cast<int>(argv[0].as_int()));
        } else {
            if (!argv.empty()) fail("deque with arguments");
            push_container(FieldValue::deque());
        }
    }

    void newobj() {
        const std::size_t args = top_value();
        const bool empty_args =
            !stack_[args].facts.class_ref && stack_[args].value.is_tuple() && stack_[args].value.as_tuple().empty();
        cut(args);
        const FieldValue ref = pop_class();
        if (is_ref(ref, rotation_module, rotation_name) || is_ref(ref, deque_module, deque_name)) {
            fail("NEWOBJ of " + cut_for_message(ref_name(ref)));
        }
        if (!empty_args) fail("NEWOBJ with arguments");
        push_container(FieldValue::object(ref.as_tuple()[0].as_string(), ref.as_tuple()[1].as_string()));
    }

    // The object gains what the state map holds: the map's height and weight less its own level.
    void build() {
        const std::size_t s = top_content();
        const FieldValue state = std::move(stack_[s].value);
        const Facts state_facts = facts(s);
        cut(s);
        const std::size_t target = top_value();
        if (stack_[target].facts.class_ref || !stack_[target].value.is_object())
            fail("BUILD onto something that is not an object");
        if (!state.is_map()) fail("BUILD with a state that is not a map");
        const FieldMap& entries = state.as_map();
        for (const auto& [key, value] : entries) {
            if (!key.is_string()) fail("BUILD with a state key that is not a string");
        }
        Facts& t = growing(target);
        const std::uint64_t height = std::max(t.height, state_facts.height);
        const std::uint64_t weight = std::uint64_t{t.weight} + state_facts.weight - 1;
        check_limits(height, weight);
        t.height = static_cast<std::uint16_t>(height);
        t.weight = static_cast<std::uint32_t>(weight);
        FieldMap& attributes = *stack_[target].value.as_object().attributes;
        for (const auto& [key, value] : entries) attributes.set(key, value);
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

FieldValue read_field_map(std::string_view bytes) { return Reader(bytes).run(); }

std::string write_field_map(const FieldValue& value) { return Writer().run(value); }

}  // namespace quenmoor
