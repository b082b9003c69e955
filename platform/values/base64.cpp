#include "platform/values/base64.hpp"

#include <algorithm>

#include <array>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define QUENMOOR_BASE64_AVX2 1
#endif

#include "platform/values/errors.hpp"
#include "platform/values/vector_paths.hpp"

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
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        std::uint64_t w = 0;
        std::memcpy(&w, p + i, 8);
        if ((w & 0x8080808080808080ULL) != 0) return false;
    }
    unsigned char any = 0;
    for (; i < n; ++i) any |= p[i];
    return any < 0x80;
}

// Bytes that a block may write beyond the ones it decodes: 8 for the wide blocks (24 of 32),
// 2 for the narrow ones (12 of 14).
#if defined(QUENMOOR_BASE64_AVX2)
constexpr std::size_t block_slack = 8;
#elif defined(__SSE2__)
constexpr std::size_t block_slack = 2;
#else
constexpr std::size_t block_slack = 0;
#endif

#if defined(QUENMOOR_BASE64_AVX2)
// Blocks of 32 alphabet characters into 24 bytes each, while there are such blocks; returns the
// characters used. The nibble tables classify every byte value exactly: a byte outside the
// alphabet (outside ASCII too) has a bit set in both its low- and its high-nibble entry.
__attribute__((target("avx2"))) std::size_t decode_wide_blocks(const unsigned char* in,
                                                               std::size_t n,
                                                               unsigned char* out) {
    const __m256i lut_lo = _mm256_setr_epi8(
        0x15, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x13, 0x1A, 0x1B, 0x1B, 0x1B,
        0x1A, 0x15, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x13, 0x1A, 0x1B, 0x1B,
        0x1B, 0x1A);
    const __m256i lut_hi = _mm256_setr_epi8(
        0x10, 0x10, 0x01, 0x02, 0x04, 0x08, 0x04, 0x08, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10,
        0x10, 0x10, 0x10, 0x01, 0x02, 0x04, 0x08, 0x04, 0x08, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10,
        0x10, 0x10);
    // What to add to a character to get its value, by its high nibble ('/' at index 1).
    const __m256i lut_roll = _mm256_setr_epi8(0, 16, 19, 4, -65, -65, -71, -71, 0, 0, 0, 0, 0, 0,
                                              0, 0, 0, 16, 19, 4, -65, -65, -71, -71, 0, 0, 0, 0,
                                              0, 0, 0, 0);
    const __m256i slash = _mm256_set1_epi8(0x2F);
    const __m256i order = _mm256_setr_epi8(2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1,
                                           2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1);
    const __m256i lanes = _mm256_setr_epi32(0, 1, 2, 4, 5, 6, 7, 7);
    std::size_t i = 0;
    for (; i + 32 <= n; i += 32, out += 24) {
        const __m256i c = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + i));
        const __m256i hi_nibbles = _mm256_and_si256(_mm256_srli_epi32(c, 4), slash);
        const __m256i lo_nibbles = _mm256_and_si256(c, slash);
        const __m256i lo = _mm256_shuffle_epi8(lut_lo, lo_nibbles);
        const __m256i hi = _mm256_shuffle_epi8(lut_hi, hi_nibbles);
        if (!_mm256_testz_si256(lo, hi)) break;
        const __m256i roll = _mm256_shuffle_epi8(
            lut_roll, _mm256_add_epi8(_mm256_cmpeq_epi8(c, slash), hi_nibbles));
        const __m256i sextets = _mm256_add_epi8(c, roll);
        // Pairs of sextets into 12 bits (first one high), pairs of those into 24, in order.
        const __m256i pairs = _mm256_maddubs_epi16(sextets, _mm256_set1_epi32(0x01400140));
        const __m256i triples = _mm256_madd_epi16(pairs, _mm256_set1_epi32(0x00011000));
        const __m256i bytes =
            _mm256_permutevar8x32_epi32(_mm256_shuffle_epi8(triples, order), lanes);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), bytes);
    }
    return i;
}

#endif

#if defined(__SSE2__)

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
    std::string out;
    base64_decode_into(text, out);
    return out;
}

void base64_decode_into(std::string_view text, std::string& out) {
    const auto* in = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();
    // Room for the blocks' slack; a reused buffer is zeroed only where it grows.
    out.resize(std::max(out.size(), n / 4 * 3 + 3 + block_slack));
    auto* dst = reinterpret_cast<unsigned char*>(out.data());
    const auto* const dst_start = dst;
    const auto finish = [&] { out.resize(static_cast<std::size_t>(dst - dst_start)); };

    // Blocks and groups that are all alphabet characters are ASCII; everything from the first
    // other character on is checked before it is looked at: the whole text must be ASCII, also
    // past the point where decoding stops.
    using vector_paths::Width;
    [[maybe_unused]] const Width width = vector_paths::current();
    bool rest_checked = false;
    int quad_pos = 0;   // data characters seen in the current group of four
    int pads = 0;       // "=" after a group's second character; the language never resets it
    unsigned left = 0;  // bits carried to the next character
    std::size_t i = 0;
    while (i < n) {
        // Whole groups of four alphabet characters, the usual content, in one step.
        if (quad_pos == 0) {
#if defined(QUENMOOR_BASE64_AVX2)
            if (width >= Width::avx2) {
                const std::size_t used = decode_wide_blocks(in + i, n - i, dst);
                i += used;
                dst += used / 4 * 3;
            }
#endif
#if defined(__SSE2__)
            while (width >= Width::sse2 && i + 16 <= n && decode_block(in + i, dst)) {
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
            if (quad_pos >= 2 && quad_pos + ++pads >= 4) {
                finish();
                return;
            }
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
    finish();
}

}  // namespace quenmoor
