#pragma once
// Base64 with the standard alphabet ("+" and "/") and "=" padding, as task texts carry it.

#include <string>
#include <string_view>

namespace quenmoor {

// One line, no line breaks, padded to a multiple of four characters.
[[nodiscard]] std::string base64_encode(std::string_view bytes);

// Decodes as the server language's lenient decoder does: ASCII characters outside the alphabet
// are skipped; a completed padded group ends the data (what follows is ignored); a "=" too early
// in a group, or one that an alphabet character follows before the group is padded, is skipped.
// A byte outside ASCII, an incomplete last group, or a single leftover character is a ValueError.
[[nodiscard]] std::string base64_decode(std::string_view text);

}  // namespace quenmoor
