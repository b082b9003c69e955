#include "pyxel_ui/constants.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <string>

#include "pyxel_ui/utils.hpp"
#include "tools/art_lib/art_sources.hpp"

namespace quenmoor {
namespace {

// The view manager opens "../" + FONT_PATH from the pyxel_ui folder: a path relative to the
// checkout's root, to the font that ships with it.
TEST(Constants, FontPathNamesTheShippedFontFromTheRoot) {
    ASSERT_FALSE(FONT_PATH.empty());
    EXPECT_NE(FONT_PATH.front(), '/');
    EXPECT_NE(FONT_PATH.back(), '/');
    EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::path(QUENMOOR_SOURCE_DIR) / FONT_PATH));
}

// Every rectangle of the tile table is exactly where the art source of that name lies (the
// table's invariants themselves are checked where it is defined).
TEST(Constants, EveryTileIsItsArtPicture) {
    const art::ArtSet art = art::load_art(std::filesystem::path(QUENMOOR_SOURCE_DIR) / "tools/art");
    for (const BackgroundTile& t : BACKGROUND_TILES) {
        SCOPED_TRACE(t.name);
        EXPECT_EQ(&background_tile(t.name), &t);
        const auto picture = std::find_if(art.pictures.begin(), art.pictures.end(),
                                          [&](const art::Picture& p) { return p.name == t.name; });
        ASSERT_NE(picture, art.pictures.end());
        EXPECT_EQ(picture->file, "tiles/" + std::string(t.name) + ".txt");
        EXPECT_EQ((std::array{picture->bank, picture->u, picture->v, picture->w, picture->h}),
                  (std::array{t.img_bank, t.u, t.v, t.w, t.h}));
    }
}

TEST(Constants, CrackedFloorNamesAndMissingTile) {
    for (int n = 1; n <= 12; ++n) {
        EXPECT_NO_THROW((void)background_tile("dungeon_floor_cracked_" + std::to_string(n))) << n;
    }
    for (const char* missing : {"dungeon_floor_cracked_0", "dungeon_floor_cracked_13", "Dungeon_floor", ""}) {
        EXPECT_EQ(find_background_tile(missing), nullptr) << missing;
        try {
            (void)background_tile(missing);
            ADD_FAILURE() << "no KeyError for " << missing;
        } catch (const KeyError& e) {
            EXPECT_EQ(std::string(e.what()), "'" + std::string(missing) + "'");
        }
    }
}

TEST(Utils, RoundDownToNearestMultiple) {
    struct Case {
        int value, multiple, offset, expected;
    };
    const Case cases[] = {
        {0, 32, 18, 18},  {10, 32, 18, 18}, {18, 32, 18, 18},  {49, 32, 18, 18}, {50, 32, 18, 50},
        {81, 32, 18, 50}, {82, 32, 18, 82}, {719, 32, 18, 690}, {-40, 32, 18, 18}, {37, 10, 0, 30},
        {25, 7, 0, 21},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(round_down_to_nearest_multiple(c.value, c.multiple, c.offset), c.expected)
            << c.value << ", " << c.multiple << ", " << c.offset;
    }
}

}  // namespace
}  // namespace quenmoor
