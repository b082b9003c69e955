#include "platform/values/base64.hpp"

#include <array>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

bool is_ascii(const unsigned char* p, std::size_t n) {
    unsigned char any = 0;
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        std::uint64_t w = 0;
        std::memcpy(&w, p + i, 8);
        if ((w & 0x8080808080808080ULL) != 0) return false;
    }
    for (; i < n; ++i) any |= p[i];
    return any < 0x80;
}

#if defined(__SSE2__)
// Bytes written per block beyond the 12 it decodes.
constexpr std::size_t block_slack = 2;

// Decodes 16 alphabet characters into 12 bytes (writing 14); false, with nothing written, when
// any of them is not in the alphabet.
inline bool decode_block(const unsigned char* in, unsigned char* out) {
    const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
    const auto between = [&](char lo, char hi) {
        return _mm_and_si128(_mm_cmpgt_epi8(c, _mm_set1_epi8(static_cast<char>(lo - 1))),
                             _mm_cmplt_epi8(c, _mm_set1_epi8(static_cast<char>(hi + 1))));
    };
    // Signed compares: bytes outside ASCII are negative and fall in no range.
    const __m128i upper = between('A', 'Z');
    const __m128i lower = between('a', 'z');
    const __m128i digit = between('0', '9');
    const __m128i plus = _mm_cmpeq_epi8(c, _mm_set1_epi8('+'));
    const __m128i slash = _mm_cmpeq_epi8(c, _mm_set1_epi8('/'));
    const __m128i valid =
        _mm_or_si128(_mm_or_si128(_mm_or_si128(upper, lower), _mm_or_si128(digit, plus)), slash);
    if (_mm_movemask_epi8(valid) != 0xFFFF) return false;
    const __m128i shift = _mm_or_si128(
        _mm_or_si128(_mm_and_si128(upper, _mm_set1_epi8(-'A')),
                     _mm_and_si128(lower, _mm_set1_epi8(26 - 'a'))),
        _mm_or_si128(_mm_or_si128(_mm_and_si128(digit, _mm_set1_epi8(52 - '0')),
                                  _mm_and_si128(plus, _mm_set1_epi8(62 - '+'))),
                     _mm_and_si128(slash, _mm_set1_epi8(63 - '/'))));
    const __m128i sextets = _mm_add_epi8(c, shift);
    // Pairs of sextets into 12 bits (first one high), pairs of those into 24.
    const __m128i pairs = _mm_or_si128(
        _mm_slli_epi16(_mm_and_si128(sextets, _mm_set1_epi16(0x00FF)), 6),
        _mm_srli_epi16(sextets, 8));
    const __m128i triples = _mm_madd_epi16(pairs, _mm_set1_epi32(0x00011000));
    // Two triples per 64-bit lane, the first one high: 48 bits in text order from the top.
    const __m128i sixes = _mm_or_si128(_mm_srli_epi64(_mm_slli_epi64(triples, 32), 8),
                                       _mm_srli_epi64(triples, 32));
    const auto lo = static_cast<std::uint64_t>(_mm_cvtsi128_si64(sixes));
    const auto hi = static_cast<std::uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(sixes, sixes)));
    const std::uint64_t first = __builtin_bswap64(lo << 16);
    const std::uint64_t second = __builtin_bswap64(hi << 16);
    std::memcpy(out, &first, 8);
    std::memcpy(out + 6, &second, 8);
    return true;
}
#else
constexpr std::size_t block_slack = 0;
#endif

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
    const auto* in = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();
    std::string out(n / 4 * 3 + 3 + block_slack, '\0');
    auto* dst = reinterpret_cast<unsigned char*>(out.data());
    const auto* const dst_start = dst;
    const auto finish = [&] {
        out.resize(static_cast<std::size_t>(dst - dst_start));
        return std::move(out);
    };

    // Blocks and groups that are all alphabet characters are ASCII; everything from the first
    // other character on is checked before it is looked at: the whole text must be ASCII, also
    // past the point where decoding stops.
    bool rest_checked = false;
    int quad_pos = 0;   // data characters seen in the current group of four
    int pads = 0;       // "=" after a group's second character; the language never resets it
    unsigned left = 0;  // bits carried to the next character
    std::size_t i = 0;
    while (i < n) {
        // Whole groups of four alphabet characters, the usual content, in one step.
        if (quad_pos == 0) {
#if defined(__SSE2__)
            while (i + 16 <= n && decode_block(in + i, dst)) {
                dst += 12;
                i += 16;
            }
#endif
            while (i + 4 <= n) {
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
        }
        if (!rest_checked) {
            if (!is_ascii(in + i, n - i)) {
                throw ValueError("string argument should contain only ASCII characters");
            }
            rest_checked = true;
        }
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
