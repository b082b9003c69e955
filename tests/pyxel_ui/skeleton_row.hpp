#pragma once
// A game screen whose map is the floor row y = 3, tiles (0..7, 3), each tile (x, y) with its
// corner at (18 + 32x, 82 + 32y); the skeleton (id 3) stands on tile (1, 3), drawn in a flat
// colour of its own so that it can be found. Also the player's input and the answers it posts.

#include <gtest/gtest.h>

#include <memory>

#include "pyxel_ui/controllers/user_input_manager.hpp"
#include "pyxel_ui/controllers/view_manager.hpp"
#include "tests/pyxel_ui/flat_art.hpp"
#include "tests/pyxel_ui/recording_poster.hpp"
#include "tests/support/screen_probe.hpp"

namespace quenmoor::testing {

class SkeletonRowTest : public ::testing::Test {
protected:
    static constexpr int kInk = 15;

    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(open_game_window());
        paint_flat_map_art("skeleton", kInk);
        vm = std::make_unique<ViewManager>(DEFAULT_PYXEL_WIDTH, DEFAULT_PYXEL_HEIGHT);
        input = std::make_unique<UserInputManager>(*vm, answers);
        vm->load_game_screen();
        FieldList floor;
        for (int x = 0; x < 8; ++x) floor.push_back(FieldValue::tuple({x, 3}));
        vm->update_map(FieldValue::list(std::move(floor)));
        place();
    }
    // The skeleton back on tile (1, 3), facing south, and the map drawn.
    void place() {
        vm->map_view->entities.set(3, Entity{3, "skeleton", 50, 178, 10, AnimationFrame::SOUTH, 1});
        vm->map_view->draw();
    }

    RecordingPoster answers;
    std::unique_ptr<ViewManager> vm;
    std::unique_ptr<UserInputManager> input;
};

}  // namespace quenmoor::testing
