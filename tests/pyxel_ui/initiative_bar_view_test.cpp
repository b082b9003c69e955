// The initiative bar on the game screen's rectangle, (10, 4) to (352, 64).

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/values/errors.hpp"
#include "pyxel_ui/models/initiative_bar_view.hpp"
#include "tests/pyxel_ui/section_fixture.hpp"

namespace quenmoor::testing {
namespace {

// Every sprite is filled with colour 15, so a cell shows as a 16 x 16 block of 15 at its x + 8, y
// + 8. Cells are 44 pixels apart and rows 32 apart.
class BarTest : public SectionTest {
protected:
    void SetUp() override {
        SectionTest::SetUp();
        fill_sprite("wizard", 15);
        bar.drawable = true;
    }
    void names(std::size_t n) { bar.sprite_names.assign(n, "wizard"); }
    // The half-size sprite of a cell at (x, y).
    static bool sprite_at(int x, int y) { return block_is(x + 8, y + 8, 16, 16, 15); }

    // The area is 342 wide, so a row holds 7 cells of 44 (308 pixels). Rows are centred on x 171,
    // half the width, not on the area's own middle at 181.
    InitiativeBarView bar{&font(), {10, 4}, {352, 64}};
};

TEST_F(BarTest, RowsCentredOnHalfTheWidth) {
    names(8);
    bar.draw();
    // Seven cells centred on 171 start at 171 - 7 * 22 = 17, then step by 44.
    for (int i = 0; i < 7; ++i) EXPECT_TRUE(sprite_at(17 + 44 * i, 4)) << i;
    // The eighth name sits alone in row 1, one row lower at y 36: 171 - 22 = 149.
    EXPECT_TRUE(sprite_at(149, 36));
    // Exactly one sprite's 256 pixels below row 0 shows that nothing else went to row 1.
    EXPECT_EQ(count_color(0, 36, 720, 40, 15), 16 * 16);

    names(15);  // the second row takes all the rest and runs past the area
    // With 15 names, row 0 keeps 7 and row 1 gets 8, so row 1 starts at 171 - 8 * 22 = -5.
    bar.draw();
    EXPECT_TRUE(sprite_at(-5, 36)) << "row 1 starts at x -5";
    EXPECT_TRUE(sprite_at(-5 + 44 * 7, 36));

    InitiativeBarView narrow(&font(), {0, 100}, {50, 160});  // fewer than one cell fits
    narrow.sprite_names.assign(3, "wizard");
    narrow.drawable = true;
    narrow.draw();
    // A width of 50 puts one cell in row 0, centred on 25, at x 3. The other two go to row 1,
    // starting at 25 - 44.
    EXPECT_TRUE(sprite_at(25 - 22, 100));
    // That first row-1 sprite spans x -11..4, so only its columns 0..4 at y 140 reach the screen.
    EXPECT_TRUE(block_is(0, 140, 5, 16, 15) && sprite_at(25, 132)) << "row 1 from x -19";
}

TEST_F(BarTest, HealthTextsAndLines) {
    struct Case {
        std::int64_t health, max;
        bool monster;
        int length;
    };
    // The expected length is 16 * health / max, rounded to nearest with halves to even: 5/32 gives
    // 2.5 → 2, 7/32 gives 3.5 → 4, and 2/3 gives 10.67 → 11. A negative health gives a leftward
    // line.
    const std::vector<Case> cases = {
        {32, 32, true, 16}, {1, 32, false, 0}, {5, 32, true, 2}, {7, 32, false, 4},
        {1, 3, true, 5},    {2, 3, false, 11}, {-4, 16, true, -4},
    };
    for (const Case& c : cases) {
        bar.healths.push_back(c.health);
        bar.max_healths.push_back(c.max);
        bar.teams.push_back(c.monster);
    }
    names(cases.size());
    bar.draw();
    const auto painted = snapshot();

    // Reads row 28 of the 720-wide screen, where every health line lies.
    const auto at = [&](int x) { return painted[static_cast<std::size_t>(28 * 720 + x)]; };
    // Clears the screen so the texts alone can be redrawn as the reference for the bar's text
    // rows.
    pyxel::cls(0);
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        // All seven entries fit one row, so cell i starts at 17 + 44 i.
        const int x = 17 + 44 * static_cast<int>(i);
        const int colour = c.monster ? 8 : 11;
        // Row 28, from x + 8 to x + 8 + length, both ends drawn.
        const int from = std::min(x + 8, x + 8 + c.length);
        const int to = std::max(x + 8, x + 8 + c.length);
        for (int px = from; px <= to; ++px) EXPECT_EQ(at(px), colour) << c.health << "/" << c.max << " at " << px;
        // Neither end of the line extends by an extra pixel.
        EXPECT_NE(at(from - 1), colour);
        EXPECT_NE(at(to + 1), colour);
        pyxel::text(x + 8, 4, std::to_string(c.health) + "/" + std::to_string(c.max), 7);
    }
    // Rows 4 to 9 lie above the sprites, which start at y 12, so only the texts are compared
    // there.
    EXPECT_TRUE(same_block(painted, snapshot(), 0, 4, 352, 6)) << "health texts";
    EXPECT_EQ(bar.health_line_length(3, 32), 2);
    EXPECT_EQ(bar.health_line_length(20, 10), 32) << "not clamped to the full length";
    // 2^62 * 16 overflows 64 bits; the result is capped at a billion instead.
    EXPECT_EQ(bar.health_line_length(std::int64_t{1} << 62, 3), 1'000'000'000) << "far past the screen";
}

TEST_F(BarTest, InconsistentListsDrawWhatTheyHave) {
    names(4);
    // There are four sprites but only three healths, three maxima and two teams. Each entry draws
    // only the parts its lists reach.
    bar.healths = {10, 10, 10};
    bar.max_healths = {10, 0, 10};
    bar.teams = {true, true};
    bar.draw();
    // A row of 4 starts at x 83.
    EXPECT_EQ(count_color(83 + 8, 28, 17, 1, 8), 17) << "complete entry";
    EXPECT_GT(count_color(127 + 8, 4, 20, 6, 7), 0) << "maximum 0: text";
    EXPECT_EQ(count_color(127, 28, 44, 1, 8) + count_color(127, 28, 44, 1, 11), 0) << "maximum 0: no line";
    EXPECT_GT(count_color(171 + 8, 4, 20, 6, 7), 0) << "no team: text";
    EXPECT_EQ(count_color(171, 28, 44, 1, 8) + count_color(171, 28, 44, 1, 11), 0) << "no team: no line";
    EXPECT_TRUE(sprite_at(215, 4));
    EXPECT_EQ(count_color(215, 4, 44, 30, 7), 0) << "no health: the sprite alone";
}

TEST_F(BarTest, UnknownNameStopsThePaintThere) {
    // "Wizard" differs from the filled "wizard" only in case, so the lookup fails on the second
    // cell.
    bar.sprite_names = {"wizard", "Wizard", "wizard"};
    EXPECT_THROW(bar.draw(), KeyError);
    // A row of 3 starts at 171 - 66 = 105. The first sprite is painted before the throw; the
    // third, at 193, never is.
    EXPECT_TRUE(sprite_at(105, 4));
    EXPECT_FALSE(sprite_at(193, 4));
}

}  // namespace
}  // namespace quenmoor::testing
