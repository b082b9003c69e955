// Server text through the font: wrapping, line parsing and drawing never fail or stall on any
// bytes, and UTF-8 (valid or not) survives decoding unchanged.

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/pyxel/headless.hpp"
#include "platform/pyxel/pyxel.hpp"
#include "pyxel_ui/constants.hpp"
#include "pyxel_ui/models/font.hpp"
#include "pyxel_ui/models/font_text.hpp"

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
    if (font_text::encode_utf8(font_text::decode_utf8(text)) != text) __builtin_trap();

    PixelFont& f = font();
    // Every line holds a character or is an empty paragraph: at most one more line than bytes.
    if (f.wrap_text(text, width).size() > text.size() + 1) __builtin_trap();
    (void)f.wrap_text(text, std::nullopt);
    (void)PixelFont::parse_color_tags(text, 7);
    f.draw_text(10, 10, text, 7, "medium", width);
    f.draw_text(10, 10, text, 7, "small", width);
    return 0;
}
