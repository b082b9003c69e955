#include "platform/values/base64.hpp"

#include <array>

#include "platform/values/errors.hpp"

namespace quenmoor {

namespace {

constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr unsigned char not_in_alphabet = 0xFF;

constexpr std::array<unsigned char, 256> make_decode_table() {
    std::array<unsigned char, 256> table{};
    for (auto& entry : table) entry = not_in_alphabet;
    for (unsigned char i = 0; i < 64; ++i) table[static_cast<unsigned char>(alphabet[i])] = i;
    return table;
}
constexpr auto decode_table = make_decode_table();

}  // namespace

std::string base64_encode(std::string_view bytes) {
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    std::size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        const unsigned v = (unsigned{data[i]} << 16) | (unsigned{data[i + 1]} << 8) | data[i + 2];
        out.push_back(alphabet[(v >> 18) & 63]);
        out.push_back(alphabet[(v >> 12) & 63]);
        out.push_back(alphabet[(v >> 6) & 63]);
        out.push_back(alphabet[v & 63]);
    }
    const std::size_t rest = bytes.size() - i;
    if (rest != 0) {
        const unsigned v =
            (unsigned{data[i]} << 16) | (rest == 2 ? unsigned{data[i + 1]} << 8 : 0U);
        out.push_back(alphabet[(v >> 18) & 63]);
        out.push_back(alphabet[(v >> 12) & 63]);
        out.push_back(rest == 2 ? alphabet[(v >> 6) & 63] : '=');
        out.push_back('=');
    }
    return out;
}

std::string base64_decode(std::string_view text) {
    std::string out;
    out.reserve(text.size() / 4 * 3 + 3);
    int quad_pos = 0;   // data characters seen in the current group of four
    int pads = 0;       // "=" after a group's second character; the language never resets it
    unsigned left = 0;  // bits carried to the next character
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (c >= 0x80) throw ValueError("string argument should contain only ASCII characters");
        if (c == '=') {
            // A completed padded group ends the data.
            if (quad_pos >= 2 && quad_pos + ++pads >= 4) return out;
            continue;
        }
        const unsigned char v = decode_table[c];
        if (v == not_in_alphabet) continue;
        switch (quad_pos) {
            case 0:
                left = v;
                quad_pos = 1;
                break;
            case 1:
                out.push_back(static_cast<char>(((left << 2) | (v >> 4)) & 0xFF));
                left = v & 0x0F;
                quad_pos = 2;
                break;
            case 2:
                out.push_back(static_cast<char>(((left << 4) | (v >> 2)) & 0xFF));
                left = v & 0x03;
                quad_pos = 3;
                break;
            default:
                out.push_back(static_cast<char>(((left << 6) | v) & 0xFF));
                left = 0;
                quad_pos = 0;
                break;
        }
    }
    if (quad_pos == 1) {
        throw ValueError("Invalid base64-encoded string: number of data characters (" +
                         std::to_string(out.size() / 3 * 4 + 1) +
                         ") cannot be 1 more than a multiple of 4");
    }
    if (quad_pos != 0) throw ValueError("Incorrect padding");
    return out;
}

}  // namespace quenmoor
