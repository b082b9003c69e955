// The pixel font: sizes, measuring, the raster cache and repainting kept points.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <functional>
#include <future>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "pyxel_ui/models/font.hpp"
#include "pyxel_ui/models/font_sizes.hpp"
#include "tests/pyxel_ui/font_fixture.hpp"
#include "tests/support/layout_printers.hpp"
#include "tests/support/screen_probe.hpp"

namespace quenmoor {
namespace {

using testing::FontScreen;

using Ink = std::vector<std::pair<int, int>>;  // (x, y) in the text frame, in raster order

Ink ink_of(const TextRaster& r) {
    Ink ink;
    r.for_each_ink([&](int x, int y) { ink.emplace_back(x, y); });
    return ink;
}

int max_row(const TextRaster& r) {
    int m = -1000;
    for (const auto& [x, y] : ink_of(r)) m = std::max(m, y);
    return m;
}

// Each size of the table is drawn by its own face at its own size (every glyph of the pixel
// font advances by one em) and spaces its lines by its own height.
TEST_F(FontScreen, EverySizeOfTheTableDrawsAtItsSize) {
    for (const FontSize& size : FONT_SIZES) {
        SCOPED_TRACE(size.name);
        EXPECT_EQ(PixelFont::get_line_height(size.name), size.line_height);
        EXPECT_EQ(font->get_text_width("ab", size.name), size.built_in() ? 8 : 2 * size.pixels_per_em);
        EXPECT_EQ(font->get_text_height("a\nb", size.name), 2 * size.line_height);
    }
    EXPECT_EQ(PixelFont::get_line_height(), PixelFont::get_line_height("medium"));
}

// Any other size name is no error: it draws and measures as "large", in cache entries of its own.
TEST_F(FontScreen, OtherSizeNamesDrawLarge) {
    PixelFont& f = *font;
    f.draw_text(10, 10, "ab", 7, "large", 300);
    const auto large = testing::snapshot();
    for (const char* name : {"Medium", "huge", "large ", ""}) {
        SCOPED_TRACE(name);
        pyxel::cls(0);
        EXPECT_EQ(PixelFont::get_line_height(name), 18);
        EXPECT_EQ(f.get_text_width("ab", name), f.get_text_width("ab", "large"));
        EXPECT_EQ(f.get_text_height("a\nb", name), 36);
        EXPECT_EQ(f.wrap_text("ab cd", 20, name), f.wrap_text("ab cd", 20, "large"));
        f.draw_text(10, 10, "ab", 7, name, 300);
        EXPECT_EQ(testing::snapshot(), large);
    }
    EXPECT_EQ(f.cache.size(), 5u);  // "ab" in "large" and in each other name
}

TEST_F(FontScreen, WidthsCountCodePointsOrMeasureWithoutTags) {
    const std::string tagged = "<color:8>ab</color>";
    EXPECT_EQ(font->get_text_width(tagged, "small"), 76);
    EXPECT_EQ(font->get_text_width(tagged, "medium"), font->get_text_width("ab", "medium"));
    EXPECT_EQ(font->get_text_width("ab", "medium"), 16);
    EXPECT_EQ(font->get_text_width("ab", "large"), 24);
    // Unpaired tags go too; a malformed one is measured as text.
    EXPECT_EQ(font->get_text_width("</color>a<color: 12>", "medium"), 8);
    EXPECT_EQ(font->get_text_width("<color:x>", "medium"), 9 * 8);
    // Code points, not bytes: "é" is one character.
    EXPECT_EQ(font->get_text_width("\xC3\xA9", "small"), 4);
}

TEST_F(FontScreen, BlankAndEmptyPiecesAreCachedWithoutInk) {
    const TextRaster& blank = font->cache_text(" ", "medium");
    EXPECT_TRUE(ink_of(blank).empty());
    EXPECT_EQ(blank.width, 8);
    const TextRaster& empty = font->cache_text("", "medium");
    EXPECT_TRUE(ink_of(empty).empty());
    EXPECT_EQ(empty.width, 0);
    EXPECT_EQ(font->cache.size(), 2u);
}

TEST_F(FontScreen, CacheReturnsTheVeryEntryItStored) {
    const TextRaster& first = font->cache_text("Wizard", "medium");
    font->cache_text("other text", "medium");  // later insertions do not move it
    const TextRaster& second = font->cache_text("Wizard", "medium");
    EXPECT_EQ(&first, &second);
    EXPECT_EQ(&first, font->cache.find("Wizard", "medium"));
    EXPECT_FALSE(ink_of(first).empty());
}

TEST_F(FontScreen, SmallIsNeverStored) {
    const TextRaster& small = font->cache_text("<color:8>ab</color>", "small");
    EXPECT_TRUE(ink_of(small).empty());
    EXPECT_EQ(small.width, 76);
    EXPECT_TRUE(font->cache.empty());
    font->draw_text(0, 0, "hello there", 7, "small");
    EXPECT_TRUE(font->cache.empty());
}

// All ink is kept: x-height words reach the same bottom row as capitals, descenders go below
// it, and a lone full stop has ink.
TEST_F(FontScreen, RasterKeepsEveryInkRow) {
    const int letter_bottom = max_row(font->cache_text("One", "medium"));
    EXPECT_EQ(letter_bottom, 6);
    EXPECT_EQ(max_row(font->cache_text("one", "medium")), letter_bottom);
    EXPECT_EQ(max_row(font->cache_text("gy", "medium")), letter_bottom + 1);
    const TextRaster& dot = font->cache_text(".", "medium");
    EXPECT_FALSE(ink_of(dot).empty());
    EXPECT_EQ(max_row(dot), letter_bottom);
    // Rows top to bottom, each left to right.
    const Ink px = ink_of(font->cache_text("Tg", "medium"));
    EXPECT_TRUE(std::is_sorted(px.begin(), px.end(), [](const auto& a, const auto& b) {
        return a.second != b.second ? a.second < b.second : a.first < b.first;
    }));
}

TEST_F(FontScreen, DrawThenRedrawGiveIdenticalPixels) {
    const TextPixels points =
        font->draw_text(20, 30, "Round 3, <color:8>knight</color>'s turn", 7, "large", 300);
    ASSERT_FALSE(points.empty());
    const auto drawn = testing::snapshot();
    pyxel::cls(0);
    PixelFont::redraw_text(points);
    EXPECT_EQ(testing::snapshot(), drawn);
    EXPECT_GT(testing::count_color(0, 0, 720, 100, 8), 0);
}

TEST_F(FontScreen, RedrawPlotsThePointsInOrderAndNothingForNone) {
    pyxel::cls(5);
    PixelFont::redraw_text(std::optional<TextPixels>{});
    PixelFont::redraw_text(TextPixels{});
    EXPECT_TRUE(testing::block_is(0, 0, 720, 820, 5));
    // Later points win: the same position plotted twice ends in the second colour.
    PixelFont::redraw_text(TextPixels{{1, 1, 8}, {2, 1, 9}, {1, 1, 10}});
    EXPECT_EQ(testing::pixel(1, 1), 10);
    EXPECT_EQ(testing::pixel(2, 1), 9);
}

TEST(PixelFontLoad, MissingOrInvalidFileFailsInTheConstructor) {
    EXPECT_THROW(PixelFont("/nonexistent/font.ttf"), OSError);
    EXPECT_THROW(PixelFont(std::string(QUENMOOR_SOURCE_DIR) + "/CMakeLists.txt"), OSError);
}

std::string font_error(const std::string& path) {
    try {
        PixelFont font(path);
    } catch (const OSError& error) {
        return error.what();
    }
    return "(accepted)";
}

TEST(PixelFontLoad, RefusesWhatIsNotARegularFileWithoutOpeningIt) {
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("font_test_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::string fifo = (dir / "font.ttf").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);

    // Opened, a FIFO blocks until a writer comes: here the test is that writer, if need be.
    std::promise<std::string> result;
    std::future<std::string> error = result.get_future();
    std::thread load([&] { result.set_value(font_error(fifo)); });
    if (error.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
        ADD_FAILURE() << "the font's reader waits on a FIFO";
        ::close(::open(fifo.c_str(), O_WRONLY));
    }
    load.join();
    EXPECT_EQ(error.get(), "Cannot open font file: " + fifo + " (not a regular file)");
    EXPECT_EQ(font_error(dir.string()), "Cannot open font file: " + dir.string() + " (not a regular file)");
    std::filesystem::remove_all(dir);
}

// The shipped font with its em set to 16 units instead of 1,000: every glyph comes out some 60
// ems across, as a damaged file can give them.
std::string font_with_tiny_em(const std::filesystem::path& dir) {
    std::ifstream in(testing::font_file(), std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto u16 = [&](std::size_t at) {
        return static_cast<std::size_t>(static_cast<unsigned char>(bytes.at(at)) << 8 |
                                        static_cast<unsigned char>(bytes.at(at + 1)));
    };
    const auto u32 = [&](std::size_t at) { return u16(at) << 16 | u16(at + 2); };
    for (std::size_t table = 0; table < u16(4); ++table) {
        const std::size_t record = 12 + 16 * table;
        if (bytes.compare(record, 4, "head") == 0) {
            const std::size_t units_per_em = u32(record + 8) + 18;
            bytes.at(units_per_em) = 0;
            bytes.at(units_per_em + 1) = 16;
        }
    }
    const std::string path = (dir / "tiny_em.ttf").string();
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}

// Glyphs far larger than any text font's are odd characters: no ink, no width, and no image of
// them is made or kept, which for such a file would take hundreds of megabytes.
TEST(PixelFontLoad, GlyphsOfManyEmsAreMeasuredAndDrawnEmpty) {
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("font_em_test_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    PixelFont font(font_with_tiny_em(dir));
    EXPECT_EQ(font.get_text_width("W", "medium"), 0);
    EXPECT_TRUE(ink_of(font.cache_text("W", "medium")).empty());
    PixelFont shipped(testing::font_file());
    EXPECT_GT(shipped.get_text_width("W", "medium"), 0);
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace quenmoor
