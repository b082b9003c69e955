// blt: the pure geometry (what lands where) and the pixel copy built on it.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <utility>

#include "platform/pyxel/blt_geometry.hpp"
#include "platform/pyxel/canvas.hpp"
#include "tests/support/rect_printer.hpp"

namespace pyxel {
namespace {

// A 20 x 10 destination and a 16 x 16 source bank, so each edge case clips against both bounds.
constexpr Rect SCREEN{0, 0, 20, 10};
constexpr Rect BANK{0, 0, 16, 16};

TEST(PlainBltPlan, CutsTheCopyToBothBoundsAndKeepsEachPixelsSource) {
    struct Case {
        const char* name;
        int x, y, u, v, w, h;
        PlainBlt expected;
    };
    // Each expected plan reads as destination x, y, then source u, v, then the step on each axis
    // (1 or -1), then the clipped width and height. For "off the left", x = -2 skips two columns,
    // so the copy starts at u = 2 and is 4 wide.
    const Case cases[] = {
        {"inside", 2, 3, 4, 5, 6, 4, {2, 3, 4, 5, 1, 1, 6, 4}},
        {"off the left", -2, 0, 0, 0, 6, 4, {0, 0, 2, 0, 1, 1, 4, 4}},
        {"off the right", 17, 0, 0, 0, 6, 4, {17, 0, 0, 0, 1, 1, 3, 4}},
        {"off the top", 0, -3, 0, 0, 4, 4, {0, 0, 0, 3, 1, 1, 4, 1}},
        {"off the bottom", 0, 8, 0, 0, 4, 4, {0, 8, 0, 0, 1, 1, 4, 2}},
        // A mirrored copy keeps the pixel that each destination offset shows.
        {"mirrored", 0, 0, 0, 0, -6, -4, {0, 0, 5, 3, -1, -1, 6, 4}},
        {"mirrored off the left", -2, 0, 0, 0, -6, 4, {0, 0, 3, 0, -1, 1, 4, 4}},
        {"source off the bank", 0, 0, 14, -2, 4, 4, {0, 2, 14, 0, 1, 1, 2, 2}},
        {"mirrored source off the bank", 0, 0, 14, 0, -4, 4, {2, 0, 15, 0, -1, 1, 2, 4}},
        {"zero width", 0, 0, 0, 0, 0, 4, {}},
        {"all outside", 30, 0, 0, 0, 4, 4, {}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        const PlainBlt plan = plan_plain_blt(SCREEN, BANK, k.x, k.y, k.u, k.v, k.w, k.h);
        // Empty plans are checked with empty() rather than equality, so no fields of an empty plan
        // are compared.
        if (k.expected.empty()) {
            EXPECT_TRUE(plan.empty());
        } else {
            EXPECT_EQ(plan, k.expected);
        }
    }
}

TEST(BltPlan, QuarterTurnsMapTheCorners) {
    // A 4 x 4 block at u = v = 0 drawn at (10, 2): destination corner -> source corner.
    struct Case {
        double rotate;
        std::pair<int, int> top_left, top_right;
    };
    // Positive angles turn counter-clockwise: at 90 the top-left destination pixel shows the
    // source's top-right corner (3, 0). Angles wrap, so 450 acts as 90 and -90 as 270.
    for (const Case& k : {Case{0, {0, 0}, {3, 0}}, Case{90, {3, 0}, {3, 3}},
                         Case{180, {3, 3}, {0, 3}}, Case{-90, {0, 3}, {0, 0}},
                         Case{270, {0, 3}, {0, 0}}, Case{450, {3, 0}, {3, 3}}}) {
        SCOPED_TRACE(k.rotate);
        const BltPlan plan = plan_blt(SCREEN, BANK, 10, 2, 0, 0, 4, 4, k.rotate, 1.0);
        const auto tl = plan.source_of(10, 2);
        const auto tr = plan.source_of(13, 2);
        ASSERT_TRUE(tl && tr);
        EXPECT_EQ(*tl, (BltPlan::Point{k.top_left.first, k.top_left.second}));
        EXPECT_EQ(*tr, (BltPlan::Point{k.top_right.first, k.top_right.second}));
        // Columns 9 and 14 lie just outside the block drawn over 10 to 13, so neither has a source
        // pixel.
        EXPECT_FALSE(plan.source_of(9, 2));
        EXPECT_FALSE(plan.source_of(14, 2));
    }
}

TEST(BltPlan, TinyOrBrokenScalesDrawNothing) {
    // A zero, negative, non-finite or tiny scale gives an empty plan rather than a degenerate one.
    for (const double scale : {0.0, 1e-7, -1.0, std::nan(""), std::numeric_limits<double>::infinity()}) {
        SCOPED_TRACE(scale);
        EXPECT_TRUE(plan_blt(SCREEN, BANK, 0, 0, 0, 0, 8, 8, 0.0, scale).empty());
    }
    EXPECT_TRUE(plan_blt(SCREEN, BANK, 0, 0, 0, 0, 8, 8, std::nan(""), 1.0).empty());
    // u = 20 lies wholly past the 16-wide bank, so a larger scale still draws nothing.
    EXPECT_TRUE(plan_blt(SCREEN, BANK, 0, 0, 20, 0, 8, 8, 0.0, 2.0).empty());
    // 1e-6 still draws, so the cut-off lies between 1e-7 and 1e-6.
    EXPECT_FALSE(plan_blt(SCREEN, BANK, 0, 0, 0, 0, 8, 8, 0.0, 1e-6).empty());
}

// A 32 x 32 source: top half colour 1, bottom half colour 2, one marker pixel of colour 3.
Canvas sprite_bank() {
    // Only the first 32 x 32 of the 256 x 256 bank is coloured. The rest stays 0.
    Canvas bank(256, 256);
    bank.fill_rect(0, 0, 32, 16, 1);
    bank.fill_rect(0, 16, 32, 16, 2);
    return bank;
}

// The columns [first, last] of `c` that hold anything but 0, or {-1, -1}.
std::pair<int, int> lit_columns(const Canvas& c) {
    // Columns are scanned left to right, and each column stops at its first lit pixel. first is
    // set once, and last moves to every lit column found.
    int first = -1;
    int last = -1;
    for (int x = 0; x < c.width(); ++x) {
        for (int y = 0; y < c.height(); ++y) {
            if (c.get_pixel(x, y) != 0) {
                if (first < 0) first = x;
                last = x;
                break;
            }
        }
    }
    return {first, last};
}

TEST(Blt, ScaleActsAboutTheCentreOfTheBlock) {
    struct Case {
        double scale;
        std::pair<int, int> columns;
    };
    // At scale 1 the block covers columns 100 to 131, centred at 116. Half scale leaves 16
    // columns, 108 to 123. Four times gives 128 columns, 116 - 64 = 52 to 116 + 63 = 179. Zero
    // draws nothing.
    for (const Case& k : {Case{0.5, {108, 123}}, Case{4.0, {52, 179}}, Case{1.0, {100, 131}},
                         Case{0.0, {-1, -1}}}) {
        SCOPED_TRACE(k.scale);
        Canvas screen(256, 200);
        screen.blit(100, 60, sprite_bank(), 0, 0, 32, 32, std::nullopt, 0.0, k.scale);
        EXPECT_EQ(lit_columns(screen), k.columns);
    }
}

TEST(Blt, PositiveRotationTurnsCounterClockwise) {
    const Canvas bank = sprite_bank();
    Canvas screen(64, 64);
    screen.blit(16, 16, bank, 0, 0, 32, 32, std::nullopt, 90.0, 1.0);
    // The top half now forms the left half.
    for (int y = 16; y < 48; ++y) {
        for (int x = 16; x < 48; ++x) {
            ASSERT_EQ(screen.get_pixel(x, y), x < 32 ? 1 : 2) << x << "," << y;
        }
    }
    Canvas clockwise(64, 64);
    clockwise.blit(16, 16, bank, 0, 0, 32, 32, std::nullopt, -90.0, 1.0);
    // At -90 the bottom half, colour 2, ends on the left and the top half, colour 1, ends on the
    // right.
    EXPECT_EQ(clockwise.get_pixel(20, 30), 2);
    EXPECT_EQ(clockwise.get_pixel(44, 30), 1);
}

TEST(Blt, ColourKeyIsTestedOnTheSourceValueBeforeTheRemap) {
    Canvas bank(4, 1);
    bank.set_pixel(0, 0, 1);
    bank.set_pixel(1, 0, 2);
    bank.set_pixel(2, 0, 3);
    // A scale just off 1.0 checks the key rule for scaled copies as well as unscaled ones.
    for (const double scale : {1.0, 1.000001}) {
        SCOPED_TRACE(scale);
        Canvas screen(4, 1);
        screen.clear(9);
        screen.map_color(1, 2);  // 1 is drawn as 2, but the key 2 still hides only source 2
        screen.map_color(3, 0);
        screen.blit(0, 0, bank, 0, 0, 4, 1, 2, 0.0, scale);
        EXPECT_EQ(screen.get_pixel(0, 0), 2);
        EXPECT_EQ(screen.get_pixel(1, 0), 9);
        // Source 3 is drawn as 0, so a mapped 0 is written like any colour rather than treated as
        // transparent.
        EXPECT_EQ(screen.get_pixel(2, 0), 0);
        // The bank's unset pixel, value 0, is copied over the 9, because only the given key 2
        // hides pixels.
        EXPECT_EQ(screen.get_pixel(3, 0), 0);
    }
}

TEST(Blt, NegativeSizesMirror) {
    Canvas bank(3, 2);
    bank.set_pixel(0, 0, 1);
    bank.set_pixel(2, 1, 2);
    for (const double rotate : {0.0, 360.0}) {
        SCOPED_TRACE(rotate);
        Canvas screen(3, 2);
        // Negative width and height mirror both axes: source (0, 0) lands at (2, 1) and source (2,
        // 1) at (0, 0). A full turn of 360 must give the same result as 0.
        screen.blit(0, 0, bank, 0, 0, -3, -2, std::nullopt, rotate, 1.0);
        EXPECT_EQ(screen.get_pixel(2, 1), 1);
        EXPECT_EQ(screen.get_pixel(0, 0), 2);
    }
}

}  // namespace
}  // namespace pyxel
