// Pixel tests of the drawing primitives on small canvases, against exact oracles.

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "platform/pyxel/builtin_font.hpp"
#include "platform/pyxel/canvas.hpp"

namespace pyxel {
namespace {

// Counts the pixels of exactly this colour over the whole canvas.
int count_color(const Canvas& c, int col) {
    int n = 0;
    for (int y = 0; y < c.height(); ++y) {
        for (int x = 0; x < c.width(); ++x) {
            n += c.get_pixel(x, y) == col ? 1 : 0;
        }
    }
    return n;
}

// The canvas as rows of characters: '.' for 0, hex digit otherwise.
std::vector<std::string> picture(const Canvas& c) {
    std::vector<std::string> rows;
    for (int y = 0; y < c.height(); ++y) {
        std::string row;
        for (int x = 0; x < c.width(); ++x) {
            const int v = c.get_pixel(x, y);
            // Values are masked to their low four bits to pick a digit. Only 0 prints as '.'.
            row += v == 0 ? '.' : "0123456789abcdef"[v & 15];
        }
        rows.push_back(row);
    }
    return rows;
}

TEST(Canvas, DitherPointFourSetsSixOfEverySixteenAndOneRestoresFull) {
    Canvas c(40, 40);
    c.set_dither(0.4);
    c.fill_rect(0, 0, 32, 32, 7);
    // At 0.4, 6 of each 16 pixels are set. Over 64 tiles of 4 x 4 that is 6 x 64 = 384.
    EXPECT_EQ(count_color(c, 7), 384);
    // The pattern is fixed to the destination grid: the same in every 4 x 4 tile.
    const std::vector<std::string> tile = {"7.7.", ".7..", "7.7.", "...7"};
    for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 32; ++x) {
            ASSERT_EQ(c.get_pixel(x, y) == 7, tile[y % 4][x % 4] == '7') << x << "," << y;
        }
    }
    c.set_dither(1.0);
    c.fill_rect(0, 0, 32, 32, 7);
    EXPECT_EQ(count_color(c, 7), 1024);
    c.set_dither(0.0);
    // Dither 0.0 draws nothing even on the pixels outside the earlier 32 x 32 fill.
    c.fill_rect(0, 0, 40, 40, 3);
    EXPECT_EQ(count_color(c, 3), 0);
}

TEST(Canvas, DitherAppliesToEveryPrimitiveButClear) {
    Canvas c(8, 8);
    c.set_dither(0.0);
    c.set_pixel(1, 1, 5);
    c.draw_line(0, 0, 7, 7, 5);
    c.draw_rect_border(0, 0, 8, 8, 5);
    c.draw_text(0, 0, "A", 5);
    Canvas bank(8, 8);
    bank.fill_rect(0, 0, 8, 8, 5);
    c.blit(0, 0, bank, 0, 0, 8, 8, std::nullopt, 0.0, 1.0);
    c.blit(0, 0, bank, 0, 0, 8, 8, std::nullopt, 45.0, 1.0);
    // With dither 0.0, every primitive above, including the rotated copy, left all pixels at 0.
    EXPECT_EQ(count_color(c, 5), 0);
    // clear ignores the dither setting and fills all 64 pixels.
    c.clear(5);
    EXPECT_EQ(count_color(c, 5), 64);
}

TEST(Canvas, RectAndBorderCoverExactlyTheirPixels) {
    Canvas c(8, 6);
    c.draw_rect_border(1, 1, 5, 4, 9);
    EXPECT_EQ(picture(c), (std::vector<std::string>{
                              "........",
                              ".99999..",
                              ".9...9..",
                              ".9...9..",
                              ".99999..",
                              "........",
                          }));
    // The 3 x 2 fill sits exactly inside the border, so it overwrites none of the border's pixels.
    c.fill_rect(2, 2, 3, 2, 3);
    EXPECT_EQ(count_color(c, 3), 6);
    // The border covers 14 pixels, 2 x 5 + 2 x 4 with the 4 corners counted once.
    EXPECT_EQ(count_color(c, 9), 2 * 5 + 2 * 4 - 4);
}

TEST(Canvas, ThinAndEmptyRectangles) {
    struct Case {
        int w, h, lit;
    };
    // A 2 x 2 border has no inside, so all 4 pixels are lit. A zero or negative side draws nothing
    // for both the border and the fill.
    for (const Case k : {Case{1, 1, 1}, Case{1, 4, 4}, Case{4, 1, 4}, Case{2, 2, 4},
                         Case{0, 3, 0}, Case{3, 0, 0}, Case{-2, 3, 0}}) {
        SCOPED_TRACE(std::to_string(k.w) + "x" + std::to_string(k.h));
        Canvas border(8, 8);
        border.draw_rect_border(2, 2, k.w, k.h, 4);
        EXPECT_EQ(count_color(border, 4), k.lit);
        Canvas fill(8, 8);
        fill.fill_rect(2, 2, k.w, k.h, 4);
        EXPECT_EQ(count_color(fill, 4), k.w > 0 && k.h > 0 ? k.w * k.h : 0);
    }
}

TEST(Canvas, LineIncludesBothEndsWhicheverWayItIsDrawn) {
    struct Case {
        int x1, y1, x2, y2;
        std::vector<std::string> expected;
    };
    const std::vector<Case> cases = {
        // Steps of half a pixel round away from zero.
        {0, 0, 4, 2, {"1....", ".11..", "...11"}},
        {4, 2, 0, 0, {"1....", ".11..", "...11"}},
        {1, 0, 1, 2, {".1...", ".1...", ".1..."}},
        {0, 2, 4, 0, {"...11", ".11..", "1...."}},
        {2, 1, 2, 1, {".....", "..1..", "....."}},
        {0, 1, 4, 1, {".....", "11111", "....."}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(std::to_string(k.x1) + "," + std::to_string(k.y1) + " -> " +
                     std::to_string(k.x2) + "," + std::to_string(k.y2));
        Canvas c(5, 3);
        c.draw_line(k.x1, k.y1, k.x2, k.y2, 1);
        EXPECT_EQ(picture(c), k.expected);
    }
}

TEST(Canvas, ColorsOutsideThePaletteAreNeverWritten) {
    Canvas c(4, 4);
    for (const int col : {-1, 16, 255, 256, 100000}) {
        c.clear(col);
        c.set_pixel(1, 1, col);
        c.fill_rect(0, 0, 4, 4, col);
        c.draw_line(0, 0, 3, 3, col);
        c.draw_text(0, 0, "#", col);
    }
    // No primitive wrote any of those colours, so all 16 pixels are still 0.
    EXPECT_EQ(count_color(c, 0), 16);

    // A remap into an index the palette lacks drops the pixel; a pair outside 0-255 is
    // ignored (2 stays 2); the map is applied once, not chained (3 becomes 4, not 5).
    c.map_color(1, 200);
    c.map_color(2, 300);
    c.map_color(-1, 3);
    c.map_color(3, 4);
    c.map_color(4, 5);
    c.set_pixel(0, 0, 1);
    c.set_pixel(1, 0, 2);
    c.set_pixel(2, 0, 3);
    // The pixels read 0 for 1 mapped to 200, 2 for the ignored 2 -> 300, and 4 for 3. The last
    // pixel was never set.
    EXPECT_EQ(picture(c)[0], ".24.");
    // After the reset the map is the identity again, so 1 is written as 1.
    c.reset_color_map();
    c.set_pixel(0, 0, 1);
    EXPECT_EQ(c.get_pixel(0, 0), 1);
}

TEST(Canvas, DrawingOffEveryEdgeKeepsOnlyTheVisiblePart) {
    // Also run under AddressSanitizer: anything written past the buffer shows there.
    struct Case {
        const char* name;
        // For "left", columns 0 and 1 of 8 rows show, 16 pixels. For "right", columns 7 to 9 show,
        // 24 pixels. For "corner", a 3 x 3 piece shows, 9 pixels.
        int x, y, visible;  // an 8 x 8 block at (x, y) on a 10 x 10 canvas
    };
    for (const Case k : {Case{"left", -6, 2, 16}, Case{"right", 7, 2, 24}, Case{"top", 2, -6, 16},
                         Case{"bottom", 2, 7, 24}, Case{"corner", -5, -5, 9},
                         Case{"far", -100000, 100000, 0}}) {
        SCOPED_TRACE(k.name);
        Canvas bank(16, 16);
        bank.fill_rect(0, 0, 16, 16, 6);
        Canvas fill(10, 10);
        fill.fill_rect(k.x, k.y, 8, 8, 1);
        EXPECT_EQ(count_color(fill, 1), k.visible);
        Canvas copy(10, 10);
        copy.blit(k.x, k.y, bank, 0, 0, 8, 8, std::nullopt, 0.0, 1.0);
        EXPECT_EQ(count_color(copy, 6), k.visible);
        Canvas mirrored(10, 10);
        mirrored.blit(k.x, k.y, bank, 0, 0, -8, -8, std::nullopt, 0.0, 1.0);
        EXPECT_EQ(count_color(mirrored, 6), k.visible);

        Canvas c(10, 10);
        c.draw_rect_border(k.x, k.y, 8, 8, 2);
        c.draw_line(k.x, k.y, k.x + 20, k.y + 7, 3);
        c.draw_text(k.x, k.y, "WW\nWW", 4);
        c.set_pixel(k.x, k.y, 5);
        // These calls have no expectations. Source off the bank, rotation and large scales are
        // only checked for not writing outside the canvas.
        c.blit(k.x, k.y, bank, 12, -4, 8, 8, std::nullopt, 0.0, 1.0);
        c.blit(k.x, k.y, bank, 0, 0, 8, 8, std::nullopt, 30.0, 3.0);
        c.blit(k.x, k.y, bank, 10, 10, -8, 8, std::nullopt, 0.0, 40.0);
    }
    Canvas c(10, 10);
    c.draw_line(-1000000, 5, 1000000, 5, 2);
    // A line spanning millions of pixels is clipped to the canvas's 10 columns.
    EXPECT_EQ(count_color(c, 2), 10);
    // Reading off the canvas returns 0.
    EXPECT_EQ(c.get_pixel(-1, 0), 0);
    EXPECT_EQ(c.get_pixel(10, 0), 0);
}

TEST(Canvas, TextPlacesGlyphsInFourBySixCellsAndSkipsOthers) {
    Canvas expected(20, 12);
    for (int gy = 0; gy < FONT_HEIGHT; ++gy) {
        for (int gx = 0; gx < FONT_WIDTH; ++gx) {
            if (glyph_pixel('A', gx, gy)) expected.set_pixel(1 + gx, 2 + gy, 8);
            // Each glyph takes a 4 x 6 cell, so 'b' starts 4 columns after 'A'. The newline
            // returns to x = 1 and moves down 6 rows to y = 8.
            if (glyph_pixel('b', gx, gy)) expected.set_pixel(5 + gx, 2 + gy, 8);
            if (glyph_pixel('g', gx, gy)) expected.set_pixel(1 + gx, 8 + gy, 8);
        }
    }
    Canvas c(20, 12);
    // A tab, a non-ASCII character (two bytes in UTF-8) and DEL are skipped without advancing.
    c.draw_text(1, 2, "A\t\xC3\xA9\x7f" "b\ng", 8);
    EXPECT_EQ(picture(c), picture(expected));
}

TEST(Canvas, TextLeavesTheBackgroundAndFitsTheCell) {
    Canvas c(4 * FONT_GLYPH_COUNT, 6);
    c.clear(2);
    std::string all;
    for (int code = FONT_FIRST_CODE; code <= FONT_LAST_CODE; ++code) {
        all += static_cast<char>(code);
    }
    c.draw_text(0, 0, all, 9);
    for (int i = 0; i < FONT_GLYPH_COUNT; ++i) {
        for (int y = 0; y < 6; ++y) {
            // Column 3 of every cell stays at the background colour. Glyphs draw only into the
            // first three columns, and their unset pixels do not paint over the background.
            ASSERT_EQ(c.get_pixel(i * 4 + 3, y), 2) << "glyph " << i + FONT_FIRST_CODE;
        }
    }
    EXPECT_EQ(c.get_pixel(0, 0), 2);  // the space sets nothing
}

TEST(Font, EveryGlyphIsDistinctAndOnlyTheSpaceIsEmpty) {
    // The set holding as many bit patterns as the table shows that no two glyphs share one.
    std::set<std::uint32_t> seen(FONT_GLYPHS.begin(), FONT_GLYPHS.end());
    EXPECT_EQ(seen.size(), FONT_GLYPHS.size());
    // Index 0, the first code, is skipped as the one glyph allowed to be empty.
    for (std::size_t i = 1; i < FONT_GLYPHS.size(); ++i) {
        EXPECT_NE(FONT_GLYPHS[i], 0U) << static_cast<char>(FONT_FIRST_CODE + static_cast<int>(i));
    }
}

}  // namespace
}  // namespace pyxel
