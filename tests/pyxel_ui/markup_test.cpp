// Colour mark-up, wrapping and drawing whole texts. Every character of the medium size is 8 px
// wide, which the widths below rely on.

#include <climits>
#include <fstream>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "pyxel_ui/models/font.hpp"
#include "pyxel_ui/models/font_text.hpp"
#include "tests/pyxel_ui/font_fixture.hpp"
#include "tests/support/layout_printers.hpp"
#include "tests/support/screen_probe.hpp"

namespace quenmoor {
namespace {

using testing::FontScreen;
using Lines = std::vector<std::string>;

struct WrapCase {
    const char* name;
    std::string text;
    std::optional<int> width;
    Lines lines;
};

// The widths follow from 8 px per character: "abc def" is 7 characters, 56 px, so it fits at 56.
// At 55 it breaks after the blank, leaving "abc " at 32 px. At 31 even "abc " is too wide, so the
// blank gets a line of its own.
TEST_F(FontScreen, WrapCases) {
    const std::vector<WrapCase> cases = {
        {"exact fit stays on one line", "abc def", 56, {"abc def"}},
        {"one pixel less breaks after the blank", "abc def", 55, {"abc ", "def"}},
        {"a blank that fits nowhere is a line", "abc def", 31, {"abc", " ", "def"}},
        {"width zero", "abc def", 0, {"abc", " ", "def"}},
        {"a word is never split", "abcdefgh", 16, {"abcdefgh"}},
        {"empty text", "", 100, {""}},
        {"empty text without width", "", std::nullopt, {""}},
        {"empty paragraph", "ab\n\ncd", 100, {"ab", "", "cd"}},
        {"no width splits only at line feeds", "ab\n\n<color:8>cd", std::nullopt,
         {"ab", "", "<color:8>cd"}},
        {"tags-only paragraph gives no line", "<color:8></color>", 100, {}},
        {"tags-only paragraph without width", "<color:8></color>", std::nullopt,
         {"<color:8></color>"}},
        {"every line gets balanced tags", "<color:8>aaa bbb</color>", 32,
         {"<color:8>aaa </color>", "<color:8>bbb</color>"}},
        {"coloured blank stays behind the tag", "<color:8>aaa b</color>", 24,
         {"<color:8>aaa</color>", "<color:8> b</color>"}},
        {"plain blank before the tag goes", "aaa <color:8>b</color>", 24,
         {"aaa", "<color:8>b</color>"}},
        {"canonical tag keeps the digits", " <color: 08>red</color>", 100,
         {"<color:08>red</color>"}},
        {"colour change inside a word", "ab<color:8>cd</color>ef", 1000,
         {"ab<color:8>cd</color>ef"}},
        {"a line may break inside a word", "ab<color:8>cd</color>ef", 16,
         {"ab", "<color:8>cd</color>", "ef"}},
        {"malformed tag is text", "ab<color:x>cd", 1000, {"ab<color:x>cd"}},
        {"malformed tag starts a word", "ab<color:x>cd", 16, {"ab", "<color:x>cd"}},
        {"unclosed malformed tag at the start", "<color:", 100, {"<color:"}},
        {"nested tags: no stack", "<color:8>a<color:9>b</color>c</color>", 1000,
         {"<color:8>a</color><color:9>b</color>c"}},
        {"stray closing tag changes nothing", "</color>ab", 100, {"ab"}},
        {"two leading blanks stay", "  ab", 100, {"  ab"}},
        {"one leading blank goes", " ab", 100, {"ab"}},
        {"tab belongs to the word", "a\tb", 100, {"a\tb"}},
        {"a line feed in a tag's blanks ends the paragraph", "<color:\n8>ab</color>", 100,
         {"<color:", "8>ab"}},
    };
    // Each case must match the whole vector of lines exactly, so an extra or missing empty line
    // fails too. The case name is streamed so a failure names its row.
    for (const WrapCase& c : cases) {
        EXPECT_EQ(font->wrap_text(c.text, c.width), c.lines) << c.name;
    }
}

TEST_F(FontScreen, WrapSmallCountsOnlyWordSegments) {
    // 4 px per character in "small"; the tags themselves take no width while wrapping.
    EXPECT_EQ(font->wrap_text("<color:8>ab cd</color>", 20, "small"),
              (Lines{"<color:8>ab cd</color>"}));
    // "ab cd" is 5 characters, 20 px in small, one more than 19. The break therefore falls after
    // the blank, and "ab " is 12 px.
    EXPECT_EQ(font->wrap_text("ab cd", 19, "small"), (Lines{"ab ", "cd"}));
}

// Random mixtures of words, blanks, good and bad tags: wrapping always ends and every line it
// gives opens and closes its colours within itself.
TEST_F(FontScreen, WrappingEndsAndBalancesEveryLineForAnyMarkup) {
    // Parts are drawn with repetition, so texts get nested opens, stray closes, tags cut short,
    // line feeds inside tags and non-ASCII bytes.
    const std::vector<std::string> parts = {"ab", " ", "  ", "<color:8>", "<color:\t12>",
                                            "</color>", "<color:x>", "<color:", "\n",
                                            "\xC3\xA9", "cd", "<color:>"};
    // The fixed seed makes every run build the same 300 texts, so a failing text can be reproduced
    // from its message.
    std::mt19937 gen(7);
    for (int round = 0; round < 300; ++round) {
        std::string text;
        // n runs from 0 to 29, so the empty text is among the inputs.
        const auto n = gen() % 30;
        for (unsigned i = 0; i < n; ++i) text += parts[gen() % parts.size()];
        // Widths run from 0 to 79, so width zero is covered as well.
        const int width = static_cast<int>(gen() % 80);
        for (const std::string& line : font->wrap_text(text, width)) {
            const std::string_view s = line;
            // A line counts as balanced when open and close tags alternate, starting with an open,
            // and no colour is left open at its end.
            bool open = false;
            for (std::size_t p = 0; p < s.size(); ++p) {
                // A second open tag before a close fails the line, because wrapping must not
                // produce nested colours. A close with nothing open fails it as well.
                if (font_text::match_open_tag(s, p)) {
                    ASSERT_FALSE(open) << text << " -> " << line;
                    open = true;
                } else if (font_text::starts_with_at(s, p, font_text::CLOSE_TAG)) {
                    ASSERT_TRUE(open) << text << " -> " << line;
                    open = false;
                }
            }
            EXPECT_FALSE(open) << text << " -> " << line;
        }
    }
}

TEST(ParseColorTags, PiecesOfOneLine) {
    using P = std::vector<ColorPiece>;
    struct Case {
        std::string line;
        P pieces;
    };
    const std::vector<Case> cases = {
        {"", {}},
        {"plain", {{"plain", 7}}},
        {"a<color:8>b</color>c", {{"a", 7}, {"b", 8}, {"c", 7}}},
        {"<color:8></color>", {{"", 8}}},
        {"<color: 08>x</color>", {{"x", 8}}},
        {"a<color:8>b", {{"a", 7}, {"<color:8>b", 7}}},            // unclosed: literal
        {"ab<color:x>cd", {{"ab", 7}, {"<color:x>cd", 7}}},        // malformed: literal
        {"x</color>y", {{"x</color>y", 7}}},                       // stray close: literal
        {"<color:8>a<color:9>b</color>c</color>", {{"a<color:9>b", 8}, {"c</color>", 7}}},
        {"<color:\xD9\xA3>x</color>", {{"x", 3}}},                 // ARABIC-INDIC DIGIT THREE
        {"<color:\xE3\x80\x80 5>x</color>", {{"x", 5}}},           // ideographic space
        {"<color:99999999999999>x</color>", {{"x", INT_MAX}}},     // saturates
    };
    // With 7 as the default colour, text outside a tag gets 7. In the nested row, the first close
    // ends the colour-8 piece and keeps the inner open tag as literal text. The later close then
    // stays literal in colour 7.
    for (const Case& c : cases) EXPECT_EQ(PixelFont::parse_color_tags(c.line, 7), c.pieces) << c.line;
}

// Turns pairs of hex digits into bytes, so any byte can be written in a whitespace-separated row.
// "-" stands for the empty string, since an empty field cannot be read with >>. An odd trailing
// digit is dropped by the i + 1 bound.
std::string unhex(const std::string& hex) {
    std::string out;
    if (hex == "-") return out;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
        out.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    }
    return out;
}

// Cases written by tests/fixtures/markup/make_markup_cases.py: the pieces come from Python's
// own regular-expression engine, the lines from the wrapping rules with 8-px characters.
TEST_F(FontScreen, AgreesWithTheReferenceCases) {
    std::ifstream in(std::string(QUENMOOR_SOURCE_DIR) + "/tests/fixtures/markup/markup_cases.txt");
    // The assertion stops the test when the file cannot be opened, instead of passing with no
    // cases read.
    ASSERT_TRUE(in) << "missing fixture";
    std::string row;
    int cases = 0;
    // Each row is a kind, then the text in hex. "W" rows add a width ("N" for none) and the
    // expected lines in hex. Any other kind lists pieces as hex:colour.
    while (std::getline(in, row)) {
        std::istringstream fields(row);
        std::string kind, text_hex, item;
        fields >> kind >> text_hex;
        const std::string text = unhex(text_hex);
        ++cases;
        if (kind == "W") {
            std::string width;
            fields >> width;
            Lines expected;
            while (fields >> item) expected.push_back(unhex(item));
            // "N" maps to no width, which splits only at line feeds.
            const std::optional<int> w = width == "N" ? std::nullopt : std::optional(std::stoi(width));
            EXPECT_EQ(font->wrap_text(text, w), expected) << text_hex << " at " << width;
        } else {
            std::vector<ColorPiece> expected;
            while (fields >> item) {
                // The hex part holds no colon, so splitting at the last one leaves the colour
                // number after it.
                const auto colon = item.rfind(':');
                expected.push_back({unhex(item.substr(0, colon)), std::stoi(item.substr(colon + 1))});
            }
            EXPECT_EQ(PixelFont::parse_color_tags(text, 7), expected) << text_hex;
        }
    }
    // Every row is counted whatever its kind, so a shortened fixture or one with extra rows fails
    // here.
    EXPECT_EQ(cases, 240);
}

TEST_F(FontScreen, DrawTextColoursPiecesAndStepsLines) {
    // "ab" takes x 0 to 15 and "cd" x 16 to 31, which is why only those columns are expected in
    // colour 8 on the first line.
    const TextPixels points = font->draw_text(0, 0, "ab<color:8>cd</color>ef\nef", 7, "medium");
    ASSERT_FALSE(points.empty());
    for (const TextPixel& p : points) {
        // Medium lines are 14 px apart, so y below 14 selects the first line.
        if (p.y < 14) {
            EXPECT_EQ(p.color, (p.x >= 16 && p.x < 32) ? 8 : 7) << p.x;
        }
        // Each returned point must also be on the screen in its colour, so the points describe
        // what was drawn.
        EXPECT_EQ(pyxel::pget(p.x, p.y), p.color);
    }
    // The second line "ef" is 16 px wide, so from x 16 onward its 14 px band must hold no colour
    // 7.
    EXPECT_GT(testing::count_color(0, 14, 16, 14, 7), 0);       // second line 14 px lower
    EXPECT_EQ(testing::count_color(16, 14, 100, 14, 7), 0);
    EXPECT_TRUE(font->draw_text(0, 0, "", 7).empty());
    EXPECT_TRUE(font->draw_text(0, 0, "<color:8></color>", 7).empty());
    // A colour the palette lacks is kept in the points and never drawn.
    pyxel::cls(0);
    const TextPixels odd = font->draw_text(0, 0, "<color:99999999999>x</color>", 7);
    ASSERT_FALSE(odd.empty());
    EXPECT_EQ(odd.front().color, INT_MAX);
    // All 720 × 820 pixels must still be colour 0.
    EXPECT_EQ(testing::count_color(0, 0, 720, 820, 0), 720 * 820);
}

TEST_F(FontScreen, DrawTextSmallGoesThroughTheEngineFont) {
    const TextPixels points = font->draw_text(10, 10, "HI", 7, "small");
    // Small text returns no points, yet colour 7 appears in the 8 × 6 area at (10, 10): the engine
    // draws it, not the point list.
    EXPECT_TRUE(points.empty());
    EXPECT_GT(testing::count_color(10, 10, 8, 6, 7), 0);
}

TEST_F(FontScreen, TextHeightIsLinesTimesLineHeight) {
    // Empty text still counts as one medium line of 14 px.
    EXPECT_EQ(font->get_text_height(""), 14);
    // Three lines give 54 px, so a large line is 18 px.
    EXPECT_EQ(font->get_text_height("ab\n\ncd", "large"), 54);
    // With a width the tags-only text wraps to no lines and height 0; without a width it stays one
    // line of 14.
    EXPECT_EQ(font->get_text_height("<color:8></color>", "medium", 100), 0);
    EXPECT_EQ(font->get_text_height("<color:8></color>"), 14);
    EXPECT_EQ(font->get_text_height("abc def", "medium", 31), 42);
    // At 12 px in small, "abc" fits but "abc " does not, giving "abc", " " and "def". Three lines
    // of 10 px make 30.
    EXPECT_EQ(font->get_text_height("abc def", "small", 12), 30);
}

}  // namespace
}  // namespace quenmoor
