/*
 * Tests `read_field_map` and `write_field_map`, a pickle reader and writer that accept only a
 * fixed set of value shapes. Fixture files written by a Python script at protocols 2 to 5 must
 * decode to the same values built here by `cases()`. Hand-made byte strings check which edge forms
 * are accepted and which are refused with `ValueError`. Refusal messages must carry an exact byte
 * offset and reason. The writer is checked byte for byte, and its output must read back through
 * this reader and through the Python script's check mode.
 */
#include "server/field_map_codec.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <sstream>

#include <unistd.h>

#include "platform/values/errors.hpp"
#include "tests/support/hex_bytes.hpp"

namespace quenmoor {
namespace {

namespace fs = std::filesystem;

// `QUENMOOR_SOURCE_DIR` must be defined at build time. Every fixture, including the `refused_`
// files scanned in `Refusals`, comes from this one directory.
const fs::path fixture_dir = fs::path(QUENMOOR_SOURCE_DIR) / "tests" / "fixtures" / "pickle";

// Reads the whole file as raw bytes. A file that cannot be opened gives an empty string, which is
// why the fixture test asserts that the data is non-empty before decoding it.
std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

using testing::hx;

// Concatenates `n` copies of `s`. Byte offsets in the refusal tests rely on each repeated fragment
// having a fixed size.
std::string repeat(std::string_view s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

// `tup`, `lst`, `dq` and `dict` wrap brace lists into tuple, list, deque and map values, so the
// expected values read close to their Python form.
FieldValue tup(std::initializer_list<FieldValue> items) { return FieldValue::tuple(FieldList(items)); }
FieldValue lst(std::initializer_list<FieldValue> items) { return FieldValue::list(FieldList(items)); }
FieldValue dq(std::initializer_list<FieldValue> items) { return FieldValue::deque(FieldList(items)); }
FieldValue dict(std::initializer_list<FieldMap::Entry> entries) { return FieldValue::map(FieldMap(entries)); }

// Builds an object value of class `module`.`name` and sets its attributes in the listed order. An
// empty list gives an object with no attributes.
FieldValue object(std::string module, std::string name, std::initializer_list<FieldMap::Entry> attributes) {
    FieldValue o = FieldValue::object(std::move(module), std::move(name));
    for (const auto& [k, v] : attributes) o.as_object().attributes->set(k, v);
    return o;
}

// `cw` is the rotation member with value -1 and `ccw` the one with value 1. The getattr tables
// decode `CLOCK_WISE` to `cw` and `COUNTER_CLOCK_WISE` to `ccw`.
const FieldValue cw{RotationMember{-1}};
const FieldValue ccw{RotationMember{1}};

// repr tells a tuple from a list and 1 from 1.0 where == would not.
void expect_same(const FieldValue& got, const FieldValue& want, const std::string& what) {
    EXPECT_EQ(got.repr(), want.repr()) << what;
    EXPECT_TRUE(got == want) << what;
}

// The values of the fixture generator's CASES, built here again.
struct Case {
    // `name` is the fixture file stem. The file for protocol `p` is `name` + ".p" + `p` + ".pkl".
    const char* name;
    // A builder rather than a stored value: each call makes fresh containers, so a test that
    // mutates a decoded or built value cannot affect another test.
    std::function<FieldValue()> value;
};

// Built once, on first use, as a function-local static.
const std::vector<Case>& cases() {
    static const std::vector<Case> all = {
        {"scalars",
         [] {
             // The integers sit on both sides of each boundary where the writer changes its
             // integer form: 255/256, 65535/65536, the 32-bit limits and the 64-bit limits. The
             // doubles include negative zero, a subnormal-range value and infinity. The texts
             // include multi-byte UTF-8 and a string over 256 bytes.
             return dict({{"none", nullptr}, {"true", true}, {"false", false}, {"zero", 0}, {"i255", 255},
                          {"i256", 256}, {"i65535", 65535}, {"i65536", 65536}, {"minus1", -1},
                          {"i32max", 2147483647}, {"i32min", std::int64_t{-2147483648LL}},
                          {"i2_31", std::int64_t{2147483648LL}}, {"i2_40", std::int64_t{1} << 40},
                          {"i64max", std::numeric_limits<std::int64_t>::max()},
                          {"i64min", std::numeric_limits<std::int64_t>::min()}, {"float", 1.5},
                          {"negzero", -0.0}, {"tiny", 1e-300},
                          {"inf", std::numeric_limits<double>::infinity()},
                          {"text", "h\xc3\xa9llo \xe2\x9c\x93 \xf0\x9d\x84\x9e"}, {"empty", ""},
                          {"long", std::string(300, 'x') + "\xc3\xa9"}});
         }},
        {"sequences",
         [] {
             // 1001 items is one more than the writer's group size of 1000, so this list needs a
             // second group.
             FieldList big;
             for (int i = 0; i < 1001; ++i) big.emplace_back(i);
             return dict({{"list", lst({1, 2, 3})}, {"one", lst({7})}, {"empty_list", lst({})},
                          {"t0", tup({})}, {"t1", tup({1})}, {"t2", tup({1, 2})}, {"t3", tup({1, 2, 3})},
                          {"t5", tup({1, 2, 3, 4, 5})},
                          {"nested", lst({lst({tup({1, 2}), tup({3, 4})}), tup({lst({5}), lst({6})})})},
                          {"big_list", FieldValue::list(big)},
                          {"mixed", lst({nullptr, true, 1, 1.0, "1"})}});
         }},
        {"board",
         [] {
             // A null colour map next to a list of pairs, so both forms of that field are covered.
             return dict({{"map_height", 3}, {"map_width", 2},
                          {"valid_map_coordinates", lst({tup({0, 0}), tup({0, 1}), tup({1, 0})})},
                          {"floor_color_map", nullptr}, {"wall_color_map", lst({tup({1, 2})})}});
         }},
        {"paths",
         [] {
             // A map whose keys are tuples and whose values are lists of tuples.
             return dict({{"prompt", "Move"}, {"reachable_positions", lst({tup({1, 2}), tup({2, 2})})},
                          {"reachable_paths", dict({{tup({1, 2}), lst({tup({1, 1}), tup({1, 2})})},
                                                    {tup({2, 2}), lst({tup({1, 1}), tup({2, 1}), tup({2, 2})})}})},
                          {"single_keystroke", true}});
         }},
        {"tuple_keys",
         [] {
             // Keys that are nested tuples, an empty tuple, a tuple holding None, a bool and a
             // float, an integer and None. These are all key kinds the reader takes, whereas list
             // or map keys are refused.
             return dict({{tup({tup({1, 2}), "a"}), 1}, {tup({}), 2}, {tup({nullptr, true, 1.5}), 3},
                          {5, "int key"}, {nullptr, "none key"}});
         }},
        {"deque",
         [] {
             // Deques of float-carrying tuples, plus an empty deque and a deque of one item.
             return dict({{"action_steps", dq({tup({10, 20, 1.0}), tup({11, 21, 0.9})})}, {"empty", dq({})},
                          {"one", dq({tup({1, 2, 3})})}});
         }},
        {"rotation",
         [] {
             // `cw` appears twice and `ccw` once, so the same member must decode correctly however
             // many times it occurs.
             return dict({{"entity_id", 4}, {"show_death_animation", true}, {"action_steps", nullptr},
                          {"rotation_direction", cw}, {"rotation_duration_ms", 500},
                          {"rotation_final_scale", 0.0}, {"rotation_count", 1.0}, {"again", cw}, {"other", ccw}});
         }},
        {"campaign",
         [] {
             // An object with nested list, map and scalar attributes, and an object with no
             // attributes at all.
             return dict({{"campaign_state",
                           object("campaign_state", "CampaignState",
                                  {{"party", lst({dict({{"name", "Ayla"}, {"hp", 3}})})}, {"round", 2},
                                   {"flags", dict({{"door", true}})}, {"name", "first"}})},
                          {"empty_state", object("campaign_state", "CampaignState", {})}});
         }},
        {"entities",
         [] {
             // The second position is a list where the first is a tuple; both must decode with the
             // kind they were written in.
             return dict({{"entities",
                           lst({dict({{"id", 1}, {"name", "knight"}, {"position", tup({2, 3})}, {"priority", 1}}),
                                dict({{"id", 2}, {"name", "goblin"}, {"position", lst({4, 5})}, {"priority", 2}})})}});
         }},
        {"aliasing",
         [] {
             // The same `shared`, `text` and `filled` values are placed under several keys.
             // `MemoEntriesAreTheStoredValueItself` checks how the shared containers decode.
             const FieldValue shared = lst({1, 2});
             const FieldValue text = repeat("shared string ", 3);
             const FieldValue filled = lst({tup({1, 2}), tup({3, 4})});
             return dict({{"a", shared}, {"b", shared}, {"t1", tup({"same", "tuple"})},
                          {"t2", tup({"same", "tuple"})}, {"s1", text}, {"s2", text}, {"nest", lst({shared})},
                          {"filled", filled}, {"again", filled}});
         }},
        {"redraw_map", [] { return FieldValue::map(); }},
    };
    // Returns the same static vector to every caller.
    return all;
}

// Every case is checked against each of the four protocol files. A missing file fails at the
// `ASSERT_FALSE`, not as a decode mismatch.
TEST(FieldMapReader, PythonFixturesDecodeAtEveryProtocol) {
    for (const Case& c : cases()) {
        for (int protocol = 2; protocol <= 5; ++protocol) {
            const std::string file = std::string(c.name) + ".p" + std::to_string(protocol) + ".pkl";
            const std::string data = read_file(fixture_dir / file);
            ASSERT_FALSE(data.empty()) << file;
            expect_same(read_field_map(data), c.value(), file);
        }
    }
}

// A memo fetch yields the stored object itself, not a copy: a push through key "a" shows up
// through "b". The list is mutated here only after decoding.
TEST(FieldMapReader, MemoEntriesAreTheStoredValueItself) {
    for (int protocol = 2; protocol <= 5; ++protocol) {
        const FieldValue v = read_field_map(read_file(fixture_dir / ("aliasing.p" + std::to_string(protocol) + ".pkl")));
        const FieldMap& m = v.as_map();
        // "a", "b" and the first item of "nest" are all the same list object.
        EXPECT_TRUE(m.at("a").same_object(m.at("b")));
        EXPECT_TRUE(m.at("a").same_object(m.at("nest").as_list()[0]));
        // stored while empty, seen filled through the memo
        EXPECT_TRUE(m.at("filled").same_object(m.at("again")));
        // "filled" was memoized before its items were added, yet both references now show 2 items,
        // because they are one object.
        EXPECT_EQ(m.at("again").as_list().size(), 2u);
        m.at("a").as_list().push_back(3);
        EXPECT_EQ(m.at("b").as_list().size(), 3u);
    }
}

// The whole protocol 5 fixture for the empty map is these five bytes, and they decode to an empty
// map.
TEST(FieldMapReader, RedrawMapBytes) {
    EXPECT_EQ(read_file(fixture_dir / "redraw_map.p5.pkl"), hx("80 05 7d 94 2e"));
    expect_same(read_field_map(hx("80 05 7d 94 2e")), FieldValue::map(), "RedrawMap");
}

// Reusable fragments for the tables below. `rotation_ref` is a reference to
// `pyxel_ui.enums.RotationDirection`, and `object_ref` is the exact prefix the writer emits for an
// attribute-less object `m.C`.
const std::string rotation_ref = hx("8c 0e 'pyxel_ui.enums' 8c 11 'RotationDirection' 93");
const std::string deque_ref = hx("8c 0b 'collections' 8c 05 'deque' 93");
const std::string object_ref = hx("8c 01 'm' 8c 01 'C' 93 29 81");
const std::string getattr_ref = hx("8c 08 'builtins' 8c 07 'getattr' 93");
const std::string clock_wise = hx("8c 0a 'CLOCK_WISE'");

// L0 = [1], L(i+1) = [Li, Li]: a few bytes that expand to 2^levels values.
std::string doubling_lists(int levels) {
    // `L0` is memoized at index 0. Each level fetches memo index `i` twice, closes the list and
    // memoizes it, so index `i+1` holds `L(i+1)`. The index is written as one byte, which is
    // enough for the 1, 20 and 40 levels used here.
    std::string out = hx("80 02 5d 4b 01 61 94");
    for (int i = 0; i < levels; ++i) {
        out += hx("5d 28 68") + std::string(1, static_cast<char>(i)) + hx("68") +
               std::string(1, static_cast<char>(i)) + hx("65 94");
    }
    return out + hx("2e");
}

std::string nested_lists(int depth) {
    // `depth` lists are opened and `depth - 1` appends close them, so each list goes into the one
    // before and the outermost list is the result. 1000 levels are accepted and 1001 refused.
    return hx("80 02") + repeat(hx("5d"), depth) + repeat(hx("61"), depth - 1) + hx("2e");
}

// Some releases of the server's language write an enum member as getattr(class, name).
TEST(FieldMapReader, RotationMembersByName) {
    // Each row is decoded, and both the decoded and the expected values are then written back; the
    // writer must emit identical bytes for each.
    const struct {
        const char* what;
        std::string data;
        FieldValue want;
    } table[] = {
        {"protocol 2 as written: GLOBAL __builtin__.getattr, memoized and fetched for the second member",
         hx("80 02 7d 71 00 28 58 01 00 00 00 'r' 71 01 63 '__builtin__\ngetattr\n' 71 02"
            "63 'pyxel_ui.enums\nRotationDirection\n' 71 03 58 0a 00 00 00 'CLOCK_WISE' 71 04 86 71 05 52 71 06"
            "58 01 00 00 00 's' 71 07 68 02 68 03 58 12 00 00 00 'COUNTER_CLOCK_WISE' 71 08 86 71 09 52 71 0a"
            "75 2e"),
         dict({{"r", cw}, {"s", ccw}})},
        {"protocol 5 as written: STACK_GLOBAL builtins.getattr of memoized strings, fetched again",
         hx("80 05 95 79 00 00 00 00 00 00 00 7d 94 28 8c 01 'r' 94 8c 08 'builtins' 94 8c 07 'getattr' 94 93 94"
            "8c 0e 'pyxel_ui.enums' 94 8c 11 'RotationDirection' 94 93 94 8c 0a 'CLOCK_WISE' 94 86 94 52 94"
            "8c 01 's' 94 68 04 68 07 8c 12 'COUNTER_CLOCK_WISE' 94 86 94 52 94 75 2e"),
         dict({{"r", cw}, {"s", ccw}})},
        {"protocol 2, GLOBAL builtins.getattr",
         hx("80 02 63 'builtins\ngetattr\n' 63 'pyxel_ui.enums\nRotationDirection\n'"
            "58 12 00 00 00 'COUNTER_CLOCK_WISE' 86 52 2e"),
         ccw},
        {"protocol 5, STACK_GLOBAL __builtin__.getattr",
         hx("80 05 8c 0b '__builtin__' 8c 07 'getattr' 93") + rotation_ref + clock_wise + hx("86 52 2e"), cw},
        {"the argument pair memoized and reduced twice",
         hx("80 04") + getattr_ref + hx("94") + rotation_ref + clock_wise + hx("86 94 52 68 00 68 01 52 86 2e"),
         tup({cw, cw})},
    };
    // `what` labels both the value check and the writer check of its row.
    for (const auto& row : table) {
        const FieldValue got = read_field_map(row.data);
        expect_same(got, row.want, row.what);
        // written back by value, as before
        EXPECT_EQ(write_field_map(got), write_field_map(row.want)) << row.what;
    }
}

// Forms the reader must accept, each with the value it must produce.
TEST(FieldMapReader, AcceptedEdges) {
    const struct {
        const char* what;
        std::string data;
        FieldValue want;
    } table[] = {
        {"bytes after STOP are ignored", hx("80 02 4b 01 2e ff ff"), 1},
        {"LONG1 -2^63", hx("80 02 8a 08 00 00 00 00 00 00 00 80 2e"), std::numeric_limits<std::int64_t>::min()},
        {"LONG1 of no bytes", hx("80 02 8a 00 2e"), 0},
        {"LONG1 1 in 9 bytes", hx("80 02 8a 09 01 00 00 00 00 00 00 00 00 2e"), 1},
        {"LONG1 -1 in 9 bytes", hx("80 02 8a 09 ff ff ff ff ff ff ff ff ff 2e"), -1},
        {"BININT1 and BININT2 unsigned, BININT signed",
         hx("80 02 4b ff 4d 34 12 4a fe ff ff ff 87 2e"), tup({255, 0x1234, -2})},
        {"BINFLOAT big-endian", hx("80 02 47 3f f8 00 00 00 00 00 00 2e"), 1.5},
        {"a frame exactly as long as the rest", hx("80 04 95 03 00 00 00 00 00 00 00 7d 94 2e"), FieldValue::map()},
        {"GLOBAL form of RotationDirection", hx("80 02 63 'pyxel_ui.enums\nRotationDirection\n' 4b 01 85 52 2e"), ccw},
        {"a memoized class reference fetched again",
         hx("80 04") + rotation_ref + hx("94 4a ff ff ff ff 85 52 68 00 4b 01 85 52 86 2e"), tup({cw, ccw})},
        {"a repeated key keeps its place and takes the last value",
         hx("80 02 7d 28 8c 01 'a' 4b 01 8c 01 'b' 4b 02 8c 01 'a' 4b 03 75 2e"), dict({{"a", 3}, {"b", 2}})},
        {"BUILD twice: a later entry replaces",
         hx("80 04") + object_ref + hx("7d 28 8c 01 'x' 4b 01 8c 01 'y' 4b 02 75 62 7d 8c 01 'x' 4b 03 73 62 2e"),
         object("m", "C", {{"x", 3}, {"y", 2}})},
        {"TUPLE from a mark", hx("80 02 28 4b 01 4b 02 4b 03 4b 04 74 2e"), tup({1, 2, 3, 4})},
        {"memo indexes far past the data's length, after reads that used many",
         hx("80 02 28 4b 07 72 00 00 01 00 4b 08 71 09 6a 00 00 01 00 68 09 74 2e"), tup({7, 8, 7, 8})},
        {"APPENDS onto a deque", hx("80 04") + deque_ref + hx("29 52 28 4b 01 4b 02 65 2e"), dq({1, 2})},
    };
    // `expect_same` is used so that an int against a float, or a tuple against a list, counts as a
    // mismatch.
    for (const auto& row : table) expect_same(read_field_map(row.data), row.want, row.what);

    // One level gives `[[1], [1]]`. 20 levels expand to 2^20 values and stay within the size
    // bound, while 40 levels are refused in `Refusals`.
    expect_same(read_field_map(doubling_lists(1)), lst({lst({1}), lst({1})}), "shared twice");
    EXPECT_NO_THROW((void)read_field_map(doubling_lists(20)));

    // 1000 levels of nesting are accepted
    FieldValue v = read_field_map(nested_lists(1000));
    // Follows the first item down. The innermost empty list turns `v` into None, ending the loop,
    // so `depth` counts exactly the list levels.
    int depth = 0;
    while (v.is_list()) {
        ++depth;
        v = v.as_list().empty() ? FieldValue{} : v.as_list()[0];
    }
    EXPECT_EQ(depth, 1000);
}

// Each row must make `read_field_map` throw `ValueError`. Rows cover wrong protocols, disallowed
// callables, getattr forms other than a `RotationDirection` member by its exact name, bad map
// keys, misplaced opcodes, broken UTF-8, counts past the end, cycles, and nesting or expansion
// past the bounds.
TEST(FieldMapReader, Refusals) {
    // Kept in a variable because the same bytes appear again, with their exact message, in
    // `RefusalsNameTheByteAndWhy`.
    const std::string os_system = hx("80 02 63 'os\nsystem\n' 8c 02 'ls' 85 52 2e");
    const struct {
        const char* what;
        std::string data;
    } table[] = {
        {"PROTO 6", hx("80 06 7d 2e")},
        {"protocol 0 (no PROTO)", "(dp0\n."},
        {"protocol 1 (no PROTO)", hx("7d 71 00 2e")},
        {"PROTO 1", hx("80 01 7d 2e")},
        {"empty data", ""},
        {"a second PROTO", hx("80 02 80 02 7d 2e")},
        {"REDUCE of os.system", os_system},
        {"REDUCE of builtins.eval", hx("80 04 8c 08 'builtins' 8c 04 'eval' 93 8c 01 '1' 85 52 2e")},
        {"RotationDirection(2)", hx("80 04") + rotation_ref + hx("4b 02 85 52 2e")},
        {"RotationDirection(True)", hx("80 04") + rotation_ref + hx("88 85 52 2e")},
        {"RotationDirection()", hx("80 04") + rotation_ref + hx("29 52 2e")},
        {"RotationDirection('CLOCK_WISE')", hx("80 04") + rotation_ref + clock_wise + hx("85 52 2e")},
        {"getattr of os.system",
         hx("80 04") + getattr_ref + hx("8c 02 'os' 8c 06 'system' 93") + clock_wise + hx("86 52 2e")},
        {"getattr of collections.deque", hx("80 04") + getattr_ref + deque_ref + clock_wise + hx("86 52 2e")},
        {"getattr of getattr", hx("80 04") + getattr_ref + getattr_ref + clock_wise + hx("86 52 2e")},
        {"getattr of the class's module and name as texts",
         hx("80 04") + getattr_ref + hx("8c 0e 'pyxel_ui.enums' 8c 11 'RotationDirection' 86") + clock_wise +
             hx("86 52 2e")},
        {"getattr of another member name", hx("80 04") + getattr_ref + rotation_ref + hx("8c 05 'NORTH' 86 52 2e")},
        {"getattr of a member name in lower case",
         hx("80 04") + getattr_ref + rotation_ref + hx("8c 0a 'clock_wise' 86 52 2e")},
        {"getattr of a dunder name", hx("80 04") + getattr_ref + rotation_ref + hx("8c 09 '__class__' 86 52 2e")},
        {"getattr with a third argument", hx("80 04") + getattr_ref + rotation_ref + clock_wise + hx("4e 87 52 2e")},
        {"getattr of the class alone", hx("80 04") + getattr_ref + rotation_ref + hx("85 52 2e")},
        {"getattr of two texts", hx("80 04") + getattr_ref + hx("8c 01 'a'") + clock_wise + hx("86 52 2e")},
        {"getattr of a tuple built from a mark",
         hx("80 04") + getattr_ref + hx("28") + rotation_ref + clock_wise + hx("74 52 2e")},
        {"getattr of another module", hx("80 02 63 'os\ngetattr\n'") + rotation_ref + clock_wise + hx("86 52 2e")},
        {"RotationDirection of getattr's arguments", hx("80 04") + rotation_ref + rotation_ref + clock_wise + hx("86 52 2e")},
        {"getattr in a map", hx("80 02 7d 8c 01 'g' 63 '__builtin__\ngetattr\n' 73 2e")},
        {"getattr as the result", hx("80 04") + getattr_ref + hx("2e")},
        {"getattr memoized, then fetched into a list", hx("80 04") + getattr_ref + hx("94 5d 68 00 61 2e")},
        {"getattr's arguments in a list", hx("80 04 5d") + rotation_ref + clock_wise + hx("86 61 2e")},
        {"getattr's arguments in a tuple", hx("80 04") + rotation_ref + clock_wise + hx("86 85 2e")},
        {"getattr's arguments as the result", hx("80 04") + rotation_ref + clock_wise + hx("86 2e")},
        {"REDUCE without an argument tuple", hx("80 04") + rotation_ref + hx("4b 01 52 2e")},
        {"deque with an argument", hx("80 04") + deque_ref + hx("5d 85 52 2e")},
        {"NEWOBJ with arguments", hx("80 04 8c 01 'm' 8c 01 'C' 93 4b 01 85 81 2e")},
        {"NEWOBJ of deque", hx("80 04") + deque_ref + hx("29 81 2e")},
        {"NEWOBJ of RotationDirection", hx("80 04") + rotation_ref + hx("29 81 2e")},
        {"a list as map key", hx("80 02 7d 5d 4b 01 73 2e")},
        {"a map as map key", hx("80 02 7d 7d 4b 01 73 2e")},
        {"a tuple holding a list as map key", hx("80 02 7d 5d 85 4b 01 73 2e")},
        {"a rotation member as map key", hx("80 04 7d") + rotation_ref + hx("4b 01 85 52 4b 01 73 2e")},
        {"a class reference as map key", hx("80 04 7d") + rotation_ref + hx("4b 01 73 2e")},
        {"a class reference in a tuple", hx("80 04") + rotation_ref + hx("85 2e")},
        {"a class reference in a list", hx("80 04 5d") + rotation_ref + hx("61 2e")},
        {"a class reference as the result", hx("80 04") + rotation_ref + hx("2e")},
        {"STACK_GLOBAL of a non-string", hx("80 04 8c 01 'm' 4b 01 93 29 81 2e")},
        {"APPEND onto a tuple", hx("80 02 29 4b 01 61 2e")},
        {"APPEND onto a map", hx("80 02 7d 4b 01 61 2e")},
        {"SETITEM onto a list", hx("80 02 5d 4b 01 4b 02 73 2e")},
        {"SETITEMS with an odd count", hx("80 02 7d 28 4b 01 75 2e")},
        {"BUILD onto a list", hx("80 02 5d 7d 62 2e")},
        {"BUILD with a list state", hx("80 04") + object_ref + hx("5d 62 2e")},
        {"BUILD with an integer key", hx("80 04") + object_ref + hx("7d 4b 01 4b 02 73 62 2e")},
        {"STOP on an empty stack", hx("80 02 2e")},
        {"STOP on a mark", hx("80 02 28 2e")},
        {"APPENDS without a mark", hx("80 02 5d 4b 01 65 2e")},
        {"a mark where a value is needed", hx("80 02 5d 28 61 2e")},
        {"popping an empty stack", hx("80 02 61 2e")},
        {"BINGET of an empty memo slot", hx("80 02 4b 01 94 68 05 2e")},
        {"LONG_BINGET of an empty memo slot", hx("80 02 4b 01 94 6a ff ff ff ff 2e")},
        {"memoizing a mark", hx("80 02 28 94 2e")},
        {"memoizing an empty stack", hx("80 02 94 4b 01 2e")},
        {"invalid UTF-8", hx("80 02 8c 01 ff 2e")},
        {"overlong UTF-8", hx("80 02 8c 02 c0 80 2e")},
        {"a UTF-8 surrogate", hx("80 02 8c 03 ed a0 80 2e")},
        {"BINUNICODE longer than the data", hx("80 02 58 ff ff ff 7f 'A' 2e")},
        {"FRAME longer than the data", hx("80 04 95 ff 00 00 00 00 00 00 00 7d 94 2e")},
        {"LONG1 2^63", hx("80 02 8a 09 00 00 00 00 00 00 00 80 00 2e")},
        {"LONG1 -2^63-1", hx("80 02 8a 09 ff ff ff ff ff ff ff 7f ff 2e")},
        {"LONG1 count past the end", hx("80 02 8a 05 01 2e")},
        {"POP", hx("80 02 4b 01 30 2e")},
        {"DUP", hx("80 02 4b 01 32 2e")},
        {"SHORT_BINBYTES", hx("80 03 43 01 'x' 2e")},
        {"EMPTY_SET", hx("80 04 8f 2e")},
        {"NEWOBJ_EX", hx("80 04 8c 01 'm' 8c 01 'C' 93 29 7d 92 2e")},
        {"text INT", hx("80 02 'I1\n' 2e")},
        {"a list containing itself", hx("80 02 5d 94 68 00 61 2e")},
        {"a list containing itself through a tuple", hx("80 02 5d 94 68 00 85 61 2e")},
        {"a list containing itself through another list", hx("80 02 5d 94 5d 94 61 68 01 68 00 61 2e")},
        {"an object containing itself", hx("80 04") + object_ref + hx("94 7d 8c 02 'me' 68 00 73 62 2e")},
        {"1001 nested lists", nested_lists(1001)},
        {"shared lists that expand to 2^40 values", doubling_lists(40)},
        {"1001 nested tuples", hx("80 02 29") + repeat(hx("85"), 1000) + hx("2e")},
        {"nesting deepened through a list already inside 999 others",
         hx("80 02 5d 94") + repeat(hx("5d"), 999) + hx("68 00") + repeat(hx("61"), 999) + hx("68 00 5d 61 2e")},
    };
    // Only the exception type is checked here; the message and byte offset are checked in
    // `RefusalsNameTheByteAndWhy`.
    for (const auto& row : table) {
        EXPECT_THROW((void)read_field_map(row.data), ValueError) << row.what;
    }
    // What Python itself writes for values the reader does not take.
    int python_refusals = 0;
    // Any fixture file whose name starts with `refused_` holds a value written by Python that the
    // reader must refuse.
    for (const auto& entry : fs::directory_iterator(fixture_dir)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("refused_", 0) != 0) continue;
        ++python_refusals;
        EXPECT_THROW((void)read_field_map(read_file(entry.path())), ValueError) << name;
    }
    // At least 24 such files must be found, so an empty or missing fixture set fails instead of
    // passing trivially.
    EXPECT_GE(python_refusals, 24);
}

// Every proper prefix of each protocol 5 fixture, from zero bytes up to one short of the full
// file, must be refused. No cut-off stream may decode to a partial value.
TEST(FieldMapReader, RefusesEveryTruncation) {
    for (const Case& c : cases()) {
        const std::string data = read_file(fixture_dir / (std::string(c.name) + ".p5.pkl"));
        for (std::size_t n = 0; n < data.size(); ++n) {
            EXPECT_THROW((void)read_field_map(std::string_view(data).substr(0, n)), ValueError)
                << c.name << " cut at " << n;
        }
    }
}

// One raw byte, used to write a memo index.
std::string byte(int b) { return std::string(1, static_cast<char>(b)); }

// T0 = (1, 2) and T(i+1) = (Ti, Ti), each memoized at index i: T22 weighs 2^24 - 1, so a list
// holds two of them within the expanded-size bound and not three. Then a list of `fetches`
// times T22.
std::string heavy_tuples_then_list(int fetches) {
    // T0 is memoized at index 0, and each step fetches index `i` twice into a pair memoized at
    // `i+1`. The list then fetches index 22 `fetches` times: two are accepted in `HandMadeShapes`,
    // three are refused as too large.
    std::string out = hx("80 02 4b 01 4b 02 86 94");
    for (int i = 0; i < 22; ++i) out += hx("68") + byte(i) + hx("68") + byte(i) + hx("86 94");
    out += hx("5d 28");
    for (int i = 0; i < fetches; ++i) out += hx("68") + byte(22);
    return out + hx("65 2e");
}

// Each fetch of memo index 0 is two bytes, which the offset arithmetic below relies on.
std::string fetches(int n) { return repeat(hx("68 00"), n); }

// 1 MiB of text, memoized.
const std::string text_mib = hx("58 00 00 10 00") + std::string(1 << 20, 'x') + hx("94");

// Each case's decoded repr must match exactly. The record cases check that keys fetched from the
// memo work like fresh keys, and that a repeated key keeps its first position with its last value.
TEST(FieldMapReader, HandMadeShapes) {
    const struct {
        const char* what;
        std::string data;
        const char* repr;
    } cases[] = {
        {"positions memoized in a list and fetched later in it",
         hx("80 02 5d 94 28 4b 01 4b 02 86 94 4b 03 4b 04 86 94 68 01 68 02 65 2e"),
         "[(1, 2), (3, 4), (1, 2), (3, 4)]"},
        {"fetches of a string, a number and a position into a tuple and a list",
         hx("80 02 8c 01 'a' 94 4b 05 94 4b 01 4b 02 86 94 87 5d 28 68 00 68 01 68 02 65 86 2e"),
         "(('a', 5, (1, 2)), ['a', 5, (1, 2)])"},
        {"a list of integers, then a list of a position",
         hx("80 02 5d 28 4b 01 4b 02 65 5d 28 4b 03 4b 04 86 65 86 2e"), "([1, 2], [(3, 4)])"},
        {"a position memoized and fetched in a list, then a string memoized and fetched",
         hx("80 02 5d 94 28 4b 01 4b 02 86 94 68 01 8c 01 'a' 65 8c 01 'b' 94 68 02 87 2e"),
         "([(1, 2), (1, 2), 'a'], 'b', 'b')"},
        {"records with the keys of the one before, a repeated key, keys in another order, and "
         "fresh keys of the same text",
         hx("80 02 5d 28"
            "7d 28 8c 01 'a' 94 4b 01 8c 01 'b' 94 4b 02 75"
            "7d 28 68 00 4b 03 68 01 4b 04 75"
            "7d 28 68 00 4b 05 68 00 4b 06 75"
            "7d 28 68 01 4b 07 68 00 4b 08 75"
            "7d 28 68 00 4b 09 68 01 4b 0a 75"
            "7d 28 8c 01 'a' 4b 0b 8c 01 'a' 4b 0c 75"
            "65 2e"),
         "[{'a': 1, 'b': 2}, {'a': 3, 'b': 4}, {'a': 6}, {'b': 7, 'a': 8}, {'a': 9, 'b': 10}, "
         "{'a': 12}]"},
        {"records with positions memoized and fetched, constants, a new string, fewer keys",
         hx("80 02 5d 28"
            "7d 28 8c 01 'a' 94 4b 01 8c 01 'b' 94 4b 02 75"
            "7d 28 68 00 4b 03 4b 04 86 94 68 01 88 75"
            "7d 28 68 00 68 02 68 01 4e 75"
            "7d 28 68 00 89 68 01 4b 03 4b 04 86 75"
            "7d 28 68 00 8c 01 'x' 68 01 4b 05 75"
            "7d 28 68 00 4b 06 75"
            "65 2e"),
         "[{'a': 1, 'b': 2}, {'a': (3, 4), 'b': True}, {'a': (3, 4), 'b': None}, "
         "{'a': False, 'b': (3, 4)}, {'a': 'x', 'b': 5}, {'a': 6}]"},
        {"a memoized tuple fetched", hx("80 02 4b 01 4b 02 86 94 68 00 86 2e"), "((1, 2), (1, 2))"},
    };
    // Matching on repr rather than on values also checks key order and the tuple-versus-list kind
    // at every level.
    for (const auto& c : cases) EXPECT_EQ(read_field_map(c.data).repr(), c.repr) << c.what;

    // Two copies of T22 in one list stay within the expanded-size bound.
    EXPECT_NO_THROW((void)read_field_map(heavy_tuples_then_list(2)));
    // The text counts once when memoized and once per fetch: 64 MiB in all is within the bound.
    EXPECT_NO_THROW(
        (void)read_field_map(hx("80 02") + text_mib + fetches(40) + hx("5d 28") + fetches(23) + hx("4e 65 2e")));
}

// Every refusal must read "Invalid field data at byte N: reason", where N counts from the first
// byte of the data, including the two protocol bytes. Offsets near the end are computed from
// sizes; for example, `size() - 2` is the byte just before the final STOP.
TEST(FieldMapReader, RefusalsNameTheByteAndWhy) {
    // Three fetches of T22: the error offset is the byte that closes the list, not a fetch.
    const std::string heavy = heavy_tuples_then_list(3);
    // The memoized text fetched 40 times onto the stack, then 30 times into a list (which
    // holds that within the expanded-size bound): the 24th of those is one copy too many.
    const std::string copies = hx("80 02") + text_mib + fetches(40) + hx("5d 28") + fetches(30) + hx("65 2e");
    // `copies` ends with 30 two-byte fetches and two closing bytes, so `list_fetches` is the
    // offset of the first of those 30. Adding 2 * 23 gives the 24th fetch, where the error is
    // expected.
    const std::size_t list_fetches = copies.size() - 2 - 2 * 30;
    // The text as the value of records {"a": text}: the 62nd record after the first fetches
    // one copy too many.
    std::string records = hx("80 02") + text_mib + hx("5d 28 7d 28 8c 01 61 94 68 00 75");
    // Offset where the 70 repeated seven-byte records begin. `7 * 61` reaches the 62nd of them,
    // and `+ 4` is four bytes into that record.
    const std::size_t later_records = records.size();
    for (int i = 0; i < 70; ++i) records += hx("7d 28 68 01 68 00 75");
    records += hx("65 2e");
    // Shared message tail for the cases that change a container after it has been fetched from the
    // memo.
    const std::string final_container = "a container fetched from the memo cannot change";
    // The three getattr byte strings are kept in variables so that their error offsets can be
    // taken from their own sizes.
    const std::string getattr_os = hx("80 04") + getattr_ref + hx("8c 02 'os' 8c 06 'system' 93") + clock_wise + hx("86 52 2e");
    const std::string getattr_dunder = hx("80 04") + getattr_ref + rotation_ref + hx("8c 08 '__dict__' 86 52 2e");
    // Here the error comes one byte earlier than in the other getattr cases, at the three-item
    // tuple, and it is reported as a class reference used as a value.
    const std::string getattr_three = hx("80 04") + getattr_ref + rotation_ref + clock_wise + hx("4e 87 52 2e");
    const struct {
        const char* what;
        std::string data;
        std::string error;
    } cases[] = {
        {"REDUCE of os.system", hx("80 02 63 'os\nsystem\n' 8c 02 'ls' 85 52 2e"),
         "at byte 18: REDUCE of os.system is not allowed"},
        {"getattr of os.system", getattr_os,
         "at byte " + std::to_string(getattr_os.size() - 2) + ": getattr of os.system is not allowed"},
        {"getattr of a dunder name", getattr_dunder,
         "at byte " + std::to_string(getattr_dunder.size() - 2) +
             ": getattr of RotationDirection with '__dict__' is not allowed"},
        {"getattr with a third argument", getattr_three,
         "at byte " + std::to_string(getattr_three.size() - 3) + ": a class reference used as a value"},
        // A long class name from the data is quoted in part, with its length.
        {"REDUCE of a class with a 100,000-character module name",
         hx("80 04 58 a0 86 01 00") + std::string(100000, 'm') + hx("8c 01 'C' 93 8c 01 '1' 85 52 2e"),
         "at byte 100015: REDUCE of " + std::string(200, 'm') + "... (100002 characters) is not allowed"},
        {"a fetch of what is memoized later", hx("80 02 5d 28 68 00 4b 01 4b 02 86 94 65 2e"),
         "at byte 4: memo index 0 holds nothing"},
        {"a list past the expanded-size bound", heavy,
         "at byte " + std::to_string(heavy.size() - 2) + ": data too large once expanded"},
        {"fetches that copy too much text", copies,
         "at byte " + std::to_string(list_fetches + 2 * 23) + ": data too large once expanded"},
        {"records whose fetches copy too much text", records,
         "at byte " + std::to_string(later_records + 7 * 61 + 4) + ": data too large once expanded"},
        {"a mark missing before a memo fetch", hx("80 02 5d 94 4b 01 75 68 00 2e"), "at byte 6: no mark"},
        {"an empty memo slot after a fetch", hx("80 02 5d 94 68 00 68 07 2e"),
         "at byte 6: memo index 7 holds nothing"},
        // A fetched container is final.
        {"{'a': L, 'b': L}, L fetched and grown by APPEND",
         hx("80 02 7d 94 8c 01 'a' 94 5d 94 4b 01 61 73 8c 01 'b' 94 68 02 4b 02 61 73 2e"),
         "at byte 22: " + final_container},
        {"L inside M, then L fetched and grown by APPENDS",
         hx("80 02 5d 94 5d 68 00 61 68 00 28 4b 01 4b 02 86 65 86 2e"), "at byte 16: " + final_container},
        {"L fetched into M, then L fetched again and grown by APPEND",
         hx("80 02 5d 94 5d 94 68 00 61 68 00 4b 05 61 68 01 2e"), "at byte 13: " + final_container},
        {"a cycle: L fetched into M, M appended to L", hx("80 02 5d 94 7d 94 8c 01 'k' 68 00 73 61 2e"),
         "at byte 12: " + final_container},
        {"a map fetched and grown by SETITEM", hx("80 02 7d 94 68 00 4b 01 4b 02 73 2e"),
         "at byte 10: " + final_container},
        {"an object fetched and grown by BUILD",
         hx("80 04") + object_ref + hx("94 68 00 7d 8c 01 'x' 4b 01 73 62 2e"),
         "at byte " + std::to_string(2 + object_ref.size() + 10) + ": " + final_container},
    };
    // A case that decodes without throwing is recorded as a failure. Otherwise the whole message,
    // prefix included, must match.
    for (const auto& c : cases) {
        try {
            (void)read_field_map(c.data);
            ADD_FAILURE() << c.what << " was accepted";
        } catch (const ValueError& e) {
            EXPECT_EQ(std::string(e.what()), "Invalid field data " + c.error) << c.what;
        }
    }
}

// The writer always emits protocol 5, so each row lists only the bytes between the header and
// STOP. The integer rows show the form growing with magnitude: one byte up to 255, two bytes up to
// 65535, four signed bytes within the 32-bit range, then a counted form with as few bytes as the
// value needs.
TEST(FieldMapWriter, ExactOpcodes) {
    const struct {
        FieldValue value;
        const char* bytes;  // between PROTO 5 and STOP
    } table[] = {
        {nullptr, "4e"},
        {true, "88"},
        {false, "89"},
        {0, "4b 00"},
        {255, "4b ff"},
        {256, "4d 00 01"},
        {65535, "4d ff ff"},
        {65536, "4a 00 00 01 00"},
        {-1, "4a ff ff ff ff"},
        {std::numeric_limits<std::int32_t>::max(), "4a ff ff ff 7f"},
        {std::numeric_limits<std::int32_t>::min(), "4a 00 00 00 80"},
        {std::int64_t{1} << 31, "8a 05 00 00 00 80 00"},
        {-(std::int64_t{1} << 31) - 1, "8a 05 ff ff ff 7f ff"},
        {std::int64_t{1} << 32, "8a 05 00 00 00 00 01"},
        {std::numeric_limits<std::int64_t>::max(), "8a 08 ff ff ff ff ff ff ff 7f"},
        {std::numeric_limits<std::int64_t>::min(), "8a 08 00 00 00 00 00 00 00 80"},
        {1.5, "47 3f f8 00 00 00 00 00 00"},
        {"\xc3\xa9", "8c 02 c3 a9"},
        {lst({}), "5d"},
        {lst({1}), "5d 4b 01 61"},
        {lst({1, 2}), "5d 28 4b 01 4b 02 65"},
        {tup({}), "29"},
        {tup({1}), "4b 01 85"},
        {tup({1, 2, 3}), "4b 01 4b 02 4b 03 87"},
        {tup({1, 2, 3, 4}), "28 4b 01 4b 02 4b 03 4b 04 74"},
        {FieldValue::map(), "7d"},
        {dict({{"a", 1}}), "7d 8c 01 'a' 4b 01 73"},
        {dict({{"a", 1}, {"b", 2}}), "7d 28 8c 01 'a' 4b 01 8c 01 'b' 4b 02 75"},
        {dq({1}), "8c 0b 'collections' 8c 05 'deque' 93 29 52 4b 01 61"},
        {cw, "8c 0e 'pyxel_ui.enums' 8c 11 'RotationDirection' 93 4a ff ff ff ff 85 52"},
        {object("m", "C", {}), "8c 01 'm' 8c 01 'C' 93 29 81"},
        {object("m", "C", {{"x", 1}}), "8c 01 'm' 8c 01 'C' 93 29 81 7d 8c 01 'x' 4b 01 73 62"},
    };
    // `repr` in the failure message names the value whose bytes differ.
    for (const auto& row : table) {
        EXPECT_EQ(write_field_map(row.value), hx("80 05") + hx(row.bytes) + hx("2e")) << row.value.repr();
    }
    const std::string long_text(256, 'y');
    // At 256 bytes the text no longer fits the one-byte length form of the "\xc3\xa9" row, so it
    // uses the form with a four-byte length.
    EXPECT_EQ(write_field_map(long_text), hx("80 05 58 00 01 00 00") + long_text + hx("2e"));

    // at most 1000 items per group; a last group of one uses APPEND
    FieldList items(1001, FieldValue{7});
    // 1001 items give one marked group of 1000 followed by a single append, as the comment says.
    EXPECT_EQ(write_field_map(FieldValue::list(items)),
              hx("80 05 5d 28") + repeat(hx("4b 07"), 1000) + hx("65 4b 07 61 2e"));
}

TEST(FieldMapWriter, RefusesWhatHasNoFieldMapForm) {
    // 2^63 is one past the 64-bit maximum, so it has no integer form the writer can emit.
    EXPECT_THROW((void)write_field_map(FieldValue{BigInteger{"9223372036854775808"}}), ValueError);
    FieldValue deep = lst({});
    // Wrapping the empty list 1000 times gives 1001 levels, one past the 1000 the reader accepts,
    // and the writer refuses it too.
    for (int i = 0; i < 1000; ++i) deep = lst({deep});
    EXPECT_THROW((void)write_field_map(deep), ValueError);
}

// Each case is written, read back by this reader, and saved to a temporary directory named after
// the process id so that concurrent runs do not collide. The Python fixture script then checks
// that directory in its check mode and must exit with status 0.
TEST(FieldMapWriter, PythonAndOurReaderReadBackWhatWeWrite) {
    const fs::path dir = fs::temp_directory_path() / ("field_map_written_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    for (const Case& c : cases()) {
        const FieldValue value = c.value();
        const std::string bytes = write_field_map(value);
        expect_same(read_field_map(bytes), value, c.name);
        std::ofstream(dir / (std::string(c.name) + ".pkl"), std::ios::binary) << bytes;
    }
    const std::string command = "python3 '" + (fixture_dir / "make_pickle_fixtures.py").string() + "' --check '" +
                                dir.string() + "'";
    EXPECT_EQ(std::system(command.c_str()), 0);
    // Removed only after the Python check has run.
    fs::remove_all(dir);
}

}  // namespace
}  // namespace quenmoor
