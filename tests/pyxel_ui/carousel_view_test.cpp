// Carousels on the headless screen: page window, indicator, hints, card columns and the repaint
// from kept text points.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/values/errors.hpp"
#include "pyxel_ui/models/carousel_view.hpp"
#include "tests/pyxel_ui/section_fixture.hpp"
#include "tests/support/layout_printers.hpp"

namespace quenmoor::testing {
namespace {

FieldValue texts(const std::vector<std::string>& items) {
    FieldList out(items.begin(), items.end());
    return FieldValue::list(std::move(out));
}

// Fixture whose cards span (30, 10) to (690, 512), so the content width is 660 and each case below
// starts with a fresh carousel.
class CarouselTest : public SectionTest {
protected:
    // The carousel screen's carousel.
    ActionCardView cards{&font(), {30, 10}, {690, 512}};
};

// Column width is (content width - per_page * 4) / per_page in integer division, and each column
// starts width + 4 after the last: for 660 and 3 per page, 648 / 3 = 216 and columns at 30, 250,
// 470; for the game screen's 700, 688 / 3 = 229.33 is cut to 229, giving 10, 243, 476.
TEST_F(CarouselTest, CardColumnsAndWidths) {
    struct Case {
        PixelPos start, end;
        int per_page;
        std::vector<int> xs;
        int width;
    };
    const std::vector<Case> cases = {
        {{30, 10}, {690, 512}, 3, {30, 250, 470}, 216},
        {{30, 10}, {690, 512}, 1, {30}, 656},
        {{10, 416}, {710, 608}, 3, {10, 243, 476}, 229},  // the game screen's: the remainder is lost
    };
    for (const Case& c : cases) {
        ActionCardView view(&font(), c.start, c.end);
        view.cards_per_page = c.per_page;
        view.drawable = true;
        std::vector<std::string> items;
        TextPixels expected;
        for (std::size_t k = 0; k < c.xs.size(); ++k) {
            items.push_back("card " + std::to_string(k) + " with words enough to wrap in a column");
            // Each card is wrapped to its column width 10 pixels below the top, and the expected
            // points are concatenated in card order, so the carousel must keep them in that order
            // too.
            const TextPixels part = font().draw_text(c.xs[k], c.start.y + 10, items.back(), 7, "medium", c.width);
            expected.insert(expected.end(), part.begin(), part.end());
        }
        view.items = texts(items);
        view.draw();
        EXPECT_EQ(view.text_pixels, expected) << c.start.x << " per page " << c.per_page;
    }
}

// The indicator shows the page counted from one over the rounded-up page count (7 items at 3 a
// page is 3 pages); the previous hint needs a page before, the next hint a page after.
TEST_F(CarouselTest, IndicatorAndHintsPageByPage) {
    struct Case {
        int items;
        int per_page;
        int page;
        const char* indicator;
        bool previous;
        bool next;
    };
    const std::vector<Case> cases = {
        {7, 3, 0, "Page 1/3", false, true},
        {7, 3, 1, "Page 2/3", true, true},
        {7, 3, 2, "Page 3/3", true, false},
        {6, 3, 1, "Page 2/2", true, false},
        {2, 1, 5, "Page 6/2", true, false},  // a page past the end shows no item
        {1, 3, 0, "Page 1/1", false, false},
        {0, 3, 0, "Page 1/0", false, false},
    };
    for (const Case& c : cases) {
        std::vector<std::string> items;
        for (int i = 0; i < c.items; ++i) items.push_back("item" + std::to_string(i));
        cards.items = texts(items);
        cards.cards_per_page = c.per_page;
        cards.current_card_page = c.page;
        cards.drawable = true;
        cards.draw();
        const auto painted = snapshot();

        // The expected screen is rebuilt by hand: indicator at the top-left, cards 10 pixels
        // lower, hints 20 pixels above the bottom edge, next hint 30 pixels left of the right
        // edge.
        pyxel::cls(0);
        pyxel::text(30, 10, c.indicator, 7);
        const int width = (660 - c.per_page * 4) / c.per_page;
        // Slice of the current page: for 7 items, page 2 at 3 a page runs i from 6 to min(7, 9) =
        // 7, one card in column 0; a page past the end runs no index.
        for (int i = c.page * c.per_page, k = 0; i < std::min(c.items, (c.page + 1) * c.per_page); ++i, ++k) {
            (void)font().draw_text(30 + k * (width + 4), 20, items[static_cast<std::size_t>(i)], 7, "medium", width);
        }
        if (c.previous) pyxel::text(30, 492, "<- Previous", 7);
        if (c.next) pyxel::text(660, 492, "-> Next", 7);
        EXPECT_EQ(painted, snapshot()) << c.indicator << " of " << c.items;
    }
}

TEST_F(CarouselTest, RepaintPlotsTheKeptPointsAgain) {
    cards.items = texts({"<color:8>red</color> and plain", "second"});
    cards.drawable = true;
    cards.draw();
    const auto painted = snapshot();
    pyxel::cls(3);
    cards.redraw();
    // The repaint is compared over the whole carousel rectangle, 660 by 502 from (30, 10).
    EXPECT_TRUE(same_block(snapshot(), painted, 30, 10, 660, 502));
    EXPECT_GT(count_color(30, 20, 216, 20, 8), 0) << "colours from mark-up are kept";

    cards.items = FieldValue::list();  // nothing to show: a full paint has the indicator only
    cards.draw();
    EXPECT_GT(count_color(30, 10, 40, 7, 7), 0);
    cards.redraw();
    // After a repaint the rectangle is all colour 0, so the indicator drawn by the full paint is
    // not plotted again.
    EXPECT_TRUE(block_is(30, 10, 660, 502, 0)) << "a repaint of an empty carousel paints nothing";
}

// An empty string and None still take columns 0 and 1, which is why "third" lands in the third
// column at 470.
TEST_F(CarouselTest, ItemsThatAreFalseKeepTheirSlotOthersMustBeText) {
    cards.items = FieldValue::list({FieldValue(""), FieldValue(), FieldValue("third")});
    cards.drawable = true;
    cards.draw();
    EXPECT_EQ(cards.text_pixels, font().draw_text(470, 20, "third", 7, "medium", 216));

    cards.items = FieldValue::list({FieldValue("first"), FieldValue(5)});
    EXPECT_THROW(cards.draw(), TypeError);
    // Zero cards a page has no column width and is rejected with ValueError before drawing.
    cards.cards_per_page = 0;
    cards.items = texts({"a"});
    EXPECT_THROW(cards.draw(), ValueError);
}

// Four items at 3 a page make two pages, so the next page holds only "d" in the first column.
TEST_F(CarouselTest, PagingMovesOnlyWhenThereIsAPage) {
    cards.items = texts({"a", "b", "c", "d"});
    cards.drawable = true;
    cards.go_to_prev_page();
    EXPECT_EQ(cards.current_card_page, 0);
    // Going back from page 0 paints nothing, so the kept points stay unset.
    EXPECT_FALSE(cards.text_pixels.has_value()) << "no paint";
    cards.go_to_next_page();
    EXPECT_EQ(cards.current_card_page, 1);
    EXPECT_EQ(cards.text_pixels, font().draw_text(30, 20, "d", 7, "medium", 216));
    cards.go_to_next_page();
    EXPECT_EQ(cards.current_card_page, 1);
    // The page's index range is half-open: page 1 covers item 3 up to, not including, 4.
    EXPECT_EQ(cards.get_start_end_idx(), (std::pair<std::int64_t, std::int64_t>{3, 4}));
}

}  // namespace
}  // namespace quenmoor::testing
