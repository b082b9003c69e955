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
    // The whole text must be ASCII, also past the point where decoding stops.
    for (const char ch : text) {
        if (static_cast<unsigned char>(ch) >= 0x80) {
            throw ValueError("string argument should contain only ASCII characters");
        }
    }
    const auto* in = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();
    std::string out(n / 4 * 3 + 3, '\0');
    auto* dst = reinterpret_cast<unsigned char*>(out.data());
    const auto* const dst_start = dst;
    const auto finish = [&] {
        out.resize(static_cast<std::size_t>(dst - dst_start));
        return std::move(out);
    };

    int quad_pos = 0;   // data characters seen in the current group of four
    int pads = 0;       // "=" after a group's second character; the language never resets it
    unsigned left = 0;  // bits carried to the next character
    std::size_t i = 0;
    while (i < n) {
        // Whole groups of four alphabet characters, the usual content, in one step.
        while (quad_pos == 0 && i + 4 <= n) {
            const unsigned a = decode_table[in[i]];
            const unsigned b = decode_table[in[i + 1]];
            const unsigned c = decode_table[in[i + 2]];
            const unsigned d = decode_table[in[i + 3]];
            if (((a | b | c | d) & 0x80U) != 0) break;
            const unsigned v = (a << 18) | (b << 12) | (c << 6) | d;
            dst[0] = static_cast<unsigned char>(v >> 16);
            dst[1] = static_cast<unsigned char>((v >> 8) & 0xFF);
            dst[2] = static_cast<unsigned char>(v & 0xFF);
            dst += 3;
            i += 4;
        }
        if (i >= n) break;
        const unsigned char ch = in[i++];
        if (ch == '=') {
            // A completed padded group ends the data.
            if (quad_pos >= 2 && quad_pos + ++pads >= 4) return finish();
            continue;
        }
        const unsigned char v = decode_table[ch];
        if (v == not_in_alphabet) continue;
        switch (quad_pos) {
            case 0:
                left = v;
                quad_pos = 1;
                break;
            case 1:
                *dst++ = static_cast<unsigned char>(((left << 2) | (v >> 4)) & 0xFF);
                left = v & 0x0F;
                quad_pos = 2;
                break;
            case 2:
                *dst++ = static_cast<unsigned char>(((left << 4) | (v >> 2)) & 0xFF);
                left = v & 0x03;
                quad_pos = 3;
                break;
            default:
                *dst++ = static_cast<unsigned char>(((left << 6) | v) & 0xFF);
                left = 0;
                quad_pos = 0;
                break;
        }
    }
    if (quad_pos == 1) {
        const auto written = static_cast<std::size_t>(dst - dst_start);
        throw ValueError("Invalid base64-encoded string: number of data characters (" +
                         std::to_string(written / 3 * 4 + 1) +
                         ") cannot be 1 more than a multiple of 4");
    }
    if (quad_pos != 0) throw ValueError("Incorrect padding");
    return finish();
}

}  // namespace quenmoor
