#pragma once
// A fresh headless screen and a font opened from the checkout, for the text and section tests.

#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "platform/pyxel/headless.hpp"
#include "platform/pyxel/pyxel.hpp"
#include "pyxel_ui/constants.hpp"
#include "pyxel_ui/models/font.hpp"

namespace quenmoor::testing {

inline std::string font_file() { return std::string(QUENMOOR_SOURCE_DIR) + "/" + std::string(FONT_PATH); }

class FontScreen : public ::testing::Test {
protected:
    void SetUp() override {
        pyxel::headless::enable();
        pyxel::init(DEFAULT_PYXEL_WIDTH, DEFAULT_PYXEL_HEIGHT);
        font = std::make_unique<PixelFont>(font_file());
    }
    std::unique_ptr<PixelFont> font;
};

}  // namespace quenmoor::testing
