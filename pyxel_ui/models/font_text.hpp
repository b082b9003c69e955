#pragma once
// Text as the font sees it: UTF-8 bytes, decoded into code points one at a time where a glyph or
// a tag's characters are needed, the Unicode white space and decimal digits that the colour
// mark-up accepts, and the hand-written tag matchers.
//
// The mark-up's own characters (blank, line feed, "<", ">" and the tag letters) are ASCII. An
// ASCII byte is never part of another character's encoding, so scanning the bytes for them
// finds exactly the places a scan of the code points would, without decoding anything.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace quenmoor::font_text {

// The code point at byte pos, moving pos past it. A byte that is not part of valid UTF-8 is one
// character of its own, the code point U+DC80 + byte (a lone surrogate, which valid UTF-8
// never holds), so that nothing the server sends is lost.
[[nodiscard]] char32_t next_code_point(std::string_view text, std::size_t& pos) noexcept;
[[nodiscard]] std::size_t count_code_points(std::string_view text) noexcept;

// Unicode white space, as the mark-up's blanks after "<color:" and the line-start rule use it.
[[nodiscard]] bool is_space(char32_t c) noexcept;
// The value 0-9 of a Unicode decimal digit, or -1.
[[nodiscard]] int digit_value(char32_t c) noexcept;

inline constexpr std::string_view OPEN_TAG_START = "<color:";
inline constexpr std::string_view CLOSE_TAG = "</color>";

// Byte offsets of a tag in its text.
struct OpenTag {
    std::size_t end = 0;            // just behind the ">"
    std::size_t digits_begin = 0;
    std::size_t digits_end = 0;
};

// A well-formed opening tag ("<color:", white space, one or more digits, ">") starting at p.
[[nodiscard]] std::optional<OpenTag> match_open_tag(std::string_view text,
                                                    std::size_t p) noexcept;
[[nodiscard]] inline bool starts_with_at(std::string_view text, std::size_t p,
                                         std::string_view what) noexcept {
    return p <= text.size() && text.substr(p).starts_with(what);
}
// The colour a tag's digits name, saturated to the int range (colours outside the palette are
// ignored by the engine, never read out of bounds).
[[nodiscard]] int tag_color_value(std::string_view digits) noexcept;

// The text with every well-formed opening tag and every closing tag removed, paired or not.
[[nodiscard]] std::string strip_tags(std::string_view text);

}  // namespace quenmoor::font_text
