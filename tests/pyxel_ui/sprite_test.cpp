#include "pyxel_ui/views/sprite.hpp"

#include <gtest/gtest.h>

#include <string>

#include "platform/values/errors.hpp"

namespace quenmoor {
namespace {

TEST(SpriteManager, TableInInsertionOrder) {
    struct Row {
        const char* name;
        Sprite sprite;
    };
    const Row expected[] = {
        {"knight", {0, 0, 0, 64, 64}},          {"wizard", {1, 0, 0, 32, 32}},
        {"miner", {1, 32, 0, 32, 32}},          {"monk", {1, 0, 32, 32, 32}},
        {"necromancer", {1, 32, 32, 32, 32}},   {"corpse", {1, 0, 64, 32, 32}},
        {"evilblob", {1, 32, 64, 32, 32}},      {"skeleton", {1, 0, 96, 32, 32}},
        {"treeman", {1, 32, 96, 32, 32}},       {"fairy", {1, 64, 0, 32, 32}},
        {"mushroomman", {1, 64, 32, 32, 32}},   {"demon", {1, 96, 0, 32, 32}},
        {"fiend", {1, 128, 0, 32, 32}},         {"firesprite", {1, 96, 32, 32, 32}},
        {"ice", {2, 0, 0, 32, 32}},             {"spores", {2, 32, 64, 32, 32}},
        {"fire", {2, 0, 64, 32, 32}},           {"poisonshroom", {2, 32, 32, 32, 32}},
        {"boulder", {2, 0, 96, 32, 32}},        {"trap", {2, 32, 96, 32, 32}},
        {"shadow", {2, 64, 0, 32, 32}},         {"icemonster", {1, 160, 0, 32, 32}},
        {"icedragon", {1, 128, 32, 32, 32}},    {"snowstalker", {1, 160, 32, 32, 32}},
        {"orchestratorgolem", {1, 0, 192, 32, 32}}, {"ghost", {1, 0, 224, 32, 32}},
        {"fleshgolem", {1, 32, 192, 32, 32}},   {"wailingspirit", {1, 32, 160, 32, 32}},
        {"bloodooze", {1, 32, 224, 32, 32}},    {"orchestrator", {1, 192, 0, 32, 32}},
        {"rotting_flesh", {2, 96, 32, 32, 32}}, {"web", {2, 96, 64, 32, 32}},
    };
    const SpriteManager manager;
    ASSERT_EQ(manager.sprites.size(), std::size(expected));
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        SCOPED_TRACE(expected[i].name);
        const auto& [name, frames] = manager.sprites[i];
        EXPECT_EQ(name, expected[i].name);
        ASSERT_EQ(frames.size(), 1u);  // SOUTH only
        EXPECT_EQ(frames[0].first, AnimationFrame::SOUTH);
        EXPECT_EQ(frames[0].second, expected[i].sprite);
        EXPECT_EQ(&manager.get_sprite(name, AnimationFrame::SOUTH), &frames[0].second);
    }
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
