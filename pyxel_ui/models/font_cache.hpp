#pragma once
// Rendered pieces of text: a one-bit raster per piece, and the cache that keeps them within a
// byte budget, dropping the least recently used first.

#include <climits>
#include <cstddef>
#include <cstdint>
#include <list>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace quenmoor {

// The most the cache holds of keys and rasters together (a screenful of distinct text takes a
// few hundred KB). One entry larger than this is still kept until the next one arrives.
inline constexpr std::size_t TEXT_CACHE_BUDGET_BYTES = std::size_t{4} << 20;

// The ink of one piece of text without mark-up, and its text box width. The ink is a bitmap
// over a rectangle of the text frame (x from the pen origin, y down from the ascender line),
// one bit per pixel, rows top to bottom.
struct TextRaster {
    int width = 0;  // text box width
    int left = 0;   // frame column and row of the bitmap's first bit
    int top = 0;
    int columns = 0;
    int rows = 0;
    std::vector<std::uint64_t> bits;  // row r, column c: bit c % 64 of word r * stride + c / 64
    // The frame columns whose ink the bitmap holds in full: every column, unless the piece was
    // rasterised only where it can reach the screen.
    int covers_from = INT_MIN;
    int covers_to = INT_MAX;
    // False when the piece runs on so far right of those columns that it was not walked to
    // its end: width then falls short, and nothing after it on its line can reach them.
    bool whole = true;

    [[nodiscard]] int stride() const noexcept { return (columns + 63) / 64; }
    [[nodiscard]] bool covers(int from, int to) const noexcept {
        return covers_from <= from && to <= covers_to;
    }
    // f(x, y) for every ink pixel, in frame coordinates: rows top to bottom, each left to right.
    template <class F>
    void for_each_ink(F&& f) const {
        const int words = stride();
        for (int r = 0; r < rows; ++r) {
            const std::uint64_t* row = bits.data() + static_cast<std::size_t>(r) * static_cast<std::size_t>(words);
            for (int w = 0; w < words; ++w) {
                for (std::uint64_t word = row[w]; word != 0; word &= word - 1) {
                    f(left + w * 64 + __builtin_ctzll(word), top + r);
                }
            }
        }
    }
};

class TextCache {
public:
    explicit TextCache(std::size_t budget_bytes = TEXT_CACHE_BUDGET_BYTES) : budget_(budget_bytes) {}
    // The index points into the entries, which a move keeps in place and a copy would not.
    TextCache(const TextCache&) = delete;
    TextCache& operator=(const TextCache&) = delete;
    TextCache(TextCache&&) = default;
    TextCache& operator=(TextCache&&) = default;

    // The stored raster of (text, size), now the most recently used; null when there is none.
    const TextRaster* find(std::string_view text, std::string_view size);
    // Stores the raster under (text, size), replacing what was there, as the most recently
    // used; then drops the least recently used others while the cache is over its budget.
    const TextRaster& insert(std::string_view text, std::string_view size, TextRaster raster);

    [[nodiscard]] bool contains(std::string_view text, std::string_view size) const;
    [[nodiscard]] std::size_t size() const noexcept { return order_.size(); }
    [[nodiscard]] bool empty() const noexcept { return order_.empty(); }
    // What the entries take, keys and rasters with their bookkeeping.
    [[nodiscard]] std::size_t bytes() const noexcept { return bytes_; }
    [[nodiscard]] std::size_t budget() const noexcept { return budget_; }

private:
    struct Entry {
        std::string text;
        std::string size;
        TextRaster raster;
        std::size_t bytes = 0;
    };
    using Order = std::list<Entry>;  // most recently used first
    struct Key {
        std::string_view text;
        std::string_view size;
        bool operator==(const Key&) const = default;
    };
    struct KeyHash {
        std::size_t operator()(const Key& key) const noexcept;
    };

    void erase(Order::iterator it);

    std::size_t budget_;
    std::size_t bytes_ = 0;
    Order order_;
    std::unordered_map<Key, Order::iterator, KeyHash> index_;  // keys view the entries' strings
};

}  // namespace quenmoor
