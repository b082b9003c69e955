// The character picker and its sprite section on the carousel screen's rectangle,
// (30, 10) to (690, 512).

#include <gtest/gtest.h>

#include <string>

#include "platform/values/errors.hpp"
#include "pyxel_ui/models/character_picker_view.hpp"
#include "tests/pyxel_ui/section_fixture.hpp"
#include "tests/support/layout_printers.hpp"

namespace quenmoor::testing {
namespace {

// Builds one item with the three keys the picker reads: name, sprite_name and backstory.
FieldValue character(const char* name, const char* sprite_name, const char* backstory) {
    FieldValue item = FieldValue::map();
    item.as_map().set("name", name);
    item.as_map().set("sprite_name", sprite_name);
    item.as_map().set("backstory", backstory);
    return item;
}

// Each sprite is filled with one solid colour (wizard 15, monk 12), so its placement and scale
// show as a uniform block.
class PickerTest : public SectionTest {
protected:
    void SetUp() override {
        SectionTest::SetUp();
        fill_sprite("wizard", 15);
        fill_sprite("monk", 12);
        picker.drawable = true;
        picker.items = FieldValue::list({character("Ayla", "wizard", "A wanderer of the <color:8>red</color> hills."),
                                         character("Bron", "monk", "Quiet."),
                                         character("Cyra", "wizard", "Third.")});
    }
    // The points the header and backstory of item n should have.
    TextPixels expected_text(const std::string& header, const std::string& backstory) {
        const int w = font().get_text_width(header, "large");
        // The header is centred on 690 / 2 = 345, half the right edge, not on the middle of 30 to
        // 690; the backstory starts 30 pixels lower and both wrap to 656.
        TextPixels out = font().draw_text(690 / 2.0 - w / 2.0, 210, header, 7, "large", 656);
        const TextPixels story = font().draw_text(30, 240, backstory, 7, "medium", 656);
        out.insert(out.end(), story.begin(), story.end());
        return out;
    }

    CharacterPickerView picker{&font(), {30, 10}, {690, 512}};
};

TEST_F(PickerTest, SpriteAtScaleFourHeaderCentredOnHalfTheRightEdge) {
    const TextPixels expected = expected_text("0: Ayla", "A wanderer of the <color:8>red</color> hills.");
    pyxel::cls(0);
    pyxel::pset(5, 300, 9);  // inside the sprite band, left of the picker
    pyxel::pset(5, 5, 9);    // above it
    picker.draw();

    // The 32 x 32 sprite placed at (329.0, 100) and enlarged about its centre.
    EXPECT_TRUE(block_is(281, 52, 128, 128, 15));
    // The columns and rows just outside the square hold no sprite colour, so the block is exactly
    // 128 by 128.
    EXPECT_EQ(count_color(280, 52, 1, 128, 15) + count_color(409, 52, 1, 128, 15), 0);
    EXPECT_EQ(count_color(281, 51, 128, 1, 15) + count_color(281, 180, 128, 1, 15), 0);
    EXPECT_EQ(pixel(5, 300), 0) << "the band runs from the screen's left edge";
    EXPECT_EQ(pixel(5, 5), 9);
    EXPECT_EQ(count_color(30, 10, 40, 7, 7), 0) << "the band covers the page indicator";
    EXPECT_EQ(picker.text_pixels, expected);
    EXPECT_GT(count_color(660, 492, 28, 6, 7), 0) << "-> Next";
    EXPECT_EQ(picker.cards_per_page, 1);

    const auto painted = snapshot();
    pyxel::cls(4);
    picker.redraw();
    // The repaint is compared from x 0, since the sprite band reaches the screen's left edge.
    EXPECT_TRUE(same_block(painted, snapshot(), 0, 10, 690, 502)) << "the repaint draws the sprite afresh";
}

TEST_F(PickerTest, HeaderNumbersFromZeroIndicatorFromOne) {
    // Page 2 is the last of three items, so the next hint is absent and the previous hint present.
    picker.current_card_page = 2;
    const TextPixels expected = expected_text("2: Cyra", "Third.");
    picker.draw();
    EXPECT_EQ(picker.text_pixels, expected);
    EXPECT_GT(count_color(30, 492, 44, 6, 7), 0) << "<- Previous";
    EXPECT_EQ(count_color(660, 492, 28, 6, 7), 0);

    picker.current_card_page = 1;
    picker.draw();
    EXPECT_TRUE(block_is(281, 52, 128, 128, 12)) << "monk";
}

TEST_F(PickerTest, MissingKeysAndUnknownSpritesFailBeforeTheHeader) {
    // A sprite name differing only in case is unknown; the KeyError comes before any header points
    // are kept.
    picker.items = FieldValue::list({character("Ayla", "Wizard", "x")});
    EXPECT_THROW(picker.draw(), KeyError);
    EXPECT_EQ(picker.text_pixels, TextPixels{});

    FieldValue no_story = character("Ayla", "wizard", "x");
    no_story.as_map().erase("backstory");
    picker.items = FieldValue::list({no_story});
    EXPECT_THROW(picker.draw(), KeyError);

    picker.items = FieldValue::list();
    picker.draw();
    EXPECT_GT(count_color(30, 10, 40, 7, 7), 0) << "Page 1/0";
    picker.redraw();
    EXPECT_TRUE(block_is(30, 10, 660, 502, 0));
}

// The sprite's x is half the rectangle's width less 16: (690 - 0) / 2 - 16 = 329, and for (100,
// 300) to (300, 400), 200 / 2 - 16 = 84.
TEST_F(PickerTest, SpriteViewIsDrawableAndPlacedByItsWidth) {
    SpriteView view(&font(), {0, 10}, {690, 512});
    EXPECT_TRUE(view.drawable);
    EXPECT_EQ(view.sprite_x, 329.0);
    EXPECT_EQ(view.sprite_name, "wizard");
    SpriteView offset(&font(), {100, 300}, {300, 400});
    EXPECT_EQ(offset.sprite_x, 84.0) << "half the width less 16, the left edge not added";
}

}  // namespace
}  // namespace quenmoor::testing
