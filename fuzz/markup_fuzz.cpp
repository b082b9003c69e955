// Server text through the font: wrapping, line parsing and drawing never fail or stall on any
// bytes, and text that is not wrapped comes back byte for byte, UTF-8 valid or not.

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/pyxel/headless.hpp"
#include "platform/pyxel/pyxel.hpp"
#include "pyxel_ui/constants.hpp"
#include "pyxel_ui/models/font.hpp"

using namespace quenmoor;

namespace {

PixelFont& font() {
    static PixelFont* f = [] {
        pyxel::headless::enable();
        pyxel::init(DEFAULT_PYXEL_WIDTH, DEFAULT_PYXEL_HEIGHT);
        return new PixelFont(std::string(QUENMOOR_SOURCE_DIR) + "/" + std::string(FONT_PATH));
    }();
    return *f;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const int width = data[0];
    const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
    PixelFont& f = font();
    std::string joined;
    for (const std::string& line : f.wrap_text(text, std::nullopt)) joined += line + "\n";
    if (joined != std::string(text) + "\n") __builtin_trap();
    // Every line holds a character or is an empty paragraph: at most one more line than bytes.
    if (f.wrap_text(text, width).size() > text.size() + 1) __builtin_trap();
    (void)PixelFont::parse_color_tags(text, 7);
    f.draw_text(10, 10, text, 7, "medium", width);
    f.draw_text(10, 10, text, 7, "small", width);
    return 0;
}
