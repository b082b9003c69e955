#pragma once
// Text as the font sees it: code points decoded from UTF-8, the Unicode white space and decimal
// digits that the colour mark-up accepts, and the hand-written tag matchers.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace quenmoor::font_text {

// A byte that is not part of valid UTF-8 becomes the code point U+DC80 + byte (a lone
// surrogate, which valid UTF-8 never holds), so decoding and encoding give back the same bytes.
[[nodiscard]] std::u32string decode_utf8(std::string_view text);
void append_utf8(std::string& out, std::u32string_view text);
[[nodiscard]] std::string encode_utf8(std::u32string_view text);
[[nodiscard]] std::size_t count_code_points(std::string_view text) noexcept;

// Unicode white space, as the mark-up's blanks after "<color:" and the line-start rule use it.
[[nodiscard]] bool is_space(char32_t c) noexcept;
// The value 0-9 of a Unicode decimal digit, or -1.
[[nodiscard]] int digit_value(char32_t c) noexcept;

inline constexpr std::u32string_view OPEN_TAG_START = U"<color:";
inline constexpr std::u32string_view CLOSE_TAG = U"</color>";

struct OpenTag {
    std::size_t end = 0;            // just behind the ">"
    std::size_t digits_begin = 0;
    std::size_t digits_end = 0;
};

// A well-formed opening tag ("<color:", white space, one or more digits, ">") starting at p.
[[nodiscard]] std::optional<OpenTag> match_open_tag(std::u32string_view text,
                                                    std::size_t p) noexcept;
[[nodiscard]] inline bool starts_with_at(std::u32string_view text, std::size_t p,
                                         std::u32string_view what) noexcept {
    return p <= text.size() && text.substr(p).starts_with(what);
}
// The colour a tag's digits name, saturated to the int range (colours outside the palette are
// ignored by the engine, never read out of bounds).
[[nodiscard]] int tag_color_value(std::u32string_view digits) noexcept;

// The text with every well-formed opening tag and every closing tag removed, paired or not.
[[nodiscard]] std::u32string strip_tags(std::u32string_view text);

}  // namespace quenmoor::font_text
