// Floor cells as hash keys: equal as the server's language compares numbers, and hashed alike
// whenever equal, for the values that a plain grid or a hash of raw bits gets wrong.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include "pyxel_ui/models/floor_cell.hpp"

namespace quenmoor::testing {
namespace {

CellCoordinate coordinate(const FieldValue& v) {
    CellCoordinate c;
    EXPECT_TRUE(to_cell_coordinate(v, c)) << v.repr();
    return c;
}

constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
constexpr double kTwo53 = 9007199254740992.0;
constexpr double kTwo63 = 9223372036854775808.0;
const double kInf = std::numeric_limits<double>::infinity();

TEST(FloorCell, EqualAsThePythonNumbersAreAndHashedAlike) {
    struct Case {
        FieldValue a;
        FieldValue b;
        bool equal;  // a == b in the server's language
    };
    const Case cases[] = {
        {3, 3.0, true},
        {-0.0, 0.0, true},
        {0, -0.0, true},
        {-7, -7.0, true},
        {std::int64_t{9007199254740992}, kTwo53, true},
        {std::int64_t{9007199254740993}, kTwo53, false},  // exact, not rounded to the double
        {kMin, -kTwo63, true},
        {kMax, kTwo63, false},  // 2^63 - 1 is not the double 2^63
        {kTwo63, kTwo63, true},
        {1e300, 1e300, true},
        {1e300, -1e300, false},
        {kInf, kInf, true},
        {0.5, 0.5, true},
        {0.5, 0.25, false},
        {-2.5, -2.5, true},
        {3, 3.5, false},
        {1, 2, false},
    };
    const FloorCellHash hash;
    for (const Case& c : cases) {
        const std::string what = c.a.repr() + " and " + c.b.repr();
        const CellCoordinate a = coordinate(c.a);
        const CellCoordinate b = coordinate(c.b);
        EXPECT_EQ(a == b, c.equal) << what;
        // In either place of the pair, beside a coordinate of either kind.
        for (const CellCoordinate& other : {coordinate(0.5), coordinate(4)}) {
            const FloorCell as_x_a{a, other}, as_x_b{b, other}, as_y_a{other, a}, as_y_b{other, b};
            EXPECT_EQ(as_x_a == as_x_b, c.equal) << what;
            if (c.equal) {
                EXPECT_EQ(hash(as_x_a), hash(as_x_b)) << what;
                EXPECT_EQ(hash(as_y_a), hash(as_y_b)) << what;
            }
            FloorCellSet set{as_x_a, as_y_a};
            EXPECT_EQ(set.contains(as_x_b), c.equal) << what;
            EXPECT_EQ(set.contains(as_y_b), c.equal) << what;
        }
    }
}

TEST(FloorCell, NaNAndNonNumbersAreNoCoordinate) {
    CellCoordinate c;
    EXPECT_FALSE(to_cell_coordinate(FieldValue(std::nan("")), c));
    EXPECT_FALSE(to_cell_coordinate(FieldValue("3"), c));
    EXPECT_FALSE(to_cell_coordinate(FieldValue(), c));
}

TEST(FloorCell, NeighboursAreTheCellsOfTheSum) {
    // The neighbour of a far or fractional cell is found by value, as the language's sum would be.
    EXPECT_EQ(offset(coordinate(kMax), 1), coordinate(kTwo63));  // 2**63 == 2.0**63
    EXPECT_EQ(offset(coordinate(2.5), 1), coordinate(3.5));
    EXPECT_EQ(offset(coordinate(0.5), -1), coordinate(-0.5));
    EXPECT_EQ(offset(coordinate(-1), 1), coordinate(-0.0));
    EXPECT_NE(offset(coordinate(kMin), -1), coordinate(-kTwo63));
}

}  // namespace
}  // namespace quenmoor::testing
