// The shapes the server's pickler writes most go in by runs: positions and memo fetches
// between MARK and APPENDS straight into their list, and records whose keys are the strings of
// the record before straight into their map. A run must come out exactly as the opcodes one by
// one: the values, the memo, the sharing, and every refusal with its byte.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "platform/values/errors.hpp"
#include "server/field_map.hpp"
#include "tests/support/hex_bytes.hpp"

namespace quenmoor {
namespace {

using testing::hx;

std::string byte(int b) { return std::string(1, static_cast<char>(b)); }

std::string refusal(const std::string& data) {
    try {
        (void)read_field_map(data);
    } catch (const ValueError& e) {
        return e.what();
    }
    return "accepted";
}

// T0 = (1, 2) and T(i+1) = (Ti, Ti), each memoized at index i: T22 weighs 2^24 * 4 - 1, so a
// list holds two of them within the expanded-size bound and not three. Then a list of
// `fetches` times T22 in one run.
std::string heavy_tuples_then_list(int fetches) {
    std::string out = hx("80 02 4b 01 4b 02 86 94");
    for (int i = 0; i < 22; ++i) out += hx("68") + byte(i) + hx("68") + byte(i) + hx("86 94");
    out += hx("5d 28");
    for (int i = 0; i < fetches; ++i) out += hx("68") + byte(22);
    return out + hx("65 2e");
}

TEST(FieldMapRuns, ComeOutAsTheOpcodesOneByOne) {
    const struct {
        const char* what;
        std::string data;
        const char* repr;
    } cases[] = {
        {"positions memoized in a run and fetched later in it",
         hx("80 02 5d 94 28 4b 01 4b 02 86 94 4b 03 4b 04 86 94 68 01 68 02 65 2e"),
         "[(1, 2), (3, 4), (1, 2), (3, 4)]"},
        {"fetches of a string, a number and a position stored before the run",
         hx("80 02 8c 01 'a' 94 4b 05 94 4b 01 4b 02 86 94 87 5d 28 68 00 68 01 68 02 65 86 2e"),
         "(('a', 5, (1, 2)), ['a', 5, (1, 2)])"},
        {"a run after one that is not of that form",
         hx("80 02 5d 28 4b 01 4b 02 65 5d 28 4b 03 4b 04 86 65 86 2e"), "([1, 2], [(3, 4)])"},
        // The run takes back its position and memo slot at the string; the opcodes then give the
        // position slot 1 again, and 'b' slot 2.
        {"a run that memoizes and fetches a position before an item not of its form",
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
    };
    // Twice: the first read of a thread may find the memo too small to take a run in one go.
    for (int round = 0; round < 2; ++round) {
        for (const auto& c : cases) EXPECT_EQ(read_field_map(c.data).repr(), c.repr) << c.what;
    }

    EXPECT_NO_THROW((void)read_field_map(heavy_tuples_then_list(2)));
}

TEST(FieldMapRuns, AListFetchedAgainIsGrownWhereverItIs) {
    // L = [] memoized, M = [L], then L fetched and given a position by a run.
    const FieldValue v = read_field_map(hx("80 02 5d 94 5d 68 00 61 68 00 28 4b 01 4b 02 86 65 86 2e"));
    EXPECT_EQ(v.repr(), "([[(1, 2)]], [(1, 2)])");
    EXPECT_TRUE(v.items()[0].as_list()[0].same_object(v.items()[1]));
}

TEST(FieldMapRuns, RefusalsNameTheOpcodeInTheRun) {
    const std::string heavy = heavy_tuples_then_list(3);
    // 1 MiB of text memoized, fetched 40 times onto the stack and then in a run of 30 (which
    // a list holds within the expanded-size bound) until the copies pass 64 MiB.
    const auto fetches = [](int n) {
        std::string out;
        for (int i = 0; i < n; ++i) out += hx("68 00");
        return out;
    };
    const std::string text(1 << 20, 'x');
    const std::string copies =
        hx("80 02 58 00 00 10 00") + text + hx("94") + fetches(40) + hx("5d 28") + fetches(30) + hx("65 2e");
    const std::size_t first_fetch = copies.size() - 2 - 2 * 30;
    // The same text as the value of records {"a": text}: the 62nd record after the first
    // fetches one copy too many.
    std::string records = hx("80 02 58 00 00 10 00") + text + hx("94 5d 28 7d 28 8c 01 61 94 68 00 75");
    const std::size_t later_records = records.size();
    for (int i = 0; i < 70; ++i) records += hx("7d 28 68 01 68 00 75");
    records += hx("65 2e");
    const struct {
        const char* what;
        std::string data;
        std::string error;
    } cases[] = {
        {"a fetch of what the run memoizes later", hx("80 02 5d 28 68 00 4b 01 4b 02 86 94 65 2e"),
         "at byte 4: memo index 0 holds nothing"},
        {"a run that would pass the expanded-size bound", heavy,
         "at byte " + std::to_string(heavy.size() - 2) + ": data too large once expanded"},
        // The text counts once when memoized: the run's 24th fetch is one copy too many.
        {"fetches that copy too much text", copies,
         "at byte " + std::to_string(first_fetch + 2 * 23) + ": data too large once expanded"},
        {"records whose fetches copy too much text", records,
         "at byte " + std::to_string(later_records + 7 * 61 + 4) + ": data too large once expanded"},
    };
    // The same fetches one short of the bound, in a run taken back at its last item: the
    // opcodes count the run's copies again, not on top of the first count.
    const std::string undone =
        hx("80 02 58 00 00 10 00") + text + hx("94") + fetches(40) + hx("5d 28") + fetches(23) + hx("4e 65 2e");
    for (int round = 0; round < 2; ++round) {
        for (const auto& c : cases) {
            EXPECT_EQ(refusal(c.data), "Invalid field data " + c.error) << c.what;
        }
        EXPECT_EQ(refusal(undone), "accepted");
    }
}

}  // namespace
}  // namespace quenmoor
