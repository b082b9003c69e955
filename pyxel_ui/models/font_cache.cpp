/*
 * Keeps rendered rasters in a list ordered most recently used first, with a hash map from (text,
 * size) views into each entry's own strings to its list node. find moves a hit to the front;
 * insert replaces any entry under the same key, adds the new entry's estimated bytes, then evicts
 * from the back while over budget, always keeping the newest.
 */
#include "pyxel_ui/models/font_cache.hpp"

#include <functional>
#include <utility>

namespace quenmoor {

namespace {

// What one entry costs beyond its strings and bits: the entry, its list links and its index
// node with the bucket that points at it.
constexpr std::size_t ENTRY_OVERHEAD = 4 * sizeof(void*) + 2 * sizeof(std::string_view) + 2 * sizeof(void*);

}  // namespace

std::size_t TextCache::KeyHash::operator()(const Key& key) const noexcept {
    const std::size_t a = std::hash<std::string_view>{}(key.text);
    const std::size_t b = std::hash<std::string_view>{}(key.size);
    return a ^ (b + 0x9e3779b97f4a7c15ULL + (a << 6) + (a >> 2));
}

const TextRaster* TextCache::find(std::string_view text, std::string_view size) {
    const auto it = index_.find(Key{text, size});
    if (it == index_.end()) return nullptr;
    // splice relinks the node in place, so the index's iterator and its key views stay valid.
    order_.splice(order_.begin(), order_, it->second);
    return &it->second->raster;
}

bool TextCache::contains(std::string_view text, std::string_view size) const {
    return index_.contains(Key{text, size});
}

const TextRaster& TextCache::insert(std::string_view text, std::string_view size, TextRaster raster) {
    // Dropping the old entry first keeps one entry per key, so emplace below cannot fail.
    if (const auto it = index_.find(Key{text, size}); it != index_.end()) erase(it->second);
    order_.push_front(Entry{std::string(text), std::string(size), std::move(raster), 0});
    Entry& entry = order_.front();
    entry.bytes = sizeof(Entry) + ENTRY_OVERHEAD + entry.text.capacity() + entry.size.capacity() +
                  entry.raster.bits.capacity() * sizeof(std::uint64_t);
    bytes_ += entry.bytes;
    // The key views the stored copies, not the caller's strings, which may not outlive this call.
    index_.emplace(Key{entry.text, entry.size}, order_.begin());
    while (bytes_ > budget_ && order_.size() > 1) erase(std::prev(order_.end()));
    return entry.raster;
}

void TextCache::erase(Order::iterator it) {
    bytes_ -= it->bytes;
    // The index goes before the list node, whose strings its key views.
    index_.erase(Key{it->text, it->size});
    order_.erase(it);
}

}  // namespace quenmoor
