#include "platform/values/base64.hpp"

#include <array>
#include <cstdint>

#include "platform/values/errors.hpp"

namespace quenmoor {

namespace {

constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// What each byte is to the decoder: the value of an alphabet character (below 64), or one of these.
constexpr unsigned char skipped = 0xFF;  // ASCII outside the alphabet
constexpr unsigned char padding = 0xFE;  // "="
constexpr unsigned char foreign = 0xFD;  // outside ASCII

constexpr std::array<unsigned char, 256> make_decode_table() {
    std::array<unsigned char, 256> table{};
    for (int c = 0; c < 0x80; ++c) table[c] = skipped;
    for (int c = 0x80; c < 0x100; ++c) table[c] = foreign;
    for (unsigned char i = 0; i < 64; ++i) table[static_cast<unsigned char>(alphabet[i])] = i;
    table['='] = padding;
    return table;
}
constexpr auto decode_table = make_decode_table();

[[noreturn]] void throw_not_ascii() {
    throw ValueError("string argument should contain only ASCII characters");
}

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
    // At most three bytes for each four characters: a short last group comes with the "=" that
    // end it.
    std::string out;
    out.resize(text.size() / 4 * 3);
    std::size_t size = 0;
    const auto put = [&](std::uint32_t byte) { out[size++] = static_cast<char>(byte & 0xFF); };
    std::uint32_t group = 0;  // the values of the group's characters so far, the first highest
    int count = 0;            // how many there are
    int pads = 0;             // "=" since the last alphabet character, from a group's third place on
    for (std::size_t i = 0; i < text.size(); ++i) {
        const unsigned char v = decode_table[static_cast<unsigned char>(text[i])];
        if (v < 64) {
            pads = 0;  // "=" that a value follows pad nothing
            group = (group << 6) | v;
            if (++count == 4) {
                put(group >> 16);
                put(group >> 8);
                put(group);
                group = 0;
                count = 0;
            }
        } else if (v == padding) {
            if (count >= 2 && count + ++pads >= 4) {
                // A completed padded group ends the data: its one or two bytes, nothing after;
                // but the whole text must be ASCII.
                if (count == 2) {
                    put(group >> 4);
                } else {
                    put(group >> 10);
                    put(group >> 2);
                }
                for (const char ch : text.substr(i + 1)) {
                    if (decode_table[static_cast<unsigned char>(ch)] == foreign) throw_not_ascii();
                }
                out.resize(size);
                return out;
            }
        } else if (v == foreign) {
            throw_not_ascii();
        }
    }
    if (count == 1) {
        throw ValueError("Invalid base64-encoded string: number of data characters (" +
                         std::to_string(size / 3 * 4 + 1) +
                         ") cannot be 1 more than a multiple of 4");
    }
    if (count != 0) throw ValueError("Incorrect padding");
    out.resize(size);
    return out;
}

}  // namespace quenmoor
