// The section protocol, borders and the drawing functions, on the headless screen.

#include <gtest/gtest.h>

#include "platform/pyxel/headless.hpp"
#include "platform/pyxel/pyxel.hpp"
#include "pyxel_ui/models/view_section.hpp"
#include "pyxel_ui/utils.hpp"
#include "pyxel_ui/views/sprite.hpp"
#include "tests/support/layout_printers.hpp"
#include "tests/support/screen_probe.hpp"

namespace quenmoor {
namespace {

using testing::block_is;
using testing::count_color;
using testing::snapshot;

// A kind whose content is one pixel in colour 9 at its corner, counting its paints.
class Probe final : public ViewSection {
public:
    using ViewSection::ViewSection;
    // Counts `_draw` calls, so a test can tell whether `draw` or `redraw` reached the content or
    // only cleared.
    int paints = 0;

protected:
    void _draw() override {
        ++paints;
        // One pixel of colour 9 at the start corner, so every other pixel of the section shows
        // what the clear left.
        pyxel::pset(start_pos.x, start_pos.y, 9);
    }
};

class Screen : public ::testing::Test {
protected:
    void SetUp() override {
        // Headless mode is turned on before `init`. `cls(5)` fills the screen so that any clear to
        // colour 0 is visible.
        pyxel::headless::enable();
        pyxel::init(720, 820);
        pyxel::cls(5);
    }
};

// A new section is active, not drawable and has font colour 7, with `bounding_coordinate` equal to
// `end_pos`. The `ViewParams` constructor takes the same corners.
TEST_F(Screen, NewSectionIsActiveNotDrawableWithBothCornerNames) {
    const Probe s(nullptr, {10, 20}, {30, 25});
    EXPECT_TRUE(s.active);
    EXPECT_FALSE(s.drawable);
    EXPECT_EQ(s.font_color, 7);
    EXPECT_EQ(s.end_pos, (PixelPos{30, 25}));
    EXPECT_EQ(s.bounding_coordinate, s.end_pos);
    const Probe from_params(ViewParams(nullptr, {1, 2}, {3, 4}));
    EXPECT_EQ(from_params.start_pos, (PixelPos{1, 2}));
    EXPECT_EQ(from_params.end_pos, (PixelPos{3, 4}));
}

// When inactive, none of `draw`, `redraw` or `clear_bounds` changes a pixel or calls `_draw`, even
// with `drawable` set.
TEST_F(Screen, InactiveSectionTouchesNothing) {
    Probe s(nullptr, {10, 20}, {30, 25});
    s.active = false;
    s.drawable = true;
    const auto before = snapshot();
    s.draw();
    s.redraw();
    s.clear_bounds();
    EXPECT_EQ(snapshot(), before);
    EXPECT_EQ(s.paints, 0);
}

TEST_F(Screen, ActiveNotDrawableClearsExactlyItsRectangle) {
    Probe s(nullptr, {10, 20}, {30, 25});
    for (const bool redraw : {false, true}) {
        pyxel::cls(5);
        redraw ? s.redraw() : s.draw();
        EXPECT_TRUE(block_is(10, 20, 20, 5, 0));
        // Exactly 20 x 5 = 100 pixels become colour 0, so the end column and end row are outside
        // the cleared rectangle.
        EXPECT_EQ(count_color(0, 0, 720, 820, 0), 100);  // column 30 and row 25 untouched
        EXPECT_EQ(s.paints, 0);
    }
}

TEST_F(Screen, DrawableSectionClearsThenPaints) {
    Probe s(nullptr, {10, 20}, {30, 25});
    s.drawable = true;
    s.draw();
    EXPECT_EQ(pyxel::pget(10, 20), 9);
    // The clear comes first: 99 of the 100 pixels are colour 0 and the start corner is colour 9.
    EXPECT_EQ(count_color(10, 20, 20, 5, 0), 99);
    const auto drawn = snapshot();
    pyxel::cls(5);
    s.redraw();  // the default repaint is the full paint
    EXPECT_EQ(snapshot(), drawn);
    EXPECT_EQ(s.paints, 2);
}

// A border clears its rectangle to colour 0 whether drawable or not, and leaves the rest of the
// screen colour 5. Once inactive, it draws nothing.
TEST_F(Screen, BorderIsABlankBlockWhetherDrawableOrNot) {
    BorderView border(nullptr, {0, 0}, {10, 820});
    for (const bool drawable : {false, true}) {
        border.drawable = drawable;
        pyxel::cls(5);
        border.draw();
        const auto drawn = snapshot();
        EXPECT_TRUE(block_is(0, 0, 10, 820, 0));
        EXPECT_EQ(count_color(10, 0, 710, 820, 5), 710 * 820);
        pyxel::cls(5);
        border.redraw();
        EXPECT_EQ(snapshot(), drawn);
    }
    border.active = false;
    pyxel::cls(5);
    border.draw();
    EXPECT_TRUE(block_is(0, 0, 720, 820, 5));
}

// `draw_grid` marks only part of the cell in colour 3, whatever dither was set before. The full 8
// x 8 `rect` afterwards shows dither is at full coverage once it returns.
TEST_F(Screen, DrawGridDithersAndLeavesFullCoverage) {
    for (const double before : {0.2, 1.0}) {
        pyxel::cls(5);
        pyxel::dither(before);
        draw_grid(18, 82, 32, 32);
        const int marked = count_color(18, 82, 32, 32, 3);
        EXPECT_GT(marked, 0);
        EXPECT_LT(marked, 32 * 32);  // the rest keeps the picture underneath
        EXPECT_EQ(count_color(18, 82, 32, 32, 5), 32 * 32 - marked);
        pyxel::rect(100, 100, 8, 8, 4);
        EXPECT_TRUE(block_is(100, 100, 8, 8, 4)) << "dither was left at " << before;
    }
}

TEST_F(Screen, SpriteAndTileAreOneBltEach) {
    // A 4 x 4 picture on bank 1 with a colour-0 hole.
    for (int v = 0; v < 4; ++v) {
        // A 4 x 4 colour-8 picture on image bank 1, with colour 0 at (1, 1) as the hole.
        for (int u = 0; u < 4; ++u) pyxel::image_pset(1, u, v, (u == 1 && v == 1) ? 0 : 8);
    }
    const Sprite sprite{1, 0, 0, 4, 4};
    for (const double scale : {1.0, 2.0}) {
        pyxel::cls(5);
        // The reference is a direct `blt` with colour key 0, rotation 90 and the given scale.
        pyxel::blt(40, 40, 1, 0, 0, 4, 4, 0, 90, scale);
        const auto expected = snapshot();
        pyxel::cls(5);
        // `draw_sprite` takes the colour key, scale and rotation in that order, and must match the
        // reference pixel for pixel.
        draw_sprite(40, 40, sprite, 0, scale, 90);
        EXPECT_EQ(snapshot(), expected);
    }
    pyxel::cls(5);
    draw_sprite(40, 40, sprite);
    // With the default arguments colour 0 is still transparent, so the hole shows the colour-5
    // background.
    EXPECT_EQ(pyxel::pget(41, 41), 5);  // transparent
    EXPECT_EQ(pyxel::pget(40, 40), 8);
    pyxel::cls(5);
    draw_tile(60, 60, 1, 0, 0, 4, 4);
    // `draw_tile` copies 15 of the 16 pixels; the colour-0 hole stays colour 5.
    EXPECT_EQ(count_color(60, 60, 4, 4, 8), 15);
    EXPECT_EQ(pyxel::pget(61, 61), 5);
}

}  // namespace
}  // namespace quenmoor
