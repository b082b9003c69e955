// A failing comparison of positions and text points shows them as points, also inside the
// containers the tests compare.

#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "tests/support/layout_printers.hpp"

namespace quenmoor {
namespace {

TEST(Printers, PositionsAndTextPointsReadAsPoints) {
    using ::testing::PrintToString;
    EXPECT_EQ(PrintToString(PixelPos{114, -6}), "(114, -6)");
    EXPECT_EQ(PrintToString(std::vector<PixelPos>{{18, 82}, {50, 114}}), "{ (18, 82), (50, 114) }");
    EXPECT_EQ(PrintToString(std::optional<PixelPos>(PixelPos{1, 2})), "((1, 2))");
    EXPECT_EQ(PrintToString(TextPixel{352, 10, 7}), "(352, 10) colour 7");
    EXPECT_EQ(PrintToString(TextPixels{{352.5, 0.1, 2}}), "{ (352.5, 0.1) colour 2 }");
}

}  // namespace
}  // namespace quenmoor
