// Tuples of integers as keys of large maps (board positions) take a path of their own when
// they go in; a key they meet there may hold equal values of other kinds.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/values/field_value.hpp"

namespace quenmoor {
namespace {

using FV = FieldValue;

FV tup(FieldList items) { return FV::tuple(std::move(items)); }

struct KeyCase {
    FV present;
    FV added;  // a tuple of integers
    bool same;
};

std::vector<KeyCase> key_cases() {
    return {
        {tup({1, 2}), tup({1, 2}), true},
        {tup({-1, -2}), tup({-1, -2}), true},
        {tup({1, 2.0}), tup({1, 2}), true},
        {tup({FV(BigInteger{"2"}), 5}), tup({2, 5}), true},
        {tup({1, 2}), tup({2, 1}), false},
        {tup({true, 1}), tup({1, 1}), false},  // a boolean is not the integer 1
        {tup({1}), tup({1, 0}), false},
        {tup({1, 2.5}), tup({1, 2}), false},
        {tup({1, tup({2})}), tup({1, 2}), false},
        {FV(1), tup({1}), false},
        // beyond 32 bits a pair is held in a block, not in the value itself
        {tup({std::int64_t{1} << 40, 2}), tup({std::int64_t{1} << 40, 2}), true},
        {tup({std::int64_t{1} << 40, 2}), tup({0, 2}), false},
    };
}

// Set one by one, or in one batch as a SETITEMS of the data does: a repeated key keeps its
// first place and takes the later value, and a batch tells that not every key was new.
TEST(FieldMapTupleKeys, AnIntegerTupleMeetsEqualKeysOfEveryKind) {
    // Below the size of the hash index, past it, and with the index made up front.
    for (const auto& [filler, reserved] : {std::pair{2, false}, {30, false}, {30, true}}) {
        for (const bool batched : {false, true}) {
            for (const KeyCase& c : key_cases()) {
                FieldMap m;
                if (reserved) m.reserve(static_cast<std::size_t>(filler) + 2);
                FieldList entries;
                for (int i = 0; i < filler; ++i) {
                    entries.push_back(tup({100 + i, i}));
                    entries.push_back(FV(i));
                }
                entries.insert(entries.end(), {c.present, FV("present"), c.added, FV("added")});
                const std::string what = c.present.repr() + " then " + c.added.repr() + " among " +
                                         std::to_string(filler) + (batched ? " in a batch" : "");
                if (batched) {
                    EXPECT_EQ(m.set_each(entries), !c.same) << what;
                } else {
                    for (std::size_t i = 0; i < entries.size(); i += 2)
                        m.set(entries[i], entries[i + 1]);
                }
                ASSERT_EQ(m.size(), static_cast<std::size_t>(filler) + (c.same ? 1 : 2)) << what;
                // A replaced value keeps the key it first went in with.
                EXPECT_EQ(m.entries()[static_cast<std::size_t>(filler)].first.repr(),
                          c.present.repr())
                    << what;
                EXPECT_EQ(m.at(c.added), FV("added")) << what;
                EXPECT_EQ(m.at(c.present), FV(c.same ? "added" : "present")) << what;
                EXPECT_EQ(m.at(tup({100 + filler - 1, filler - 1})), FV(filler - 1)) << what;
            }
        }
    }
}

}  // namespace
}  // namespace quenmoor
