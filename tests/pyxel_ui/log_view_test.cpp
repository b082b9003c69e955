// The log section: layout of the header and the entries, the change mark, and repainting.

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "pyxel_ui/models/log_view.hpp"
#include "tests/pyxel_ui/font_fixture.hpp"
#include "tests/support/layout_printers.hpp"
#include "tests/support/screen_probe.hpp"

namespace quenmoor {
namespace {

using testing::count_color;
using testing::snapshot;

// The game log's area: 364 x 412 at (352, 4).
constexpr PixelPos LOG_START{352, 4};
constexpr PixelPos LOG_END{716, 416};

int entry_color(int n) { return n == 7 ? 13 : n; }  // never the header's colour 7

// Entries 1..n, each one medium line in its own colour, so a band shows whose it is.
std::vector<std::string> coloured_entries(int n) {
    std::vector<std::string> entries;
    for (int i = 1; i <= n; ++i) {
        entries.push_back("<color:" + std::to_string(entry_color(i)) + ">Entry " +
                          std::to_string(i) + "</color>");
    }
    return entries;
}

class LogScreen : public testing::FontScreen {
protected:
    std::unique_ptr<LogView> make_log(PixelPos start = LOG_START, PixelPos end = LOG_END) {
        auto log = std::make_unique<LogView>(font.get(), start, end);
        log->drawable = true;
        return log;
    }
    // Ink of colour c in the rows [y, y + h) of the log's columns.
    static int ink(int c, int y, int h) { return count_color(352, y, 364, h, c); }
};

TEST_F(LogScreen, LargeHeaderAndTheTenNewestEntriesInTheirBands) {
    auto log = make_log();
    log->round_number = 3;
    log->acting_character_name = "knight";
    log->set_log(coloured_entries(12));
    log->draw();

    EXPECT_GT(ink(7, 4, 22), 0);
    EXPECT_EQ(ink(7, 26, 390), 0);
    EXPECT_EQ(ink(1, 0, 820) + ink(2, 0, 820), 0);  // entries 1 and 2 do not fit the ten
    for (int n = 3; n <= 12; ++n) {
        const int top = 26 + 18 * (n - 3);
        EXPECT_GT(ink(entry_color(n), top, 18), 0) << n;
        EXPECT_EQ(ink(entry_color(n), 0, 820), ink(entry_color(n), top, 18)) << n;
    }
    // Large header ink is 12 rows tall from the top edge; medium entries 8 rows.
    EXPECT_GT(ink(7, 4, 1), 0);
    EXPECT_GT(ink(entry_color(3), 26, 1), 0);
    EXPECT_EQ(ink(entry_color(3), 34, 10), 0);
    EXPECT_FALSE(log->is_log_changed);
}

TEST_F(LogScreen, WithoutHeaderTheFirstEntryStartsAtTheTopAndAllNineFit) {
    auto log = make_log();
    log->display_round_turn = false;
    log->set_log(coloured_entries(9));
    log->draw();
    EXPECT_EQ(ink(7, 0, 820), 0);
    for (int n = 1; n <= 9; ++n) EXPECT_GT(ink(entry_color(n), 4 + 18 * (n - 1), 18), 0) << n;
}

TEST_F(LogScreen, HeaderTexts) {
    auto log = make_log();
    log->round_number = -1;
    log->acting_character_name = "wizard";
    EXPECT_EQ(log->header_text(), "End of Round");
    log->round_number = -2;
    EXPECT_EQ(log->header_text(), "Round -2, wizard's turn");
    log->round_number = 3;
    log->acting_character_name = "";
    EXPECT_EQ(log->header_text(), "Round 3, 's turn");
}

TEST_F(LogScreen, EntriesFitByAtMostAndStopAtTheFirstMisfit) {
    const std::string tall = "<color:9>aaaa bbbb cccc</color>";  // three lines at 40 px: 46
    {
        auto log = make_log({0, 0}, {40, 40});
        log->display_round_turn = false;
        log->set_log({"<color:8>a</color>", tall});
        log->draw();
        EXPECT_EQ(count_color(0, 0, 40, 40, 8) + count_color(0, 0, 40, 40, 9), 0);
    }
    {
        auto log = make_log({0, 100}, {40, 136});  // exactly two one-line entries
        log->display_round_turn = false;
        log->set_log({"<color:8>a</color>", "<color:9>b</color>"});
        log->draw();
        EXPECT_GT(count_color(0, 100, 40, 18, 8), 0);
        EXPECT_GT(count_color(0, 118, 40, 18, 9), 0);
    }
    {
        auto log = make_log({0, 200}, {400, 220});  // 20 high: the 22-px header cannot fit
        log->round_number = 1;
        log->font_color = 6;
        log->set_log({"<color:8>a</color>"});
        log->draw();
        EXPECT_EQ(count_color(0, 200, 400, 20, 6), 0);
        EXPECT_GT(count_color(0, 200, 400, 8, 8), 0);
    }
}

TEST_F(LogScreen, AnEmptyEntryTakesALineAndPlotsNothing) {
    auto log = make_log();
    log->display_round_turn = false;
    log->set_log({"<color:9>a</color>", "", "<color:10>b</color>"});
    log->draw();
    EXPECT_GT(ink(9, 4, 18), 0);
    EXPECT_GT(ink(10, 40, 18), 0);
    EXPECT_EQ(ink(10, 22, 18), 0);
}

TEST_F(LogScreen, SettingAnEqualLogChangesNothing) {
    auto log = make_log();
    log->set_log({"a", "b"});
    EXPECT_TRUE(log->is_log_changed);
    log->is_log_changed = false;
    const std::string* stored = log->log().data();
    log->set_log({"a", "b"});
    EXPECT_FALSE(log->is_log_changed);
    EXPECT_EQ(log->log().data(), stored);
    log->log().push_back("c");  // in place: the caller marks it
    EXPECT_FALSE(log->is_log_changed);
    log->set_log({"a"});
    EXPECT_TRUE(log->is_log_changed);
    EXPECT_EQ(log->log(), (std::vector<std::string>{"a"}));
}

// An unchanged log repaints its kept points on draw and redraw alike, without the font.
TEST_F(LogScreen, UnchangedLogRepaintsKeptPixelsWithoutFontWork) {
    auto log = make_log();
    log->round_number = 2;
    log->acting_character_name = "monk";
    log->set_log(coloured_entries(5));
    log->draw();
    const auto painted = snapshot();
    const std::size_t cached = font->cache.size();

    log->font = nullptr;  // any font use from here on would fail
    pyxel::cls(4);
    log->draw();
    const auto redrawn_by_draw = snapshot();
    pyxel::cls(4);
    log->redraw();
    EXPECT_EQ(snapshot(), redrawn_by_draw);
    pyxel::cls(0);
    log->redraw();
    EXPECT_EQ(snapshot(), painted);
    EXPECT_EQ(font->cache.size(), cached);
}

// A long log grown one entry at a time paints what a log of just its shown entries paints; a
// huge entry costs what the log can show of it.
TEST_F(LogScreen, AppendsAndHugeEntriesPaintOnlyWhatIsShown) {
    auto grown = make_log();
    grown->display_round_turn = false;
    for (int i = 0; i < 2'000; ++i) {
        grown->log().push_back("<color:9>Entry " + std::to_string(i) + "</color> of the log");
        grown->is_log_changed = true;
        grown->draw();
    }
    const auto painted = snapshot();
    auto fresh = make_log();
    fresh->display_round_turn = false;
    fresh->set_log(std::vector<std::string>(grown->log().end() - 10, grown->log().end()));
    pyxel::cls(0);
    fresh->draw();
    EXPECT_EQ(snapshot(), painted);
    EXPECT_EQ(fresh->text_pixels, grown->text_pixels);

    std::string words;  // far taller than the log: not shown, nor anything before it
    while (words.size() < 700'000) words += "lorem <color:9>ipsum</color> dolor ";
    grown->log().push_back(words);
    grown->is_log_changed = true;
    grown->draw();
    EXPECT_EQ(count_color(0, 0, 720, 820, 9), 0);

    // One unbroken word is one line: shown, as far as the screen reaches.
    std::string word(700'000, 'w');
    grown->log().push_back("<color:9>" + word + "</color>");
    grown->is_log_changed = true;
    grown->draw();
    const auto huge = snapshot();
    EXPECT_LT(grown->text_pixels->size(), std::size_t{364 * 8});
    fresh->set_log(std::vector<std::string>(grown->log().end() - 10, grown->log().end() - 1));
    fresh->log().push_back("<color:9>" + word.substr(0, 60) + "</color>");
    pyxel::cls(0);
    fresh->draw();
    EXPECT_EQ(snapshot(), huge);
}

TEST_F(LogScreen, RedrawBlankCases) {
    {
        auto log = make_log();  // never fully painted
        log->set_log({"<color:9>a</color>"});
        log->redraw();
        EXPECT_EQ(ink(9, 0, 820), 0);
    }
    {
        auto log = make_log();  // header only, round 0: the repaint shows nothing
        log->is_log_changed = true;
        log->draw();
        EXPECT_GT(ink(7, 4, 22), 0);
        log->redraw();
        EXPECT_EQ(ink(7, 0, 820), 0);
    }
}

}  // namespace
}  // namespace quenmoor
