// The committed art draws something at every rectangle the game looks up.

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "platform/pyxel/resource.hpp"
#include "pyxel_ui/constants.hpp"
#include "pyxel_ui/views/sprite.hpp"

namespace quenmoor {
namespace {

int ink(const pyxel::ImageData& bank, int u, int v, int w, int h) {
    int n = 0;
    for (int y = v; y < v + h; ++y) {
        for (int x = u; x < u + w; ++x) n += bank.pixels[static_cast<std::size_t>(y * bank.width + x)] != 0;
    }
    return n;
}

TEST(CommittedArt, EveryTableRectangleHasInk) {
    const std::vector<pyxel::ImageData> banks =
        pyxel::read_resource_images(QUENMOOR_SOURCE_DIR "/pyxel_ui/assets/my_resource.pyxres");
    ASSERT_EQ(banks.size(), 3u);
    // Sprites keep a transparent margin; tiles are solid.
    for (const SpriteRow& row : SPRITE_TABLE) {
        const Sprite& s = row.sprite;
        EXPECT_GT(ink(banks.at(static_cast<std::size_t>(s.img_bank)), s.u, s.v, s.w, s.h), s.w * s.h / 4)
            << row.name;
    }
    for (const BackgroundTile& t : BACKGROUND_TILES) {
        EXPECT_GT(ink(banks.at(static_cast<std::size_t>(t.img_bank)), t.u, t.v, t.w, t.h), t.w * t.h / 4)
            << t.name;
    }
}

}  // namespace
}  // namespace quenmoor
