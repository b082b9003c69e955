// What text costs: the raster cache's budget and eviction, and texts far larger than the
// screen drawing exactly their visible part.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "pyxel_ui/models/font.hpp"
#include "tests/pyxel_ui/font_fixture.hpp"
#include "tests/support/layout_printers.hpp"
#include "tests/support/screen_probe.hpp"

namespace quenmoor {
namespace {

using testing::FontScreen;
using testing::snapshot;

TextRaster raster_of_bytes(std::size_t words) {
    TextRaster r;
    r.bits.assign(words, 0);
    return r;
}

TEST(TextCache, KeepsToItsBudgetDroppingTheLeastRecentlyUsed) {
    TextCache cache(20'000);
    for (int i = 0; i < 50; ++i) {
        cache.insert("text " + std::to_string(i), "medium", raster_of_bytes(200));  // 1.6 KB each
        EXPECT_LE(cache.bytes(), cache.budget()) << i;
        if (i == 3) {
            ASSERT_NE(cache.find("text 0", "medium"), nullptr);  // used again: now newest
        }
    }
    EXPECT_GT(cache.size(), 5u);
    EXPECT_LT(cache.size(), 13u);
    EXPECT_TRUE(cache.contains("text 49", "medium"));
    EXPECT_FALSE(cache.contains("text 1", "medium"));
    // Touched at insertion 3, it outlived the texts inserted just before and after that.
    cache = TextCache(20'000);
    for (int i = 0; i < 12; ++i) {
        cache.insert("text " + std::to_string(i), "medium", raster_of_bytes(200));
        if (i > 0) {
            ASSERT_NE(cache.find("text 0", "medium"), nullptr);
        }
    }
    EXPECT_TRUE(cache.contains("text 0", "medium"));
    EXPECT_FALSE(cache.contains("text 1", "medium"));
    // Replacing an entry does not count it twice; one entry over the budget stays alone.
    const std::size_t before = cache.bytes();
    cache.insert("text 11", "medium", raster_of_bytes(200));
    EXPECT_EQ(cache.bytes(), before);
    cache.insert("huge", "medium", raster_of_bytes(10'000));
    EXPECT_EQ(cache.size(), 1u);
    EXPECT_TRUE(cache.contains("huge", "medium"));
}

// Many distinct texts keep the font's cache within its budget; a text whose raster was
// dropped draws the same points again.
TEST_F(FontScreen, DistinctTextsStayWithinTheBudgetAndEvictedTextsRedrawTheSame) {
    const std::string first = "<color:8>Skeleton 0</color> hits the knight";
    const TextPixels first_points = font->draw_text(352, 30, first, 7, "medium", 364);
    const auto first_screen = snapshot();
    for (int i = 1; i < 30'000; ++i) {
        font->draw_text(352, 30, "Skeleton " + std::to_string(i) + " hits the knight for a while", 7, "medium", 364);
    }
    EXPECT_LE(font->cache.bytes(), font->cache.budget());
    EXPECT_LE(font->cache.budget(), TEXT_CACHE_BUDGET_BYTES);
    EXPECT_FALSE(font->cache.contains("Skeleton 0", "medium"));
    pyxel::cls(0);
    EXPECT_EQ(font->draw_text(352, 30, first, 7, "medium", 364), first_points);
    EXPECT_EQ(snapshot(), first_screen);
}

// A 100,000-character word runs far past the screen: wherever its visible part lies in it, it
// draws what a short word of just those glyphs draws there, and costs only that.
TEST_F(FontScreen, HugeTextDrawsOnlyItsVisiblePartExactly) {
    std::string word;
    for (int i = 0; word.size() < 100'000; ++i) word += static_cast<char>('a' + (i * 7) % 26);
    struct Case {
        const char* size;
        int advance;  // every glyph of the font advances by this
    };
    for (const Case c : {Case{"medium", 8}, Case{"large", 12}}) {
        const int step = PixelFont::get_line_height(c.size);
        for (const std::size_t skip : {std::size_t{0}, std::size_t{50'000}, std::size_t{99'990}}) {
            // Wrapped to 300 px: "Round 3, ", the long word with "'s", "turn"; glyph `skip`
            // of the word starts at x 3.5.
            const double x = 3.5 - static_cast<double>(skip) * c.advance;
            pyxel::cls(0);
            const TextPixels huge = font->draw_text(x, 20, "Round 3, " + word + "'s turn", 7, c.size, 300);
            const auto huge_screen = snapshot();
            EXPECT_LT(font->cache.bytes(), std::size_t{300'000}) << "the long piece's key, a screenful of bits";

            pyxel::cls(0);
            TextPixels parts = font->draw_text(x, 20, "Round 3, ", 7, c.size);
            // From the glyph before, whose right edge reaches the screen.
            const std::size_t first = skip == 0 ? 0 : skip - 1;
            const double first_x = x + static_cast<double>(first) * c.advance;
            for (const TextPixel& p : font->draw_text(first_x, 20 + step, word.substr(first, 120) + "'s", 7, c.size)) {
                parts.push_back(p);
            }
            for (const TextPixel& p : font->draw_text(x, 20 + 2 * step, "turn", 7, c.size)) parts.push_back(p);
            EXPECT_EQ(snapshot(), huge_screen) << c.size << " from " << skip;
            EXPECT_EQ(huge, parts) << c.size << " from " << skip;
        }
    }
}

// The lines of a huge text below the screen are never laid out: a text of 50,000 lines draws
// what its first lines draw.
TEST_F(FontScreen, LinesBelowTheScreenAreNotDrawn) {
    std::string many;
    for (int i = 0; i < 50'000; ++i) many += "line " + std::to_string(i) + "\n";
    std::string first_lines;
    for (int i = 0; i < 60; ++i) first_lines += "line " + std::to_string(i) + "\n";
    const TextPixels all = font->draw_text(10, 0, many, 7, "medium", 700);
    const auto screen = snapshot();
    pyxel::cls(0);
    EXPECT_EQ(font->draw_text(10, 0, first_lines, 7, "medium", 700), all);
    EXPECT_EQ(snapshot(), screen);
    EXPECT_EQ(font->get_text_height_within(many, "medium", 700, 10 * 14), std::nullopt);
    EXPECT_EQ(font->get_text_height_within("a\nb", "medium", 700, 28), 28);
    EXPECT_EQ(font->get_text_height_within("a\nb", "medium", 700, 27), std::nullopt);
    EXPECT_EQ(font->get_text_height_within("<color:8></color>", "medium", 700, 0), 0);
}

// The warm-up takes the frames the font publishes, which the engine's poll cadence is checked
// against, and text drawn afterwards is the text a cold font draws.
TEST_F(FontScreen, WarmUpEndsInItsFramesAndChangesNoPixel) {
    int calls = 1;
    while (font->warm_up()) ++calls;
    EXPECT_EQ(calls, WARM_UP_FRAMES);
    EXPECT_FALSE(font->warm_up());
    const std::string text = "Round 3, <color:8>knight</color>'s turn: ~{|}";
    const TextPixels warm = font->draw_text(5, 5, text, 7, "large", 400);
    PixelFont cold(testing::font_file());
    EXPECT_EQ(cold.draw_text(5, 5, text, 7, "large", 400), warm);
}

}  // namespace
}  // namespace quenmoor
