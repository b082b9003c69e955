// Tuples of integers as map keys (board positions) meet keys that hold equal values of other
// kinds.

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
        {tup({std::int64_t{1} << 40, 2}), tup({std::int64_t{1} << 40, 2}), true},
        {tup({std::int64_t{1} << 40, 2}), tup({0, 2}), false},
    };
}

// A repeated key keeps its first place and takes the later value.
TEST(FieldMapTupleKeys, AnIntegerTupleMeetsEqualKeysOfEveryKind) {
    // In a small map and a larger one, with room made up front as well.
    for (const auto& [filler, reserved] : {std::pair{2, false}, {30, false}, {30, true}}) {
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
                                     std::to_string(filler);
            for (std::size_t i = 0; i < entries.size(); i += 2) m.set(entries[i], entries[i + 1]);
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

}  // namespace
}  // namespace quenmoor
