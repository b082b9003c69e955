#pragma once
// Golden images: the headless screen compared with a PNG kept under tests/. A golden is only
// ever written when the environment holds UPDATE_GOLDEN=1; otherwise a missing or different
// file fails the check, and if the test fails the actual screen is saved under the build folder
// for a look.

#include <string>

#include <gtest/gtest.h>

namespace quenmoor::testing {

// `relative_path` is taken from the tests folder, e.g. "pyxel_ui/golden/game_screen.png".
// Use as EXPECT_TRUE(screen_matches_golden("...")).
[[nodiscard]] ::testing::AssertionResult screen_matches_golden(const std::string& relative_path);

// True when UPDATE_GOLDEN is exactly "1".
[[nodiscard]] bool updating_goldens();

}  // namespace quenmoor::testing
