#pragma once
// A map cell as a hash key. The server's language compares cell coordinates by value: 3 equals
// 3.0 and -0.0 equals 0.0, and a coordinate may be fractional or far beyond the map (it is then
// drawn off screen). So a cell is not a grid index, and its hash is one of the reduced value,
// never of the raw bits of what was sent.

#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "platform/values/field_value.hpp"

namespace quenmoor {

// A coordinate reduced for exact comparison: integral values as integers, others as doubles, so
// that 3 and 3.0 compare equal and nothing is rounded.
struct CellCoordinate {
    bool integral = true;
    std::int64_t i = 0;
    double d = 0;
    friend bool operator==(const CellCoordinate&, const CellCoordinate&) = default;
};

// The coordinate of an integer or float value; false for a NaN (equal to nothing) and for a
// value that is not a number.
bool to_cell_coordinate(const FieldValue& value, CellCoordinate& out);
// The coordinate delta cells away, exact while the sum stays in the integer range.
[[nodiscard]] CellCoordinate offset(const CellCoordinate& c, int delta);

using FloorCell = std::pair<CellCoordinate, CellCoordinate>;  // (column, row)

// Equal cells hash alike: the hash reads the same reduced value that == compares.
struct FloorCellHash {
    std::size_t operator()(const FloorCell& cell) const noexcept;
};

using FloorCellSet = std::unordered_set<FloorCell, FloorCellHash>;
template <class Value>
using FloorCellMap = std::unordered_map<FloorCell, Value, FloorCellHash>;

}  // namespace quenmoor
