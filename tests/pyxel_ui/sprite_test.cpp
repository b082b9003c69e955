#include "pyxel_ui/views/sprite.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "platform/values/errors.hpp"
#include "tools/art_lib/art_sources.hpp"

namespace quenmoor {
namespace {

// Every rectangle of the sprite table is exactly where the art source of that name lies (the
// table's invariants themselves are checked where it is defined).
TEST(SpriteTable, EverySpriteIsItsArtPicture) {
    const art::ArtSet art = art::load_art(std::filesystem::path(QUENMOOR_SOURCE_DIR) / "tools/art");
    for (const SpriteRow& row : SPRITE_TABLE) {
        SCOPED_TRACE(row.name);
        const auto picture = std::find_if(art.pictures.begin(), art.pictures.end(),
                                          [&](const art::Picture& p) { return p.name == row.name; });
        ASSERT_NE(picture, art.pictures.end());
        EXPECT_EQ(picture->file, "sprites/" + std::string(row.name) + ".txt");
        EXPECT_EQ((Sprite{picture->bank, picture->u, picture->v, picture->w, picture->h}), row.sprite);
    }
}

// The manager holds every row of the table, in its order, each name with its frames, and
// answers each (name, frame) with the record it holds.
TEST(SpriteManager, HoldsEveryRowOfTheTable) {
    const SpriteManager manager;
    std::size_t rows = 0;
    for (const auto& [name, frames] : manager.sprites) {
        for (const auto& [frame, sprite] : frames) {
            ASSERT_LT(rows, SPRITE_TABLE.size());
            const SpriteRow& row = SPRITE_TABLE[rows++];
            EXPECT_EQ(name, row.name);
            EXPECT_EQ(frame, row.frame);
            EXPECT_EQ(sprite, row.sprite);
            EXPECT_EQ(&manager.get_sprite(row.name, row.frame), &sprite);
        }
    }
    EXPECT_EQ(rows, SPRITE_TABLE.size());
}

TEST(SpriteManager, EachManagerHasItsOwnEqualRecords) {
    const SpriteManager a;
    const SpriteManager b;
    EXPECT_EQ(a.sprites, b.sprites);
    EXPECT_NE(&a.get_sprite("web", AnimationFrame::SOUTH), &b.get_sprite("web", AnimationFrame::SOUTH));
}

TEST(SpriteManager, MissingKeysFail) {
    const SpriteManager manager;
    struct Case {
        std::string name;
        AnimationFrame frame;
        std::string message;
    };
    const Case cases[] = {
        {"wizard", AnimationFrame::NORTH, "<AnimationFrame.NORTH: 1>"},  // name known, frame not
        {"knight", AnimationFrame::IDLE_2, "<AnimationFrame.IDLE_2: 6>"},
        {"Knight", AnimationFrame::SOUTH, "'Knight'"},
        {"knight ", AnimationFrame::SOUTH, "'knight '"},
        {"rotting flesh", AnimationFrame::SOUTH, "'rotting flesh'"},
        {"", AnimationFrame::SOUTH, "''"},
        // The plain number 4 is not SOUTH: only a frame that is no member can come from it.
        {"knight", static_cast<AnimationFrame>(0), "<AnimationFrame.?: 0>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            (void)manager.get_sprite(c.name, c.frame);
            ADD_FAILURE() << "no KeyError";
        } catch (const KeyError& e) {
            EXPECT_EQ(std::string(e.what()), c.message);
        }
    }
}

}  // namespace
}  // namespace quenmoor
