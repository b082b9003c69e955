/*
 * Checks FieldValue against the server language's rules. Numbers of different kinds compare
 * exactly, while booleans stay a kind of their own, and equal hashable values must hash alike.
 * Copying a list value shares the list object, and typed access and truthiness follow the server
 * language. repr mimics that language's text, and FieldMap keeps insertion order, replaces values
 * in place and reports missing keys with KeyError.
 */
#include "platform/values/field_value.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "platform/values/errors.hpp"

namespace quenmoor {
namespace {

using FV = FieldValue;

FV tup(FieldList items) { return FV::tuple(std::move(items)); }
FV lst(FieldList items) { return FV::list(std::move(items)); }

TEST(FieldValueEquality, FollowsTheServerLanguage) {
    const double nan = std::nan("");
    // 9223372036854775808.0 is 2^63, one above the int64 maximum. An exact comparison keeps them
    // unequal even though the maximum rounds to that double.
    const struct {
        FV a, b;
        bool equal;
    } cases[] = {
        {FV(3), FV(3.0), true},
        {FV(-0.0), FV(0), true},
        {FV(3), FV(3.5), false},
        {FV(true), FV(1), false},  // a boolean is a kind of its own here
        {FV(false), FV(0.0), false},
        {FV(true), FV(true), true},
        {FV(RotationMember{-1}), FV(-1), true},
        {FV(RotationMember{1}), FV(1.0), true},
        {FV(RotationMember{1}), FV(RotationMember{-1}), false},
        {FV(RotationMember{1}), FV(true), false},
        {tup({1, 2}), lst({1, 2}), false},
        {tup({1, 2}), tup({1.0, 2.0}), true},
        {FV::deque({1}), lst({1}), false},
        {lst({tup({3, 2})}), lst({tup({3.0, 2.0})}), true},
        {FV(), FV(nullptr), true},
        {FV(), FV(0), false},
        {FV("a"), FV(std::string("a")), true},
        {FV(nan), FV(nan), false},
        // 2^53 + 1 is not the double 2^53; integers compare exactly with floats.
        {FV(std::int64_t{9007199254740993}), FV(9007199254740992.0), false},
        {FV(std::int64_t{9007199254740992}), FV(9007199254740992.0), true},
        {FV(BigInteger{"18446744073709551616"}), FV(18446744073709551616.0), true},
        {FV(BigInteger{"18446744073709551617"}), FV(18446744073709551616.0), false},
        {FV(BigInteger{"18446744073709551616"}), FV(BigInteger{"18446744073709551616"}), true},
        {FV(9223372036854775808.0), FV(std::numeric_limits<std::int64_t>::max()), false},
        {FV::map(FieldMap{{"a", 1}, {"b", 2}}), FV::map(FieldMap{{"b", 2.0}, {"a", 1}}), true},
        {FV::map(FieldMap{{"a", 1}}), FV::map(FieldMap{{"a", 1}, {"b", 2}}), false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.a == c.b, c.equal) << c.a.repr() << " vs " << c.b.repr();
        // Both orders are checked because equality across kinds must be symmetric.
        EXPECT_EQ(c.b == c.a, c.equal) << c.b.repr() << " vs " << c.a.repr();
        // Equal values must hash alike only where both can be keys. Lists and maps are skipped.
        if (c.equal && c.a.is_hashable() && c.b.is_hashable()) {
            EXPECT_EQ(c.a.hash(), c.b.hash()) << c.a.repr();
        }
    }
}

TEST(FieldValueHash, OnlyImmutableKindsAreKeys) {
    // A tuple is hashable only if every item is, so a nested list makes it unhashable.
    EXPECT_TRUE(tup({1, "a", FV(), tup({2.5})}).is_hashable());
    EXPECT_FALSE(tup({1, lst({})}).is_hashable());
    EXPECT_FALSE(lst({}).is_hashable());
    EXPECT_FALSE(FV::map().is_hashable());
    EXPECT_THROW((void)lst({}).hash(), TypeError);
    FieldMap m;
    EXPECT_THROW(m.set(lst({1}), 1), TypeError);
}

TEST(FieldValue, ContainersAreSharedTuplesAreValues) {
    FV a = FV::list();
    // Copying a list value shares the one list object, so the push through b shows in a.
    // same_object tests identity, while == compares contents.
    FV b = a;
    b.as_list().push_back(1);
    EXPECT_EQ(a.items().size(), 1U);
    EXPECT_TRUE(a.same_object(b));
    EXPECT_FALSE(a.same_object(FV::list({1})));
    EXPECT_TRUE(a == FV::list({1}));
}

TEST(FieldValue, TypedAccessNamesBothKinds) {
    try {
        (void)FV("x").as_int();
        FAIL();
    } catch (const TypeError& e) {
        // The error names the expected kind and the kind found.
        EXPECT_STREQ(e.what(), "expected int, got str");
    }
    EXPECT_EQ(FV(RotationMember{-1}).as_int(), -1);
    EXPECT_EQ(FV(2).as_double(), 2.0);
    // A boolean is not an int for as_int, while a RotationMember reads as its number.
    EXPECT_THROW((void)FV(true).as_int(), TypeError);
    EXPECT_THROW((void)lst({}).as_tuple(), TypeError);
    EXPECT_EQ(tup({1}).items().size(), 1U);
}

// Tuples of integers (board positions) at the edges of 32 bits against equal and unequal values.
TEST(FieldValue, IntegerTuplesCompareAndHashAsTuples) {
    // Held in int64 so that high + 1 and low - 1 reach past 32 bits without overflow.
    constexpr std::int64_t low = std::numeric_limits<std::int32_t>::min();
    constexpr std::int64_t high = std::numeric_limits<std::int32_t>::max();
    const struct {
        FV pair;
        FV other;
        bool equal;
    } cases[] = {
        {tup({3, -4}), tup({3, -4}), true},
        {tup({3, 4}), tup({3.0, 4}), true},
        {tup({low, high}), tup({low, high}), true},
        {tup({high + 1, 0}), tup({high + 1, 0}), true},
        {tup({low - 1, -1}), tup({FV(low - 1), -1.0}), true},
        {tup({-1, 0}), tup({0, -1}), false},
        {tup({3, 4}), lst({3, 4}), false},
        {tup({3, 4}), tup({3, 4, 5}), false},
    };
    for (const auto& c : cases) {
        const std::string what = c.pair.repr() + " vs " + c.other.repr();
        EXPECT_EQ(c.pair == c.other, c.equal) << what;
        EXPECT_EQ(c.other == c.pair, c.equal) << what;
        if (c.equal) {
            EXPECT_EQ(c.pair.hash(), c.other.hash()) << what;
        }
    }
    EXPECT_EQ(tup({-7, 8}).repr(), "(-7, 8)");
    EXPECT_THROW((void)tup({1, 2}).as_list(), TypeError);
    const FV pair = tup({7, -8});
    // as_tuple returns FieldItems, which can be sized, indexed and asked for back().
    const FieldItems items = pair.as_tuple();
    ASSERT_EQ(items.size(), 2U);
    EXPECT_EQ(items[0].as_int(), 7);
    EXPECT_EQ(items.back().as_int(), -8);
}

TEST(FieldValue, TruthFollowsTheServerLanguage) {
    // NaN and " " count as true: only None, false, the zeros and empty containers are false.
    const FV falsy[] = {FV(), FV(false), FV(0), FV(0.0), FV(""), lst({}), tup({}), FV::map(),
                        FV::deque()};
    for (const FV& v : falsy) EXPECT_FALSE(v.truthy()) << v.repr();
    const FV truthy[] = {FV(true), FV(-1), FV(std::nan("")), FV(" "), lst({FV()}),
                         FV(RotationMember{-1}), FV::object("m", "C")};
    for (const FV& v : truthy) EXPECT_TRUE(v.truthy()) << v.repr();
}

TEST(FieldValue, ReprLooksLikeTheServerLanguage) {
    FieldMap m{{"a", 1}, {tup({1, 2}), lst({FV(), true, 1.5})}};
    const struct {
        FV v;
        const char* text;
    } cases[] = {
        {tup({}), "()"},
        {tup({1}), "(1,)"},
        {tup({1, 2}), "(1, 2)"},
        {FV::map(m), "{'a': 1, (1, 2): [None, True, 1.5]}"},
        {FV("it's"), "\"it's\""},
        {FV("a'\"\n\x01"), "'a\\'\"\\n\\x01'"},
        {FV("\xc3\xa9"), "'\xc3\xa9'"},
        {FV(1e16), "1e+16"},
        {FV::deque({1}), "deque([1])"},
        {FV(RotationMember{-1}), "<RotationDirection.CLOCK_WISE: -1>"},
    };
    // Strings take double quotes when they hold a single quote and no double quote. Otherwise they
    // take single quotes with escapes, and bytes outside ASCII stay as they are.
    for (const auto& c : cases) EXPECT_EQ(c.v.repr(), c.text);
}

TEST(FieldMap, KeepsInsertionOrderAndReplacesInPlace) {
    // Small and larger maps, with room made up front by reserve() as well.
    for (const auto& [n, reserved] : {std::pair{3, false}, {40, false}, {40, true}}) {
        FieldMap m;
        if (reserved) m.reserve(static_cast<std::size_t>(n));
        for (int i = 0; i < n; ++i) m.set(FV(std::to_string(i)), i);
        // Replacing the value under "1" keeps it at index 1.
        m.set(FV("1"), "again");
        m.set(tup({1, 2}), "pair");
        ASSERT_EQ(m.size(), static_cast<std::size_t>(n + 1));
        EXPECT_EQ(m.entries()[1].second, FV("again"));
        // The float tuple finds the entry made with the integer tuple.
        EXPECT_EQ(m.at(tup({1.0, 2.0})), FV("pair"));
        EXPECT_FALSE(m.contains(lst({1, 2})));
        // erase reports whether a key was removed.
        EXPECT_TRUE(m.erase(FV("0")));
        EXPECT_FALSE(m.erase(FV("0")));
        EXPECT_EQ(m.entries().front().first, FV("1"));
        for (int i = 2; i < n; ++i) EXPECT_EQ(m.at(FV(std::to_string(i))), FV(i)) << i;
        // The float 3.0 matches no existing key (they are strings and one tuple), so it adds a new
        // entry that the integer 3 then finds.
        m.set(3.0, "float key");  // equal to the integer 3, which no key is
        EXPECT_EQ(m.at(FV(3)), FV("float key"));
    }
}

TEST(FieldMap, AtThrowsKeyErrorWithTheKeysRepr) {
    const FieldMap m{{"a", 1}};
    try {
        (void)m.at(FV("missing"));
        FAIL();
    } catch (const KeyError& e) {
        // The message is the key's repr.
        EXPECT_STREQ(e.what(), "'missing'");
    }
    EXPECT_THROW((void)m.at(tup({1})), KeyError);
    // An unhashable key makes at throw KeyError, where set throws TypeError.
    EXPECT_THROW((void)m.at(lst({1})), KeyError);
}

}  // namespace
}  // namespace quenmoor
